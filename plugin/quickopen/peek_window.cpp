/*
 * Shows definitions or references in a window of its own, with an embedded editor and an optional
 * list of results beside it. PlaceBelowCaret sets the bounds, SetResults fills the list and
 * follows its selection, and ShowNode sends the editor to the selected row's location.
 * ShowAndActivate then gives the focus to the list or the editor, and KeyDown routes keys
 * according to it. SetResults derives the list's width from the bounds, so placing comes first.
 * Close may be refused; once it goes through, Hidden releases the editor's view.
 */
#include "quickopen/peek_window.h"

#include <algorithm>
#include <cstdio>

#include "host/application.h"
#include "kit/editor.h"
#include "kit/key_binding.h"
#include "lsp/uri.h"
#include "quickopen/go_to_file.h"

namespace corvane {
namespace {

std::weak_ptr<TPeekWindow>& installed_peek_window() {
  static std::weak_ptr<TPeekWindow> window;
  return window;
}

ide::TShortCut peek_key(std::string_view text) { return ambrel::TextToShortCut(text); }

}  // namespace

TPeekWindow::TPeekWindow(std::shared_ptr<IEditorNavigationService> ideNavigation,
                         std::shared_ptr<ambrel::IImageService> images)
    : ambrel::TForm("frmPeekDefinition", "TfrmPeekDefinition"),
      editor_(std::move(ideNavigation)),
      control_(std::make_shared<ide::Control>()),
      images_(images ? images->GetImageListProvider(*this) : nullptr) {
  // Puts the editor's frame under the window's own control, the link HostsEditView climbs to
  // recognise its views.
  editor_.FrameControl()->Parent = control_;
  editor_.Navigation().OnLocationChanged = [this] { UpdateCaption(); };
  editor_.OnCloseParentForm = [this] { Close(); };
  // Rows stay in the order SetResults adds them.
  list_.SetAutoSort(false);
  CreateActions();
}

TPeekWindow::~TPeekWindow() {
  // The selection callback captures this window, so it is dropped before the members go.
  StopFollowingTheSelection();
  editor_.FrameControl()->Parent.reset();
}

void TPeekWindow::CreateActions() {
  auto add = [this](std::string name, std::string caption, std::string_view shortcut, std::function<void()> run) {
    auto action = std::make_shared<ide::Action>();
    action->name = std::move(name);
    action->caption = std::move(caption);
    action->shortcut = peek_key(shortcut);
    action->on_execute = std::move(run);
    actions_.actions.push_back(std::move(action));
  };
  add("actClose", "Close", "Esc", [this] {
    editor_.CheckErrorLine();
    Close();
  });
  add("actPrevious", "Previous", "Ctrl+Shift+Tab", [this] {
    // With the list hidden the shortcut does nothing, yet KeyDown still reports it as handled.
    if (navigation_visible_) list_.SelectPrevious();
  });
  add("actNext", "Next", "Ctrl+Tab", [this] {
    if (navigation_visible_) list_.SelectNext();
  });
}

// Climbs from the view's edit control through its parents; a view without a control belongs to no
// window and gives false.
bool TPeekWindow::HostsEditView(const std::shared_ptr<ide::IOTAEditView>& view) const {
  for (std::shared_ptr<ide::Control> at = ambrel::GetEditControl(view); at; at = at->Parent)
    if (at == control_) return true;
  return false;
}

// Aligns the window with the edit view's left edge and width, with its top at the popup point, or
// at the mouse when the view offers no such point.
void TPeekWindow::PlaceBelowCaret(const std::shared_ptr<ide::IOTAEditView>& view) {
  host::Application* app = host::Application::current();
  const host::ScreenRect work = app ? app->screen().work_area() : host::ScreenRect{};
  ide::TPoint p;
  if (!ambrel::TryGetPopupPoint(view, p)) {
    host::ScreenPoint mouse = app ? app->screen().mouse_pos() : host::ScreenPoint{};
    p = {mouse.x, mouse.y};
  }
  auto control = ambrel::GetEditControl(view);
  const ide::TPoint origin = control ? control->ClientToScreen({0, 0}) : ide::TPoint{};
  const int width = control ? control->Width() : 0, height = control ? control->Height() : 0;
  // The height is a third of the work area or half the view, whichever is larger: 900 and 500 give
  // max(300, 250) = 300. A top of 700 would then end at 1000, beyond 900, and take the branch
  // below.
  TBounds r{origin.X, p.Y, width, std::max(work.height / 3, height / 2)};
  // Below the work area: the caret line moves to the middle of the view
  // and the window below it.
  if (r.Top + r.Height > work.height) {
    view->Center(view->GetCursorPos().Line, 1);
    view->Paint();
    // Scrolling has moved the caret line, so its point is asked for again; failing that, the
    // middle of the planned rectangle serves.
    if (!ambrel::TryGetPopupPoint(view, p)) p = {r.Left + r.Width / 2, r.Top + r.Height / 2};
    r.Top = p.Y;
  }
  bounds_ = r;
}

void TPeekWindow::SetNavigationVisible(bool visible) {
  navigation_visible_ = splitter_visible_ = visible;
}

void TPeekWindow::StopFollowingTheSelection() {
  if (selection_) selection_->Dispose();
  selection_.reset();
}

void TPeekWindow::SetResults(const TPeekResults& results) {
  // The old list's subscription would show the new list's rows twice.
  StopFollowingTheSelection();
  auto model = std::make_unique<TTreeModel>();
  for (size_t g = 0; g < results.Groups.size(); ++g) {
    const TPeekGroup& group = results.Groups[g];
    TTreeNode* node = TTreeNode::AddChild(model->Root(), std::make_unique<TTreeNode>());
    node->Text = group.Name;
    node->SecondText = group.Count;
    // Without an image service there is no icon, marked by -1.
    node->ImageIndex = images_ ? images_->GetImageIndex(halvik::ExtractFileExt(group.FileName)) : -1;
    for (size_t r = 0; r < group.Rows.size(); ++r) {
      TTreeNode* row = TTreeNode::AddChild(*node, std::make_unique<TTreeNode>());
      row->Text = group.Rows[r].Text;
      row->Payload = group.Rows[r].Link;
      // Indexes that match no row, such as -1, leave the model without a selection.
      if (static_cast<int>(g) == results.SelectedGroup && static_cast<int>(r) == results.SelectedRow) {
        row->Include(TTreeNode::kSelected);
        model->Selected = row;
      }
    }
  }
  list_.SetModel(std::move(model));
  // Every result is in view, whichever group it is in.
  list_.ExpandAll(true);
  // Subscribed only after the model is set and expanded, so nothing the list raises during those
  // steps reaches ShowNode.
  selection_ = list_.OnSelectionChanged.GetEvent()([this](TTreeNode* node) { ShowNode(node); });
  // The list takes at most half the window: a width of 400 caps it at 200.
  navigation_width_ = std::min(kPeekNavigationWidth, bounds_.Width / 2);
}

// Group nodes get no payload in SetResults, so selecting one leaves the editor where it is.
void TPeekWindow::ShowNode(TTreeNode* node) {
  if (!node) return;
  if (const auto* link = std::any_cast<TLocationLink>(&node->Payload)) {
    // The list keeps the focus.
    const TActiveControl active = active_;
    editor_.Navigation().NavigateTo({link->TargetUri, link->TargetSelectionRange}, kRecordHistory);
    // Restored directly rather than through Focus, so no further Enter or Leave reaches the
    // editor.
    active_ = active;
  } else if (const auto* location = std::any_cast<halvik::lsp::TLocation>(&node->Payload)) {
    editor_.Navigation().ShowLocation(*location);
  }
}

void TPeekWindow::ShowLocation(const halvik::lsp::TLocation& location, TNavigationOptions options) {
  editor_.Navigation().NavigateTo(location, options);
}

void TPeekWindow::ShowAndActivate() {
  showing_ = true;
  // A window that already has an active part keeps it; Hidden resets this, so the choice is made
  // afresh after each close.
  if (active_ == TActiveControl::None) Focus(navigation_visible_ ? TActiveControl::List : TActiveControl::Editor);
}

void TPeekWindow::Focus(TActiveControl control) {
  if (control == active_) return;
  // The editor is left before the new state is set and entered after it, which keeps its Enter and
  // Leave calls paired.
  if (active_ == TActiveControl::Editor) editor_.Leave();
  active_ = control;
  if (control == TActiveControl::Editor) editor_.Enter();
}

void TPeekWindow::UpdateCaption() {
  const std::string file = editor_.Navigation().GetFileName();
  caption_ = halvik::ExtractFileName(file) + "  (" + ExtractFolder(file) + ")";
  caption_hint_ = file;
}

void TPeekWindow::ApplyTheme(ambrel::IThemingService& service) {
  light_theme_ = service.GetIsLightTheme();
  service.ApplyTheme(*this);
}

// Offers a key to the window's own actions first, whichever part has the focus, and to the editor
// only while that is active. The result tells whether the key was consumed.
bool TPeekWindow::KeyDown(ide::TShortCut pressed) {
  if (!showing_) return false;
  if (pressed == peek_key("Esc")) {
    // The first Esc only hides the list's search; the next one finds it hidden and reaches the
    // Close action.
    if (navigation_visible_ && list_.SearchVisible()) {
      list_.SetSearchVisible(false);
      return true;
    }
  }
  for (const auto& action : actions_.actions)
    if (action->shortcut == pressed) {
      action->Execute();
      return true;
    }
  if (active_ != TActiveControl::Editor) return false;
  // Editing keys go before the editor's shortcuts, so a key the editor handles itself never
  // triggers an action.
  if (editor_.EditKeyDown(pressed)) return true;
  // Actions without a shortcut hold an empty one, which must not match an empty key.
  for (const auto& action : editor_.Actions().actions)
    if (action->shortcut && action->shortcut == pressed) {
      action->Update();
      // Update has just refreshed the enabled state. A disabled action still consumes its key.
      if (action->enabled) action->Execute();
      return true;
    }
  return false;
}

void TPeekWindow::AppCommand(TAppCommand command) {
  // Any command other than BrowserBackward counts as forward.
  if (auto action = editor_.FindAction(command == TAppCommand::BrowserBackward ? "actGoBack" : "actGoForward")) {
    action->Update();
    if (action->enabled) action->Execute();
  }
}

bool TPeekWindow::Close() {
  if (!showing_) return false;
  // A source module with unsaved changes and one view: the IDE asks the
  // user, who may keep the window open.
  auto module = ambrel::GetCurrentModule();
  auto editor = module ? module->GetCurrentEditor() : nullptr;
  // Asks only when this is the module's last view; with another one open, the changes stay
  // reachable there.
  if (editor && editor->GetModified() && editor->GetEditViewCount() == 1 && !module->Save(false, false))
    return false;
  // Cleared before Hidden runs, so a Close called from within it returns at once.
  showing_ = false;
  Hidden();
  return true;
}

void TPeekWindow::Hidden() {
  // The editor must be left while it still counts as active; its view is closed last.
  if (active_ == TActiveControl::Editor) editor_.Leave();
  active_ = TActiveControl::None;
  editor_.Navigation().CloseEditView();
}

// Empty until a window is installed and expired once that window is destroyed, so callers have to
// lock it and check.
std::weak_ptr<TPeekWindow> TPeekWindow::Installed() { return installed_peek_window(); }

std::weak_ptr<TPeekWindow> InstallPeekWindow(TBootstrapper& bootstrapper) {
  auto window = std::make_shared<TPeekWindow>(std::make_shared<TEditorNavigationService>(), bootstrapper.ImageService());
  if (const auto& theming = bootstrapper.ThemingService()) theming->RegisterForm(*window);
  bootstrapper.SetPeekView(window);
  // Both this and the returned pointer are weak, so neither keeps the window alive; the
  // bootstrapper is handed the shared one.
  installed_peek_window() = window;
  return window;
}

}  // namespace corvane
