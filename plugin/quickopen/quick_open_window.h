#pragma once
// The quick-open window as the product shows it here: the form's state
// (the edit's text, colour and selection, the progress bar, the window and
// its results popup with their places) without its drawing. The user's
// typing, keys and clicks elsewhere come in as calls; the window's own
// close and its posted close end the presenter's session.
#include <memory>
#include <string>

#include "host/main_loop.h"
#include "ide/ide.h"
#include "kit/theming.h"
#include "quickopen/presenter.h"

namespace corvane {

// The form is what theming and the image store see of the window.
class TQuickOpenWindow final : public ambrel::TForm, public IQuickOpenView {
public:
  // The form's client size, at 96 DPI.
  static constexpr int kWidth = 463;
  static constexpr int kHeight = 41;
  // What text measures: the edit font's average width.
  static constexpr int kCharWidth = 7;

  // Placed on the host screen's work area as it is now.
  explicit TQuickOpenWindow(host::MainLoop& loop);
  ~TQuickOpenWindow() override;
  TQuickOpenWindow(const TQuickOpenWindow&) = delete;
  TQuickOpenWindow& operator=(const TQuickOpenWindow&) = delete;

  // The presenter the window's events go to; set before it shows.
  void SetPresenter(TQuickOpenPresenter* presenter) { presenter_ = presenter; }
  static int MeasureText(std::string_view text) { return static_cast<int>(text.size()) * kCharWidth; }

  // The user: the edit's text becomes text; a key goes to the window's
  // actions by their shortcuts (false when none is bound or enabled); a
  // click elsewhere deactivates the window.
  void Type(const std::string& text);
  bool PressKey(ide::TShortCut key);
  void Deactivate();

  const std::string& EditTextHint() const { return text_hint_; }
  ide::TColor EditColor() const { return color_; }
  bool ProgressVisible() const { return progress_; }
  bool PopupShown() const { return popup_shown_; }
  TBounds PopupBounds() const { return popup_; }

  // IQuickOpenView
  std::string EditText() override { return edit_; }
  void SetEditText(const std::string& text) override;
  void SelectEditText(size_t start, size_t length) override;
  void SetEditColor(ide::TColor color) override { color_ = color; }
  void SetEditTextHint(const std::string& hint) override { text_hint_ = hint; }
  void SetProgressVisible(bool visible) override { progress_ = visible; }
  bool WindowVisible() override { return visible_; }
  void ShowWindow() override { visible_ = true; }
  void Close() override;
  void PostClose() override;
  TBounds WindowBounds() override { return bounds_; }
  int WindowClientWidth() override { return kWidth; }
  // The host screen's.
  TBounds WorkArea() override;
  void ShowPopup(int left, int top) override;
  void MovePopup(int left, int top) override;
  void HidePopup() override { popup_shown_ = false; }
  void SetPopupClientSize(int width, int height) override;
  bool EditFocused() override { return visible_; }
  void SelectAllEditText() override { selection_ = {0, edit_.size()}; }
  void DeletePreviousWord() override;

private:
  host::MainLoop& loop_;
  TQuickOpenPresenter* presenter_ = nullptr;
  // Posted closes find it gone once the window is.
  std::shared_ptr<TQuickOpenWindow*> self_;
  // Centred, a sixth of the way down the work area.
  TBounds bounds_;
  TBounds popup_;
  std::string edit_;
  std::string text_hint_ = "Type to search";
  std::pair<size_t, size_t> selection_{0, 0};
  ide::TColor color_ = 0;
  bool progress_ = false;
  bool visible_ = false;
  bool popup_shown_ = false;
};

}  // namespace corvane
