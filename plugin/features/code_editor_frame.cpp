/*
 * Embeds one of the IDE's edit windows in a control and shows one file at a time in it. ShowFile
 * makes the window on first use, docks it and points the key controller at the new view's edit
 * control. Enter and Leave record whether the focus is inside, and ShowFile reads that flag to
 * activate a view that arrives late. Actions and Alt+arrow keys both end in the navigation object,
 * which the control also offers as a service.
 */
#include "features/code_editor_frame.h"

#include "features/shell.h"
#include "kit/disposing.h"
#include "kit/editor.h"
#include "kit/key_binding.h"

namespace corvane {

// The navigation object gets this frame before actions_ and entered_ are constructed, so its
// constructor must not use them.
TCodeEditorFrame::TCodeEditorFrame(std::shared_ptr<IEditorNavigationService> ideNavigation)
    : control_(std::make_shared<ide::Control>()),
      navigation_(std::make_shared<TCodeEditorNavigation>(*this, std::move(ideNavigation))) {
  control_->Interfaces.emplace_back(std::string(kEditorNavigationServiceGuid),
                                    std::static_pointer_cast<IEditorNavigationService>(navigation_));
  CreateActions();
}

TCodeEditorFrame::~TCodeEditorFrame() {
  // The IDE keeps its edit window; nothing in it may reach this frame.
  if (window_) {
    window_->RemoveView();
    window_->WindowControl()->Parent.reset();
  }
  control_->Interfaces.clear();
}

void TCodeEditorFrame::CreateActions() {
  // Returns the action so that a caller can attach an update handler, as "Go Forward" does below.
  auto add = [this](std::string name, std::string caption, std::string_view shortcut, std::function<void()> run) {
    auto action = std::make_shared<ide::Action>();
    action->name = std::move(name);
    action->caption = std::move(caption);
    if (!shortcut.empty()) action->shortcut = ambrel::TextToShortCut(shortcut);
    action->on_execute = std::move(run);
    actions_.actions.push_back(action);
    return action;
  };
  add("actGoBack", "Go Back", "Alt+Left", [this] { navigation_->GoBack(); });
  add("actGoForward", "Go Forward", "Alt+Right", [this] { navigation_->GoForward(); })->on_update =
      [this](ide::Action& a) { a.enabled = navigation_->CanGoForward(); };
  add("actOpen", "Open in Code Editor", "Ctrl+O", [this] { navigation_->OpenInCodeEditor(); });
  add("actShowInExplorer", "Show in Explorer", "", [this] {
    std::string file = navigation_->GetFileName();
    if (!file.empty()) halvik::shell::SelectInExplorer(file);
  });
}

std::shared_ptr<ide::Action> TCodeEditorFrame::FindAction(std::string_view name) const {
  for (const auto& action : actions_.actions)
    if (ide::SameText(action->name, name)) return action;
  return nullptr;
}

std::shared_ptr<ide::IOTAEditView> TCodeEditorFrame::ShowFile(const std::string& fileName) {
  if (!window_) {
    ide::Ide* services = ide::BorlandIDEServices();
    window_ = services ? services->CreateEditWindow() : nullptr;
    ambrel::Assert(window_ != nullptr, "editWindowFormClass <> nil");
    window_->WindowControl()->Parent = control_;
  }
  std::shared_ptr<ide::IOTAEditView> view = window_->CurrentView();
  auto buffer = view ? view->GetBuffer() : nullptr;
  // Asking for the file already shown, in whatever view is current, skips the opening and returns
  // that view.
  if (!buffer || !ambrel::SameFileName(buffer->GetFileName(), fileName)) {
    auto editor = ambrel::TryGetSourceEditor(ambrel::FindOrOpenModule(fileName));
    // Leaves the earlier view and its controller binding in place, so null does not mean that the
    // frame is empty.
    if (!editor) return nullptr;
    view = window_->AddView(editor);
    if (!view) return nullptr;
    auto control = view->GetEditControl();
    ambrel::Assert(control != nullptr, ("fEditControl must not be nil. (" + fileName + ")").c_str());
    controller_.SetEditControl(control);
    // The frame was entered before the view existed: it is the active one.
    if (entered_) window_->Activate();
  }
  return view;
}

std::shared_ptr<ide::IOTAEditView> TCodeEditorFrame::CurrentView() {
  return window_ ? window_->CurrentView() : nullptr;
}

// Lets go of the edit control before its view is removed. The window itself stays docked for the
// next ShowFile, which activates it only after another Enter.
void TCodeEditorFrame::CloseView() {
  if (!window_) return;
  controller_.SetEditControl(nullptr);
  window_->RemoveView();
  window_->ActivateOther();
  entered_ = false;
}

void TCodeEditorFrame::CloseParentForm() {
  if (OnCloseParentForm) OnCloseParentForm();
}

void TCodeEditorFrame::Enter() {
  entered_ = true;
  navigation_->ClearPending();
  // Without a view nothing is activated yet; entered_ stays set and ShowFile catches up.
  if (window_ && window_->CurrentView()) window_->Activate();
}

void TCodeEditorFrame::Leave() {
  entered_ = false;
  if (window_) window_->ActivateOther();
}

void TCodeEditorFrame::CheckErrorLine() {
  if (auto view = CurrentView()) view->CheckErrorLine();
}

bool TCodeEditorFrame::EditKeyDown(ide::TShortCut key) {
  if (key == ambrel::TextToShortCut("Alt+Left")) {
    navigation_->GoBack();
    return true;
  }
  if (key == ambrel::TextToShortCut("Alt+Right")) {
    navigation_->GoForward();
    return true;
  }
  // False leaves the key to the caller; that includes Ctrl+O, which only the action list carries.
  return false;
}

}  // namespace corvane
