#pragma once
// The peek window's embedded code editor: one of the IDE's own edit windows
// docked into the frame shows one view of the wanted file, with the IDE's
// colouring and keys. Navigation started inside stays inside, with the
// frame's own back and forward; "Open in Code Editor" hands the place to
// the IDE's editor once the view has closed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "features/code_editor_navigation.h"
#include "ide/ide.h"
#include "kit/editor_controller.h"

namespace corvane {

class TCodeEditorFrame final : public IEmbeddedEditor {
public:
  // ideNavigation opens places in the IDE's own editor.
  explicit TCodeEditorFrame(std::shared_ptr<IEditorNavigationService> ideNavigation);
  ~TCodeEditorFrame() override;
  TCodeEditorFrame(const TCodeEditorFrame&) = delete;
  TCodeEditorFrame& operator=(const TCodeEditorFrame&) = delete;

  // The edit window is made on first use (an assertion when the IDE cannot
  // make one); a file already shown keeps its view.
  std::shared_ptr<ide::IOTAEditView> ShowFile(const std::string& fileName) override;
  std::shared_ptr<ide::IOTAEditView> CurrentView() override;
  // Releases the view (its buffer closes when only this frame showed it)
  // and makes another edit window of the IDE the active one.
  void CloseView() override;
  void CloseParentForm() override;

  TCodeEditorNavigation& Navigation() { return *navigation_; }
  // The frame's control: the edit window docks into it, and it offers the
  // navigation service to what runs inside.
  const std::shared_ptr<ide::Control>& FrameControl() const { return control_; }
  bool HasEditWindow() const { return window_ != nullptr; }

  // The focus enters the frame: the pending place is dropped and the edit
  // window becomes the IDE's active one. Leaving gives that back.
  void Enter();
  void Leave();
  bool Entered() const { return entered_; }
  void CheckErrorLine();
  // A key pressed in the edit control; Alt+Left and Alt+Right go back and
  // forward. True when handled.
  bool EditKeyDown(ide::TShortCut key);

  // "Go Back" (Alt+Left), "Go Forward" (Alt+Right), "Open in Code Editor"
  // (Ctrl+O) and "Show in Explorer"; Update runs their update handlers.
  ide::ActionList& Actions() { return actions_; }
  std::shared_ptr<ide::Action> FindAction(std::string_view name) const;

  // How the frame closes the window that holds it.
  std::function<void()> OnCloseParentForm;

private:
  void CreateActions();

  std::shared_ptr<ide::Control> control_;
  std::shared_ptr<ide::IEditWindow> window_;
  ambrel::TEditorController controller_;
  std::shared_ptr<TCodeEditorNavigation> navigation_;
  ide::ActionList actions_{"EditorActionList", {}};
  bool entered_ = false;
};

}  // namespace corvane
