#pragma once
// The IDE's extension API as the plug-in sees it: one abstract facade,
// reached through BorlandIDEServices(), over menus and actions, keyboard
// bindings, the main form's shortcuts, options pages, the About box and the
// splash screen, and source editors with their notifiers. FakeIde plays it
// in tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// A picture handed to the IDE: an empty bitmap has no name and no size.
struct Graphic {
  std::string name;
  bool is_bitmap = true;
  int32_t width = 0;
  int32_t height = 0;
};
using GraphicArray = std::vector<std::shared_ptr<Graphic>>;

class Action {
public:
  std::string name;
  std::string caption;
  // The group the IDE's key-mapping and customise dialogs list it under.
  std::string category;
  TShortCut shortcut = 0;
  std::vector<TShortCut> secondary_shortcuts;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  std::function<void()> on_execute;
  // The UI's idle update of the action.
  std::function<void(Action&)> on_update;
  void Execute() {
    if (on_execute) on_execute();
  }
  // True when an update handler ran.
  bool Update() {
    if (!on_update) return false;
    on_update(*this);
    return true;
  }
};

struct ActionList {
  std::string name;
  std::vector<std::shared_ptr<Action>> actions;
  // What the UI does when idle: updates every action of the list.
  void UpdateActions() {
    for (const auto& action : actions) action->Update();
  }
};

// A menu item and its sub-items. Insertions and removals are reported to the
// root's observer, so the IDE can record them.
class MenuItem {
public:
  std::string name;
  std::string caption;
  bool visible = true;
  // The action the item is bound to; the item shows only while it is visible.
  std::shared_ptr<Action> action;
  bool Shown() const { return visible && (!action || action->visible); }
  // A popup menu's event before it pops up (it may fill the items), and an
  // item's click event.
  std::function<void()> on_popup;
  std::function<void()> on_click;
  // The click: its event, else its action.
  void Click();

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
// The editor model: modules with their source editors, edit buffers, views
// with caret, top line and height, the edit control's folding and the
// history service.
struct TOTAEditPos {  // 1-based column (tabs expanded) and line
  int32_t Col = 0;
  int32_t Line = 0;
  friend bool operator==(const TOTAEditPos&, const TOTAEditPos&) = default;
};
struct TOTACharPos {  // 0-based character index and 1-based line
  int32_t CharIndex = 0;
  int32_t Line = 0;
  friend bool operator==(const TOTACharPos&, const TOTACharPos&) = default;
};
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

class IOTAEditView;

// The selected block of a view's buffer: its two ends and its type (0
// inclusive, 1 line, 2 column, 3 non-inclusive). For a column block the
// ends' CharIndex fields hold edit columns, the end's the last column in
// the block.
inline constexpr int32_t kColumnBlock = 2;
struct TOTABlock {
  TOTACharPos Start;
  TOTACharPos End;
  int32_t Type = 0;
};

// A window control with its parent; Interfaces holds what the control
// implements, by GUID text, as Supports() would find it.
class Control {
public:
  virtual ~Control() = default;
  std::shared_ptr<Control> Parent;
  std::vector<std::pair<std::string, std::shared_ptr<void>>> Interfaces;
  std::shared_ptr<void> Find(std::string_view guid) const;
};

// The IDE's code-editor control and the internal routines the kit binds.
class EditControl : public Control {
public:
  // The nearest line above that is not folded away; 0 above the first.
  virtual int32_t GetPreviousUnElidedLine(int32_t line) = 0;
  virtual bool LineIsElided(int32_t line) = 0;
  virtual bool Elide(int32_t line) = 0;
  virtual bool Unelide(int32_t line) = 0;
  virtual TPoint PointFromEdPos(const TOTAEditPos& pos, bool calc_line, bool calc_col) = 0;
  virtual TPoint ClientToScreen(TPoint point) = 0;
  // The control's size in pixels.
  virtual int32_t Width() = 0;
  virtual int32_t Height() = 0;
  virtual void SetFocus() = 0;
  virtual int32_t CharWidth() = 0;
  virtual int32_t CharHeight() = 0;
  virtual int32_t LeftGutterWidth() = 0;
  // The view the control shows; null when none.
  virtual std::shared_ptr<IOTAEditView> CurrentEditView() = 0;
  // The control's caret events: the caret's line, or its column, changed.
  enum class CaretEvent { Line, Col };
  virtual int AddCaretHandler(CaretEvent event, std::function<void()> handler) = 0;
  virtual void RemoveCaretHandler(CaretEvent event, int index) = 0;
};

class IOTAEditBuffer {
public:
  virtual ~IOTAEditBuffer() = default;
  virtual std::string GetFileName() = 0;
  // The whole text as UTF-8.
  virtual std::string GetText() = 0;
  // The editor-content interface's age of the text, in Unix seconds (UTC);
  // empty when the buffer does not offer that interface.
  virtual std::optional<int64_t> GetContentAge() { return std::nullopt; }
  // The buffer's own time of its last change, in Unix seconds (UTC).
  virtual int64_t GetLastModified() { return 0; }
};

class IOTAEditView {
public:
  virtual ~IOTAEditView() = default;
  virtual std::shared_ptr<IOTAEditBuffer> GetBuffer() = 0;
  virtual TOTAEditPos GetCursorPos() = 0;
  virtual void SetCursorPos(const TOTAEditPos& pos) = 0;
  virtual TOTAEditPos GetTopPos() = 0;
  virtual void SetTopPos(const TOTAEditPos& pos) = 0;
  virtual void MoveViewToCursor() = 0;
  // Height in lines.
  virtual int32_t GetViewSize() = 0;
  virtual void Paint() = 0;
  virtual TOTAEditPos CharPosToEditPos(const TOTACharPos& pos) = 0;
  virtual TOTACharPos EditPosToCharPos(const TOTAEditPos& pos) = 0;
  // Null when the view has no edit control.
  virtual std::shared_ptr<EditControl> GetEditControl() = 0;
  // Empty when no block is selected.
  virtual std::optional<TOTABlock> SelectedBlock() { return std::nullopt; }
  // Scrolls so that the line is in the middle of the view.
  virtual void Center(int32_t /*line*/, int32_t /*col*/) {}
  // The IDE's internal routine that checks the view's error line.
  virtual void CheckErrorLine() {}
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

// A module's editor: its source editor or its form designer.
class IOTAEditor {
public:
  virtual ~IOTAEditor() = default;
  virtual std::string GetFileName() = 0;
  virtual void Show() = 0;
  // The editor's text differs from the file's.
  virtual bool GetModified() { return false; }
};

class IOTASourceEditor : public IOTAEditor {
public:
  virtual int AddNotifier(std::shared_ptr<IOTAEditorNotifier> notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
  virtual int GetEditViewCount() = 0;
  virtual std::shared_ptr<IOTAEditView> GetEditView(int index) = 0;
};

// The form designer's model: components owned by the root, with their
// published properties as the designer's property editors see them.
class IProperty {
public:
  virtual ~IProperty() = default;
  virtual std::string GetName() = 0;
  virtual std::string GetValue() = 0;
  // Of a method or procedure type: an event.
  virtual bool IsEvent() = 0;
  // The attributes include sub-properties.
  virtual bool HasSubProperties() = 0;
  virtual std::vector<std::shared_ptr<IProperty>> GetProperties() = 0;
  // Empty when the property offers no extended interface to ask.
  virtual std::optional<bool> IsDefault() = 0;
  // Offers the designer's interface whose sub-properties are not expanded.
  virtual bool IsOpaque() = 0;
  // Runs the property's editor (for an event: creates or shows its handler).
  virtual void Edit() = 0;
};

struct Component {
  std::string Name;
  std::string ClassName;
  bool IsForm = false;
  // The published string property "Caption"; empty when it has none.
  std::optional<std::string> Caption;
  // An action's shortcut text; empty for other components or none.
  std::string ShortCut;
  std::string OwnerName;
  // Owned components in the owner's order.
  std::vector<std::shared_ptr<Component>> Components;
};

class IDesigner {
public:
  virtual ~IDesigner() = default;
  // Null when the designer has no root.
  virtual std::shared_ptr<Component> GetRoot() = 0;
  virtual std::vector<std::shared_ptr<Component>> GetSelections() = 0;
  virtual void SetSelections(const std::vector<std::shared_ptr<Component>>& selection) = 0;
  virtual void SelectComponent(const std::shared_ptr<Component>& component) = 0;
  // The root or one it owns; null when none has that name (ignoring case).
  virtual std::shared_ptr<Component> FindComponent(std::string_view name) = 0;
  // The properties common to every component of the selection, of every
  // type kind, with the first component's values.
  virtual std::vector<std::shared_ptr<IProperty>> GetComponentProperties(
      const std::vector<std::shared_ptr<Component>>& selection) = 0;
};

class IOTAFormEditor : public IOTAEditor {
public:
  virtual std::shared_ptr<IDesigner> GetFormDesigner() = 0;
};

// The Object Inspector's rows as its property list holds them.
class IObjectInspector {
public:
  virtual ~IObjectInspector() = default;
  // Shows it without focusing it.
  virtual void Show() = 0;
  // 0 properties, 1 events.
  virtual void SetPage(int page) = 0;
  // Each row's path ("Font", "Font.Name"), in list order.
  virtual std::vector<std::string> RowPaths() = 0;
  virtual void SelectItem(int index) = 0;
  virtual void ExpandItem(int index) = 0;
};

class IOTAProject;

class IOTAModule {
public:
  virtual ~IOTAModule() = default;
  virtual std::string GetFileName() = 0;
  // The project when the module is one, as Supports() would find it.
  virtual std::shared_ptr<IOTAProject> AsProject() { return nullptr; }
  // Null when the current editor is not a source editor.
  virtual std::shared_ptr<IOTASourceEditor> GetCurrentEditor() = 0;
  // The current editor, a source editor or a form designer.
  virtual std::shared_ptr<IOTAEditor> GetCurrentModuleEditor() { return GetCurrentEditor(); }
  virtual void Show() = 0;
  virtual void ShowFilename(std::string_view file_name) = 0;
  // The name of the module's form; empty when it has none.
  virtual std::string GetFormName() { return {}; }
  // Without force the IDE asks the user; false when the save did not
  // happen and the caller should not go on.
  virtual bool Save(bool /*change_is_required*/, bool /*force_save*/) { return true; }
};

// An edit window of the IDE's own made for a plug-in's frame (the peek
// window's code editor): borderless, without tabs and status bar, showing
// one view of one buffer at a time. Its views' edit controls have the
// window's control as their parent.
class IEditWindow {
public:
  virtual ~IEditWindow() = default;
  // Docking the window into a frame sets this control's parent.
  virtual std::shared_ptr<Control> WindowControl() = 0;
  // A new view of the editor's buffer, shown alone: the page shown before
  // is closed. Null when the editor is none of the IDE's.
  virtual std::shared_ptr<IOTAEditView> AddView(const std::shared_ptr<IOTASourceEditor>& editor) = 0;
  // Null when no view is shown.
  virtual std::shared_ptr<IOTAEditView> CurrentView() = 0;
  // Removes the shown view and frees it; a buffer left without a view
  // closes.
  virtual void RemoveView() = 0;
  // Makes it the IDE's active edit window; the other one makes the last
  // other edit window active again.
  virtual void Activate() = 0;
  virtual void ActivateOther() = 0;
};

// A step target of the IDE's Back and Forward.
class IOTAHistoryItem {
public:
  virtual ~IOTAHistoryItem() = default;
  virtual void Execute() = 0;
  virtual std::string GetItemCaption() = 0;
  virtual bool IsEqual(const std::shared_ptr<IOTAHistoryItem>& item) = 0;
  // The IDE drops the item.
  virtual void Destroyed() = 0;
};

// Theming and images. Colours are 0x00BBGGRR; a picture is only named.
using TColor = uint32_t;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return TColor(r) | TColor(g) << 8 | TColor(b) << 16; }

struct TStyleServices {
  bool Enabled = false;
  TColor WindowColor = clWhite;  // the style's window colour
};

class INTAIDEThemingServicesNotifier {
public:
  virtual ~INTAIDEThemingServicesNotifier() = default;
  virtual void ChangingTheme() = 0;
  virtual void ChangedTheme() = 0;
};

class IOTAIDEThemingServices {
public:
  virtual ~IOTAIDEThemingServices() = default;
  virtual int AddNotifier(std::shared_ptr<INTAIDEThemingServicesNotifier> notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
  virtual const TStyleServices& StyleServices() = 0;
  virtual std::string ActiveTheme() = 0;
  virtual bool IDEThemingEnabled() = 0;
  virtual void RegisterFormClass(std::string_view class_name) = 0;
  virtual void ApplyTheme(std::string_view component_name) = 0;
};

struct Icon {
  std::string picture;
  friend bool operator==(const Icon&, const Icon&) = default;
};
// Named images; names compare ignoring case.
struct ImageCollection {
  std::vector<std::pair<std::string, Icon>> items;
  // Null when there is no image of that name.
  const Icon* Find(std::string_view name) const;
};
struct ImageList {
  std::vector<Icon> images;
};

// Projects, the project group and the IDE's file notifications.
// A build configuration as seen for one platform.
class IOTABuildConfiguration {
public:
  virtual ~IOTABuildConfiguration() = default;
  virtual std::string GetName() = 0;
  virtual std::string GetPlatform() = 0;
  // The names it sets itself, in order.
  virtual std::vector<std::string> GetPropertyNames() = 0;
  // The value, inherited ones resolved.
  virtual std::string GetValue(std::string_view name) = 0;
  // Null for the base configuration.
  virtual std::shared_ptr<IOTABuildConfiguration> GetParent() = 0;
  virtual std::shared_ptr<IOTABuildConfiguration> PlatformConfiguration(std::string_view platform) = 0;
};

class IOTAProjectOptionsConfigurations {
public:
  virtual ~IOTAProjectOptionsConfigurations() = default;
  // Every configuration in the IDE's order, the base one included.
  virtual std::vector<std::shared_ptr<IOTABuildConfiguration>> Configurations() = 0;
  virtual std::shared_ptr<IOTABuildConfiguration> BaseConfiguration() = 0;
  // Null when none is active.
  virtual std::shared_ptr<IOTABuildConfiguration> ActiveConfiguration() = 0;
};

// A module of a project as its module list holds it. ModuleType follows
// the Open Tools API: 0 form, 1 data module, 2 project unit, 3 unit,
// 4 Rc, 10 type library, 14 IDL; others are files the project carries.
struct TOTAModuleInfo {
  std::string FileName;
  int32_t ModuleType = 3;
  std::string FormName;
};

class IOTAProject {
public:
  virtual ~IOTAProject() = default;
  virtual std::string GetFileName() = 0;
  // "{8-4-4-4-12}" with braces.
  virtual std::string GetProjectGUID() = 0;
  // The named project property ("Personality", "ProjectType",
  // "ApplicationType", "FrameworkType", and the option "SrcDir"); empty
  // when unknown.
  virtual std::string GetProperty(std::string_view name) = 0;
  virtual std::string CurrentConfiguration() = 0;
  virtual std::string CurrentPlatform() = 0;
  // Empty when the project offers no platform interface.
  virtual std::optional<std::vector<std::string>> Platforms() = 0;
  // The main source file (the ".dpr" or ".dpk").
  virtual std::string MainSourceFileName() = 0;
  virtual std::vector<TOTAModuleInfo> GetModules() { return {}; }
  // The full name of the file the project builds.
  virtual std::string GetTargetFileName() { return {}; }
  // Null when the project options offer no build configurations.
  virtual std::shared_ptr<IOTAProjectOptionsConfigurations> BuildConfigurations() { return nullptr; }
};

class IOTAProjectGroup {
public:
  virtual ~IOTAProjectGroup() = default;
  virtual std::string GetFileName() = 0;
  virtual std::vector<std::shared_ptr<IOTAProject>> Projects() = 0;
  // Null when no project is active.
  virtual std::shared_ptr<IOTAProject> ActiveProject() = 0;
};

#define IDE_FILE_NOTIFICATIONS(X)                                                                         \
  X(ofnFileOpening) X(ofnFileOpened) X(ofnFileClosing) X(ofnDefaultDesktopLoad) X(ofnDefaultDesktopSave) \
  X(ofnProjectDesktopLoad) X(ofnProjectDesktopSave) X(ofnPackageInstalled) X(ofnPackageUninstalled)      \
  X(ofnActiveProjectChanged) X(ofnProjectOpenedFromTemplate)
enum class TOTAFileNotification : uint8_t {
#define IDE_ENUMERATOR(name) name,
  IDE_FILE_NOTIFICATIONS(IDE_ENUMERATOR)
#undef IDE_ENUMERATOR
};
std::string_view FileNotificationName(TOTAFileNotification code);

class IOTAIDENotifier : public virtual IOTANotifier {
public:
  virtual void FileNotification(TOTAFileNotification code, const std::string& file_name, bool& cancel) = 0;
};

// A windowed control of an IDE form.
class WinControl {
public:
  virtual ~WinControl() = default;
  virtual bool Visible() = 0;
  virtual bool CanFocus() = 0;
  virtual void SetFocus() = 0;
};

// A form of the IDE's that the plug-in reaches by its component name (the
// Project Manager's "ProjectManagerForm"), with its components by name.
class IdeForm {
public:
  virtual ~IdeForm() = default;
  virtual bool IsDockable() = 0;
  // A dockable form is shown through the IDE's desktop routines.
  virtual void ShowDockable(bool focus) = 0;
  virtual void Show() = 0;
  // Null when the form has no such component.
  virtual std::shared_ptr<WinControl> FindControl(std::string_view name) = 0;
  virtual std::shared_ptr<MenuItem> FindPopupMenu(std::string_view name) = 0;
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
  // The application's exception handler: shows the text of an exception
  // that no handler caught.
  virtual void HandleException(std::string_view text) = 0;
  // The class name of the control with the focus; empty when none.
  virtual std::string ActiveControlClassName() const = 0;

  virtual void RegisterAddInOptions(std::shared_ptr<INTAAddInOptions> options) = 0;
  virtual void UnregisterAddInOptions(const std::shared_ptr<INTAAddInOptions>& options) = 0;

  virtual std::vector<std::shared_ptr<IOTASourceEditor>> SourceEditors() = 0;

  // Theming and images; null where the IDE has none.
  virtual IOTAIDEThemingServices* ThemingServices() { return nullptr; }
  // The component of a form among the screen's forms.
  virtual const ImageCollection* FindImageCollection(std::string_view /*form*/, std::string_view /*component*/) {
    return nullptr;
  }
  // A global component's child.
  virtual const ImageList* FindImageList(std::string_view /*component*/, std::string_view /*child*/) {
    return nullptr;
  }

  // Project Manager and package services: the installed design-time
  // packages' files, the recently closed project files, opening a project
  // file as a new group.
  virtual std::vector<std::string> InstalledPackages() { return {}; }
  virtual std::vector<std::string> ClosedProjects() { return {}; }
  virtual bool OpenProjectGroupFile(std::string_view /*file_name*/) { return false; }
  // The application's component of that name when it is a form; null when
  // there is none.
  virtual std::shared_ptr<IdeForm> FindForm(std::string_view /*name*/) { return nullptr; }

  // The Object Inspector; null when the IDE has none. The component
  // palette's bitmap of a class; empty when the palette has none.
  virtual IObjectInspector* PropertyInspector() { return nullptr; }
  virtual std::optional<Icon> ComponentPaletteBitmap(std::string_view /*class_name*/) { return std::nullopt; }

  // Editor model. Null when there is no current module, or no such module.
  virtual std::shared_ptr<IOTAModule> CurrentModule() = 0;
  virtual std::shared_ptr<IOTAModule> FindModule(std::string_view file_name) = 0;
  // Opens the file in the editor; null when it cannot be opened.
  virtual std::shared_ptr<IOTAModule> OpenModule(std::string_view file_name) = 0;
  // A new edit window for an embedded editor; null where the IDE has none.
  virtual std::shared_ptr<IEditWindow> CreateEditWindow() { return nullptr; }
  // The action services' OpenFile, as File > Open: false when the file
  // cannot be opened.
  virtual bool ActionOpenFile(std::string_view file_name) { return OpenModule(file_name) != nullptr; }
  // The history service: a jump from before (may be null) to after.
  virtual void HistoryAddStep(std::shared_ptr<IOTAHistoryItem> before, std::shared_ptr<IOTAHistoryItem> after) = 0;
  virtual void HistoryRemoveItem(const std::shared_ptr<IOTAHistoryItem>& item) = 0;

  // Projects and file notifications; none where the IDE has none.
  // Null when no project group is open.
  virtual std::shared_ptr<IOTAProjectGroup> ProjectGroup() { return nullptr; }
  // The open modules in the module services' order.
  virtual std::vector<std::shared_ptr<IOTAModule>> Modules() { return {}; }
  virtual int AddIdeNotifier(std::shared_ptr<IOTAIDENotifier> /*notifier*/) { return -1; }
  virtual void RemoveIdeNotifier(int /*index*/) {}

  // General services: the IDE's folders, its root macros ("$(BDS)",
  // "$(BDSLIB)", "$(Platform)", "$(BDSUSERDIR)", ...) expanded, the registry
  // key it keeps its settings under (empty: the version's default), and the
  // environment options dialog opened on a page.
  virtual std::string RootDirectory() { return {}; }
  virtual std::string BaseRegistryKey() { return {}; }
  virtual std::string BinDirectory() { return {}; }
  virtual std::string ApplicationDataDirectory() { return {}; }
  virtual std::string ExpandVars(std::string_view text) { return std::string(text); }
  virtual void EditEnvironmentOptions(std::string_view /*area*/, std::string_view /*page*/) {}
  // Pops the menu up at a screen point.
  virtual void PopupMenu(const std::shared_ptr<MenuItem>& /*menu*/, TPoint /*at*/) {}
  // The UI's balloon hint with the title, shown at a screen point (it hides
  // itself after a while).
  virtual void ShowBalloonHint(std::string_view /*title*/, TPoint /*at*/) {}
  // The keyboard-diagnostics service's key tracing; none without the service.
  virtual std::optional<bool> KeyTracing() const { return std::nullopt; }
  virtual void SetKeyTracing(bool /*on*/) {}
};

// The running IDE, or null; an Ide installs itself.
Ide* BorlandIDEServices();
void SetBorlandIDEServices(Ide* services);
// The installed IDE; raises EIntfCastError when there is none.
Ide& Services();

}  // namespace ide
