#pragma once
// The quick-open window's logic: it keeps the search box and the view model
// in step, colours the text and shows the progress bar by the search
// status, fills the results popup from the view model's results and sizes
// it, and closes the window when it loses the focus. Drawing is the view's.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/main_loop.h"
#include "ide/ide.h"
#include "kit/theming.h"
#include "quickopen/mvvm.h"
#include "quickopen/tree.h"
#include "quickopen/view_model.h"

namespace corvane {

inline constexpr ide::TColor clRed = 0x0000FF;
inline constexpr ide::TColor clWindowText = 0x80000008;
inline constexpr host::Millis kShowProgressDelay{300};
inline constexpr int kMaxPopupRows = 15;

struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const TBounds&, const TBounds&) = default;
};

// The search window and its popup as the presenter drives them. The view
// reports every change of the edit's text, typed or set, to EditChanged.
class IQuickOpenView {
public:
  virtual ~IQuickOpenView() = default;
  virtual std::string EditText() = 0;
  // Puts the caret at the end, nothing selected.
  virtual void SetEditText(const std::string& text) = 0;
  virtual void SelectEditText(size_t start, size_t length) = 0;
  virtual void SetEditColor(ide::TColor color) = 0;
  // The grey text the empty edit shows.
  virtual void SetEditTextHint(const std::string& hint) = 0;
  virtual void SetProgressVisible(bool visible) = 0;
  virtual bool WindowVisible() = 0;
  virtual void ShowWindow() = 0;
  // Closes the window at once; Closed follows from the window.
  virtual void Close() = 0;
  // Posts the window its close; Closed follows from the window.
  virtual void PostClose() = 0;
  virtual TBounds WindowBounds() = 0;
  virtual int WindowClientWidth() = 0;
  virtual TBounds WorkArea() = 0;
  // Shown without taking the focus, under the window.
  virtual void ShowPopup(int left, int top) = 0;
  virtual void MovePopup(int left, int top) = 0;
  virtual void HidePopup() = 0;
  virtual void SetPopupClientSize(int width, int height) = 0;
  // True while the edit shows and has the focus.
  virtual bool EditFocused() = 0;
  virtual void SelectAllEditText() = 0;
  virtual void DeletePreviousWord() = 0;
};

// The popup tree's sizes, in pixels at the current resolution.
struct TPopupMetrics {
  int DefaultNodeHeight = 20;
  int Indent = 0;
  // 0 when the tree shows no images.
  int ImageWidth = 16;
  int ImageSpacing = 2;
};

using TTextMeasure = std::function<int(std::string_view text)>;

class TQuickOpenPresenter {
public:
  TQuickOpenPresenter(IQuickOpenView& view, host::MainLoop& loop, TTextMeasure measure, TPopupMetrics metrics = {});
  ~TQuickOpenPresenter();
  TQuickOpenPresenter(const TQuickOpenPresenter&) = delete;
  TQuickOpenPresenter& operator=(const TQuickOpenPresenter&) = delete;

  // Raises halvik::EArgumentNilException "vm" for none.
  void SetViewModel(std::shared_ptr<TQuickOpenViewModel> vm);
  void SetImageListProvider(std::shared_ptr<ambrel::IImageListProvider> images) { images_ = std::move(images); }

  // The quick-open command: the prefix plus, when the window already shows,
  // the query it had; that kept part is selected.
  void Show(const std::string& prefix);

  // Events of the window.
  void EditChanged();
  // A character typed into the edit; true when it was replaced.
  bool EditKeyPress(char ch);
  void Deactivated();
  void Activated();
  void Moved();
  void Closed();
  // Up and Down (Tab and Shift+Tab), only while the popup shows.
  void SelectNext();
  void SelectPrevious();
  // The popup's tree scrolled so that row index is at the top.
  void PopupScrolled(size_t top_row);
  void PopupExpandedOrCollapsed();

  void UpdateSearchStatus(TSearchStatus status);
  void ShowResults();
  // Keep a larger width: the popup only widens.
  void AutoSizePopup(bool keep_larger_width);

  // The window's actions, named and captioned as its menu shows them; their
  // update events follow the view model once it is set.
  ide::ActionList& Actions() { return actions_; }
  // Null when no action has the name.
  std::shared_ptr<ide::Action> FindAction(std::string_view name) const;

  bool PopupVisible() const { return popup_visible_; }
  TTreeController& Popup() { return popup_; }
  // While the mouse wheel is forwarded, losing the focus does not close.
  void SetForwardingWheel(bool forwarding) { forwarding_wheel_ = forwarding; }

private:
  void HidePopup();
  void KeepPopupBelow();
  void StopProgressTimer();
  void PropertyChanged(const std::string& name);
  void CreateActions();
  void BindActions();

  IQuickOpenView& view_;
  host::MainLoop& loop_;
  TTextMeasure measure_;
  TPopupMetrics metrics_;
  std::shared_ptr<TQuickOpenViewModel> vm_;
  std::shared_ptr<ambrel::IImageListProvider> images_;
  halvik::Disposable subscription_, selection_, execution_;
  TTreeController popup_;
  ide::ActionList actions_{"ActionList1", {}};
  TBinder binder_;
  std::optional<host::TimerId> progress_timer_;
  size_t top_row_ = 0;
  int popup_width_ = 0;
  bool popup_visible_ = false;
  // Set while one side of the search text is being written from the other.
  bool updating_ = false;
  bool forwarding_wheel_ = false;
  bool close_on_deactivate_ = true;
};

}  // namespace corvane
