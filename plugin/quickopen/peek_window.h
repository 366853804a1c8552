#pragma once
// The peek window's logic: a caption-less window laid over the code editor
// just below the caret, holding the embedded code editor and, when there is
// more than one result, the results grouped by file in a tree. Drawing is
// the view's; the window keeps what it would show.
#include <memory>
#include <string>

#include "features/bootstrapper.h"
#include "features/code_editor_frame.h"
#include "features/peek_definition.h"
#include "ide/ide.h"
#include "kit/theming.h"
#include "quickopen/presenter.h"
#include "quickopen/tree.h"

namespace corvane {

inline constexpr int kPeekNavigationWidth = 262;

class TPeekWindow final : public ambrel::TForm, public ambrel::IThemingAware, public IPeekDefinitionView {
public:
  // ideNavigation opens places in the IDE's own editor; images gives the
  // groups their file icons.
  TPeekWindow(std::shared_ptr<IEditorNavigationService> ideNavigation, std::shared_ptr<ambrel::IImageService> images);
  ~TPeekWindow() override;

  // IPeekDefinitionView
  bool IsShowing() const override { return showing_; }
  bool HostsEditView(const std::shared_ptr<ide::IOTAEditView>& view) const override;
  void PlaceBelowCaret(const std::shared_ptr<ide::IOTAEditView>& view) override;
  void SetNavigationVisible(bool visible) override;
  void SetResults(const TPeekResults& results) override;
  void ShowLocation(const halvik::lsp::TLocation& location, TNavigationOptions options) override;
  void ShowAndActivate() override;

  // IThemingAware
  void ApplyTheme(ambrel::IThemingService& service) override;

  // "%s  (%s)" of the shown file's name and folder; the hint is its path.
  const std::string& Caption() const { return caption_; }
  const std::string& CaptionHint() const { return caption_hint_; }
  const TBounds& Bounds() const { return bounds_; }
  bool NavigationVisible() const { return navigation_visible_; }
  bool SplitterVisible() const { return splitter_visible_; }
  int NavigationWidth() const { return navigation_width_; }
  TTreeController& List() { return list_; }
  TCodeEditorFrame& Editor() { return editor_; }

  enum class TActiveControl { None, List, Editor };
  TActiveControl ActiveControl() const { return active_; }
  // The user clicks into the list or the editor.
  void Focus(TActiveControl control);

  // A key pressed while the window has the focus, seen first by the window:
  // Esc, Ctrl+Tab and Ctrl+Shift+Tab, then the editor's keys while it has
  // the focus (Alt+Left, Alt+Right, Ctrl+O). True when handled.
  bool KeyDown(ide::TShortCut key);
  // The mouse's side buttons.
  enum class TAppCommand { BrowserBackward, BrowserForward };
  void AppCommand(TAppCommand command);

  // Hides the window, unless the current module has unsaved changes that
  // the user chose to keep; true when it closed.
  bool Close();

  // "Close" (Esc), "Previous" (Ctrl+Shift+Tab), "Next" (Ctrl+Tab).
  ide::ActionList& Actions() { return actions_; }

  // The one that InstallPeekWindow made, while its bootstrapper lives.
  static std::weak_ptr<TPeekWindow> Installed();

private:
  void CreateActions();
  void ShowNode(TTreeNode* node);
  void StopFollowingTheSelection();
  void UpdateCaption();
  void Hidden();

  TCodeEditorFrame editor_;
  std::shared_ptr<ide::Control> control_;
  std::shared_ptr<ambrel::IImageListProvider> images_;
  TTreeController list_;
  halvik::Disposable selection_;
  ide::ActionList actions_{"PeekDefinitionActions", {}};
  TBounds bounds_;
  std::string caption_ = "Untitled", caption_hint_;
  bool showing_ = false;
  bool navigation_visible_ = false, splitter_visible_ = false;
  int navigation_width_ = kPeekNavigationWidth;
  TActiveControl active_ = TActiveControl::None;
  bool light_theme_ = true;
};

// Makes the product's peek window, registers it with the bootstrapper's
// theming service and hands it to the bootstrapper, which owns it.
std::weak_ptr<TPeekWindow> InstallPeekWindow(TBootstrapper& bootstrapper);

}  // namespace corvane
