/*
 * Keeps the window's state in plain fields and passes its events to the presenter. Typing and
 * deleting a word both end in SetEditText, which reports the change, so the search query follows
 * the text. Close and the posted close both lead to the presenter's Closed, once for each showing,
 * because a hidden window ignores them. Without a presenter the state still changes, but nothing
 * is reported.
 */
#include "quickopen/quick_open_window.h"

#include <algorithm>

#include "features/vcl_helpers.h"
#include "host/application.h"
#include "foundation/utils.h"

namespace corvane {

TQuickOpenWindow::TQuickOpenWindow(host::MainLoop& loop)
    : ambrel::TForm("frmQuickOpen", "TfrmQuickOpen"), loop_(loop), self_(std::make_shared<TQuickOpenWindow*>(this)) {
  const TBounds work = WorkArea();
  // A work area of 1920 by 1080 gives left 728 and top 173, as integer division drops the rest.
  bounds_ = {(work.Width - kWidth) / 2, (work.Height - kHeight) / 6, kWidth, kHeight};
}

TBounds TQuickOpenWindow::WorkArea() {
  host::Application* app = host::Application::current();
  const host::ScreenRect work = app ? app->screen().work_area() : host::ScreenRect{};
  return {work.left, work.top, work.width, work.height};
}

TQuickOpenWindow::~TQuickOpenWindow() { self_.reset(); }

void TQuickOpenWindow::SetEditText(const std::string& text) {
  edit_ = text;
  selection_ = {text.size(), 0};
  // The edit control reports every change, typed or set.
  if (presenter_) presenter_->EditChanged();
}

void TQuickOpenWindow::Type(const std::string& text) {
  if (!visible_) return;
  // A space typed into the empty edit may become something else.
  if (edit_.empty() && text.size() == 1 && presenter_ && presenter_->EditKeyPress(text[0])) return;
  SetEditText(text);
}

void TQuickOpenWindow::SelectEditText(size_t start, size_t length) {
  // start is limited first, so that the subtraction on the next line cannot go below zero.
  start = std::min(start, edit_.size());
  selection_ = {start, std::min(length, edit_.size() - start)};
}

bool TQuickOpenWindow::PressKey(ide::TShortCut key) {
  if (!visible_ || !presenter_) return false;
  for (const auto& action : presenter_->Actions().actions) {
    // The first action bound to the key decides: if it is disabled or hidden the key counts as not
    // handled, and no later action is tried.
    const bool bound = action->shortcut == key || std::find(action->secondary_shortcuts.begin(),
                                                             action->secondary_shortcuts.end(),
                                                             key) != action->secondary_shortcuts.end();
    if (!bound) continue;
    // The action list's short-cut handling: update, then run when enabled.
    action->Update();
    if (!action->enabled || !action->visible) return false;
    action->Execute();
    return true;
  }
  return false;
}

void TQuickOpenWindow::Deactivate() {
  // A hidden window reports nothing, so no close is posted for it.
  if (visible_ && presenter_) presenter_->Deactivated();
}

void TQuickOpenWindow::Close() {
  if (!visible_) return;
  // Closing only hides: the window is kept for the next use.
  visible_ = false;
  // visible_ is already false, so a Close called from within Closed returns at once.
  if (presenter_) presenter_->Closed();
}

void TQuickOpenWindow::PostClose() {
  std::weak_ptr<TQuickOpenWindow*> weak = self_;
  loop_.post([weak] {
    if (auto self = weak.lock()) (*self)->Close();
  });
}

void TQuickOpenWindow::ShowPopup(int left, int top) {
  popup_.Left = left;
  popup_.Top = top;
  popup_shown_ = true;
}

void TQuickOpenWindow::MovePopup(int left, int top) {
  popup_.Left = left;
  popup_.Top = top;
}

void TQuickOpenWindow::SetPopupClientSize(int width, int height) {
  popup_.Width = width;
  popup_.Height = height;
}

void TQuickOpenWindow::DeletePreviousWord() {
  // The edit's own rule, over its text in UTF-16 units.
  halvik::TEdit edit;
  edit.SetText(halvik::Utf8ToUtf16(edit_));
  // selection_ counts UTF-8 bytes while the edit counts UTF-16 units, so the text before the caret
  // is converted and measured: "é" is two bytes but one unit.
  edit.SetSelStart(static_cast<int>(halvik::Utf8ToUtf16(edit_.substr(0, selection_.first)).size()));
  edit.SetSelLength(static_cast<int>(halvik::Utf8ToUtf16(edit_.substr(selection_.first, selection_.second)).size()));
  halvik::DeletePreviousWord(edit);
  const std::string before_caret = halvik::Utf16ToUtf8(edit.Text().substr(0, static_cast<size_t>(edit.SelStart())));
  SetEditText(halvik::Utf16ToUtf8(edit.Text()));
  // SetEditText has moved the caret to the end, so its place after the deletion is restored last,
  // again in bytes.
  selection_ = {before_caret.size(), 0};
}

}  // namespace corvane
