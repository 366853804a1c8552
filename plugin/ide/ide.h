#pragma once
// The IDE's extension API as the plug-in sees it: one abstract facade,
// reached through BorlandIDEServices(), over menus and actions, keyboard
// bindings, the main form's shortcuts, options pages, the About box and the
// splash screen, and source editors with their notifiers. FakeIde plays it
// in tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ide/versions.h"

namespace ide {

// ASCII letters compared ignoring case.
bool SameText(std::string_view a, std::string_view b);

// The virtual-key code in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
using TShortCut = uint16_t;
inline constexpr TShortCut kShift = 0x2000, kCtrl = 0x4000, kAlt = 0x8000;

// Raised when the IDE does not offer a service that is asked for.
class EIntfCastError : public std::runtime_error {
public:
  EIntfCastError() : std::runtime_error("Interface not supported") {}
};

struct Graphic {
  std::string name;
  bool is_bitmap = true;
};
using GraphicArray = std::vector<std::shared_ptr<Graphic>>;

class Action {
public:
  std::string name;
  std::string caption;
  TShortCut shortcut = 0;
  std::function<void()> on_execute;
  void Execute() {
    if (on_execute) on_execute();
  }
};

struct ActionList {
  std::string name;
  std::vector<std::shared_ptr<Action>> actions;
};

// A menu item and its sub-items. Insertions and removals are reported to the
// root's observer, so the IDE can record them.
class MenuItem {
public:
  std::string name;
  std::string caption;

  MenuItem* parent() const { return parent_; }
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  // -1 when the item is not a direct sub-item.
  int IndexOf(const MenuItem* item) const;
  // Takes the item off its former parent first.
  void Insert(size_t index, std::shared_ptr<MenuItem> item);
  void Add(std::shared_ptr<MenuItem> item) { Insert(items_.size(), std::move(item)); }
  void Remove(MenuItem* item);

  std::function<void(std::string_view what, const MenuItem& item, int index)> observer;

private:
  void notify(std::string_view what, const MenuItem& item, int index);
  MenuItem* parent_ = nullptr;
  std::vector<std::shared_ptr<MenuItem>> items_;
};

// The keyboard.
enum class TBindingType { btComplete, btPartial };
enum class TKeyBindingResult { krUnhandled, krHandled, krNextProc };
using TKeyBindingProc = std::function<void(TShortCut key, TKeyBindingResult& result)>;

class IOTAKeyBindingServices {
public:
  virtual ~IOTAKeyBindingServices() = default;
  virtual void AddKeyBinding(const std::vector<TShortCut>& keys, TKeyBindingProc proc, uint32_t flags,
                             std::string_view key_map, std::string_view menu_item_name) = 0;
};

class IOTAKeyboardBinding {
public:
  virtual ~IOTAKeyboardBinding() = default;
  virtual TBindingType GetBindingType() const = 0;
  virtual std::string GetDisplayName() const = 0;
  virtual std::string GetName() const = 0;
  virtual void BindKeyboard(IOTAKeyBindingServices& services) = 0;
};

// A key message as the main form's shortcut event receives it.
struct TWMKey {
  uint16_t CharCode = 0;
  bool shift = false, ctrl = false, alt = false;
};
// The event's identity is the pointer, so a hook can tell whether it is
// still the installed one.
using TShortCutEvent = std::shared_ptr<std::function<void(TWMKey& msg, bool& handled)>>;

struct Form {
  std::string name;
  TShortCutEvent OnShortCut;
};

// Options pages.
class Frame {
public:
  virtual ~Frame() = default;
  int HelpContext = 0;
};
using FrameClass = std::function<std::shared_ptr<Frame>()>;

class INTAAddInOptions {
public:
  virtual ~INTAAddInOptions() = default;
  virtual std::string GetArea() = 0;
  virtual std::string GetCaption() = 0;
  virtual FrameClass GetFrameClass() = 0;
  virtual void FrameCreated(std::shared_ptr<Frame> frame) = 0;
  virtual bool ValidateContents() = 0;
  virtual int GetHelpContext() = 0;
  virtual void DialogClosed(bool accepted) = 0;
  virtual bool IncludeInIDEInsight() = 0;
};

// The code editor's context menu.
class IEditorContextMenu {
public:
  virtual ~IEditorContextMenu() = default;
  virtual void AddActionList(std::shared_ptr<ActionList> list, std::string_view caption, int flags) = 0;
  virtual void RemoveActionList(std::string_view caption) = 0;
};

// Wizards: what the IDE loads and runs.
enum class TWizardState : uint8_t { wsEnabled = 1, wsChecked = 2 };
class IOTAWizard {
public:
  virtual ~IOTAWizard() = default;
  virtual std::string GetIDString() = 0;
  virtual std::string GetName() = 0;
  virtual uint8_t GetState() = 0;  // TWizardState bits
  virtual void Execute() = 0;
};

// Source editors and their notifiers.
enum class TOperation { opInsert, opRemove };
class IOTAEditView {
public:
  virtual ~IOTAEditView() = default;
};

class IOTANotifier {
public:
  virtual ~IOTANotifier() = default;
  virtual void AfterSave() = 0;
  virtual void BeforeSave() = 0;
  virtual void Destroyed() = 0;
  virtual void Modified() = 0;
};

class IOTAEditorNotifier : public virtual IOTANotifier {
public:
  virtual void ViewNotification(const std::shared_ptr<IOTAEditView>& view, TOperation operation) = 0;
  virtual void ViewActivated(const std::shared_ptr<IOTAEditView>& view) = 0;
};

class IOTASourceEditor {
public:
  virtual ~IOTASourceEditor() = default;
  virtual std::string GetFileName() = 0;
  virtual int AddNotifier(std::shared_ptr<IOTAEditorNotifier> notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
};

class Ide {
public:
  virtual ~Ide() = default;
  virtual const BuildProfile& Profile() const = 0;

  // Splash screen and About box; the bitmap forms are the older IDEs'
  // (a null bitmap is a null handle).
  virtual void SplashAddPluginImages(std::string_view title, const GraphicArray& images) = 0;
  virtual void SplashAddPluginBitmap(std::string_view title, const Graphic* bitmap) = 0;
  virtual bool SupportsAboutBox() const = 0;
  virtual int AboutAddPluginImages(std::string_view title, std::string_view description,
                                   const GraphicArray& images) = 0;
  virtual int AboutAddPluginBitmap(std::string_view title, std::string_view description, const Graphic* bitmap) = 0;
  virtual void AboutRemovePluginInfo(int index) = 0;

  // Null when the IDE has no main menu.
  virtual MenuItem* MainMenu() = 0;
  // Null when the IDE offers no context menu for the code editor.
  virtual std::shared_ptr<IEditorContextMenu> EditorContextMenu() = 0;
  virtual int AddActionList(std::shared_ptr<ActionList> list, std::string_view category, int flags) = 0;
  virtual void RemoveActionList(int index) = 0;

  virtual int AddKeyboardBinding(std::shared_ptr<IOTAKeyboardBinding> binding) = 0;
  virtual void RemoveKeyboardBinding(int index) = 0;

  // Null when the application has no main form yet.
  virtual Form* MainForm() = 0;
  // The class name of the control with the focus; empty when none.
  virtual std::string ActiveControlClassName() const = 0;

  virtual void RegisterAddInOptions(std::shared_ptr<INTAAddInOptions> options) = 0;
  virtual void UnregisterAddInOptions(const std::shared_ptr<INTAAddInOptions>& options) = 0;

  virtual std::vector<std::shared_ptr<IOTASourceEditor>> SourceEditors() = 0;
};

// The running IDE, or null; an Ide installs itself.
Ide* BorlandIDEServices();
void SetBorlandIDEServices(Ide* services);
// The installed IDE; raises EIntfCastError when there is none.
Ide& Services();

}  // namespace ide
