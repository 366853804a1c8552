#pragma once
// The IDE played in tests and in the simulator: built from a JSON scenario,
// it records every effect the plug-in has on it, in order, and drives the
// plug-in as a user would (keys, the options dialog, closing editors).
//
// Scenario members, all optional:
//   "profile": {"version": "Delphi12", "win64": true}
//   "mainMenu": [{"name": "FileMenu", "caption": "&File"}, ...] (null: none)
//   "mainForm": true         the application has a main form
//   "activeControl": "TEditControl"
//   "aboutBox": true         the About-box service is offered
//   "projectManager": true   the Project Manager's window exists
//   "editorContextMenu": true  (only where the profile has one)
//   "editors": ["C:\\p\\Unit1.pas", ...]
//   "theming": {"theme": "Dark", "enabled": true, "windowColor": [30, 30, 30]}
//                            the IDE's theming service (absent: none)
//   "ideImages": ["ProjectFileTypes\\UnitDelphi", ...]  the IDE's image
//                            collection; each picture is "ide:" and its name
//   "projectTreeImages": 30  the project tree's image list, "tree:N" pictures
//   "files": [{"name": "C:\\p\\Unit2.pas", "text": "...", "open": true,
//              "height": 40, "blocks": [[3, 9]], "folded": [[12, 20]]}, ...]
//             files the IDE can open (open: already in the editor); a block
//             [first, last] hides lines first+1..last when folded;
//             "selection": {"start": [line, index], "end": [line, index],
//             "type": 2} the view's selected block (type 2: column)
//   "current": "C:\\p\\Unit2.pas"   the current module (else the last opened)
//   "folders": {"root": "C:\\S\\", "bin": "C:\\S\\bin", "appData": "...",
//               "vars": {"BDSUSERDIR": "..."}}  the general services' folders;
//               besides the vars, "$(BDS)" is the root without its last
//               delimiter, "$(BDSLIB)" its "lib" folder and "$(Platform)"
//               the active project's platform ("Win32" without one)
//   "baseRegistryKey": "\\Software\\..."  the key the IDE reports (absent:
//                            none, the version's default)
//   "keyTracing": false       the keyboard-diagnostics service and its state
//   "unixTime": 1700000000   the clock that stamps buffer changes (seconds)
//   "projectGroup": {"file": "/w/All.groupproj", "active": "/w/App.dproj",
//                    "projects": [{"file": "/w/App.dproj", "mainSource":
//                    "/w/App.dpr", "guid": "{...}", "personality": "...",
//                    "projectType": "...", "applicationType": "...",
//                    "frameworkType": "...", "config": "Debug",
//                    "platform": "Win64", "platforms": ["Win32", "Win64"],
//                    "configurations": [{"name": "Base", "properties":
//                    [["DCC_Define", "X"]]}, {"name": "Debug", "parent":
//                    "Base", "properties": [...]}]}]}
//                    (the first configuration is the base one)
//                            the open project group (absent: none)
//   "designers": [{"file": "/p/Main.pas", "showing": true,
//                  "selection": ["Button1"], "components": [{"name":
//                  "Form1", "class": "TForm1", "caption": "Main",
//                  "shortCut": "Ctrl+S", "properties": [{"name": "Font",
//                  "value": "(TFont)", "default": false, "event": false,
//                  "opaque": false, "inspector": true, "sub": [...]}]},
//                  ...]}]  form designers of open files: the first
//                            component is the root, the others its own;
//                            "inspector": false keeps a row out of the
//                            Object Inspector; "showing": the designer is
//                            the module's current editor
//   "paletteBitmaps": ["TButton"]  classes the component palette paints
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide.h"

namespace ide {

class FakeIde final : public Ide {
public:
  // Installs itself as BorlandIDEServices() until destroyed.
  explicit FakeIde(BuildProfile profile = {});
  ~FakeIde() override;
  FakeIde(const FakeIde&) = delete;
  FakeIde& operator=(const FakeIde&) = delete;

  // Null with *error set when the scenario is not valid JSON or a member has
  // the wrong shape.
  static std::unique_ptr<FakeIde> FromScenario(std::string_view json, std::string* error);

  // Every effect so far, one line each, in order.
  const std::vector<std::string>& effects() const { return effects_; }
  void clear_effects() { effects_.clear(); }

  // User actions. A key goes to the main form's shortcut event first, then,
  // while the code editor has the focus, to the keyboard bindings; true when
  // one handled it (or raised, which goes to the exception handler).
  bool PressKey(TShortCut key);
  // Runs a handler as the application's message loop does: an exception it
  // raises goes to the exception handler. False when one did.
  bool Dispatch(const std::function<void()>& handler);
  void set_active_control(std::string class_name) { active_control_ = std::move(class_name); }
  // Opens the options dialog on the page with the caption; false when no
  // such page is registered.
  bool OpenOptionsPage(std::string_view caption);
  std::shared_ptr<Frame> options_frame() const { return open_frame_; }
  // Closes the open dialog with OK or Cancel; OK on a page that does not
  // validate leaves it open. Returns whether it closed.
  bool CloseOptionsPage(bool ok);
  std::shared_ptr<IOTASourceEditor> OpenEditor(std::string file_name);
  // The IDE tells every notifier of the editor that it is going, then drops it.
  void CloseEditor(std::string_view file_name);
  // The keyboard binding refuses this key when the plug-in binds it.
  void RefuseKey(TShortCut key) { refused_keys_.insert(key); }

  size_t keyboard_binding_count() const { return keyboard_bindings_.size(); }
  size_t options_page_count() const { return options_.size(); }
  size_t action_list_count() const { return action_lists_.size(); }
  size_t notifier_count(std::string_view file_name) const;

  // Editor model. A file on "disk" can be opened by the plug-in; OpenFile
  // opens it as the user would, with text.
  void AddFile(std::string file_name, std::string text);
  std::shared_ptr<IOTASourceEditor> OpenFile(std::string file_name, std::string text);
  // Makes the module of the file current; false when it is not open.
  bool SetCurrent(std::string_view file_name);
  // The first view of an open file; null when it is not open.
  std::shared_ptr<IOTAEditView> View(std::string_view file_name);
  // Setup of a view: its height in lines, and a foldable block [first, last]
  // (folded hides first+1..last).
  void SetViewHeight(std::string_view file_name, int32_t lines);
  void AddBlock(std::string_view file_name, int32_t first, int32_t last, bool folded);
  // The view's selected block; empty: none.
  void SelectBlock(std::string_view file_name, std::optional<TOTABlock> block);
  // The history service's steps as "before -> after" captions (nil for none).
  const std::vector<std::string>& history() const { return history_text_; }
  // The IDE drops every history item it holds.
  void DropHistory();
  // The IDE's Back and Forward over the places the steps passed through:
  // records "history back CAPTION" (or "... none") and runs the item.
  bool HistoryBack() { return HistoryGo(-1); }
  bool HistoryForward() { return HistoryGo(1); }

  // Projects, buffer edits and the IDE's file notifications.
  struct ConfigSetup {
    std::string name, parent;
    std::vector<std::pair<std::string, std::string>> properties;
  };
  struct ProjectSetup {
    std::string file, main_source, guid, personality, project_type, application_type, framework_type;
    std::string config, platform;
    std::optional<std::vector<std::string>> platforms;
    std::vector<ConfigSetup> configurations;  // none: no configurations interface
    std::vector<TOTAModuleInfo> modules;
    std::string src_dir, target, runtime_only;
  };
  void set_project_group(std::string file, std::vector<ProjectSetup> projects, std::string active);
  void close_project_group() { group_.reset(); }
  // The Project Manager's window, offered or not (it is by default).
  void set_project_manager(bool offered);
  // The form of an open or opened module; an empty name drops it.
  void set_form_name(std::string file_name, std::string form_name);
  // Replaces an open buffer's text as typing would, stamps it with the
  // clock and tells the editor's notifiers; false when the file is not open.
  bool EditFile(std::string_view file_name, std::string text);
  void set_unix_time(int64_t seconds) { unix_time_ = seconds; }
  int64_t unix_time() const { return unix_time_; }
  // Tells every IDE notifier, in the order they were added.
  void FileNotify(TOTAFileNotification code, const std::string& file_name);
  // Opens a file from "disk" as the user would: opening, opened.
  std::shared_ptr<IOTASourceEditor> UserOpenFile(std::string file_name);
  size_t ide_notifier_count() const { return ide_notifiers_.size(); }

  // Form designers and the Object Inspector.
  struct PropertySetup {
    std::string name, value;
    bool event = false, opaque = false, in_inspector = true;
    std::optional<bool> is_default;
    std::vector<PropertySetup> sub;
  };
  struct ComponentSetup {
    std::string name, class_name;
    std::optional<std::string> caption;
    std::string shortcut;
    std::vector<PropertySetup> properties;
  };
  // The file's designer: the first component is the root, the others its
  // own; selection names components.
  void set_designer(std::string file_name, std::vector<ComponentSetup> components,
                    std::vector<std::string> selection);
  // Makes the file's designer (or its source editor) the module's current
  // editor; false when the file has no designer.
  bool ShowDesigner(std::string_view file_name, bool showing);
  // The names of the designer's selection, in order.
  std::vector<std::string> designer_selection(std::string_view file_name) const;
  void set_palette_bitmaps(std::vector<std::string> class_names) { palette_ = std::move(class_names); }
  // Records "inspector show", "inspector page N", "inspector select N" and
  // "inspector expand N"; its rows are the current designer's selection's
  // properties, every sub-property expanded.
  IObjectInspector* PropertyInspector() override;
  std::optional<Icon> ComponentPaletteBitmap(std::string_view class_name) override;

  // Ide
  const BuildProfile& Profile() const override { return profile_; }
  std::shared_ptr<IOTAProjectGroup> ProjectGroup() override;
  std::vector<std::shared_ptr<IOTAModule>> Modules() override;
  int AddIdeNotifier(std::shared_ptr<IOTAIDENotifier> notifier) override;
  void RemoveIdeNotifier(int index) override;
  void SplashAddPluginImages(std::string_view title, const GraphicArray& images) override;
  void SplashAddPluginBitmap(std::string_view title, const Graphic* bitmap) override;
  bool SupportsAboutBox() const override { return about_box_; }
  int AboutAddPluginImages(std::string_view title, std::string_view description, const GraphicArray& images) override;
  int AboutAddPluginBitmap(std::string_view title, std::string_view description, const Graphic* bitmap) override;
  void AboutRemovePluginInfo(int index) override;
  MenuItem* MainMenu() override { return main_menu_.get(); }
  std::shared_ptr<IEditorContextMenu> EditorContextMenu() override { return context_menu_; }
  int AddActionList(std::shared_ptr<ActionList> list, std::string_view category, int flags) override;
  void RemoveActionList(int index) override;
  int AddKeyboardBinding(std::shared_ptr<IOTAKeyboardBinding> binding) override;
  void RemoveKeyboardBinding(int index) override;
  Form* MainForm() override { return main_form_ ? &*main_form_ : nullptr; }
  // Records "exception 'TEXT'", line breaks written as \n.
  void HandleException(std::string_view text) override;
  std::string ActiveControlClassName() const override { return active_control_; }
  void RegisterAddInOptions(std::shared_ptr<INTAAddInOptions> options) override;
  void UnregisterAddInOptions(const std::shared_ptr<INTAAddInOptions>& options) override;
  std::vector<std::shared_ptr<IOTASourceEditor>> SourceEditors() override;
  IOTAIDEThemingServices* ThemingServices() override;
  const ImageCollection* FindImageCollection(std::string_view form, std::string_view component) override;
  const ImageList* FindImageList(std::string_view component, std::string_view child) override;
  std::shared_ptr<IOTAModule> CurrentModule() override;
  std::vector<std::string> InstalledPackages() override { return installed_packages_; }
  std::vector<std::string> ClosedProjects() override { return closed_projects_; }
  // "ProjectManagerForm" (dockable): "ProjectTree2" and the popup menu
  // "PopupProjectsList", which fills itself with one item per project of
  // the group when it pops up, captioned "&" and the project's file name;
  // clicking one makes that project the active one and tells the IDE
  // notifiers. Records "form ProjectManagerForm show", "... focus
  // ProjectTree2", "... popup PopupProjectsList" and "project activate FILE".
  std::shared_ptr<IdeForm> FindForm(std::string_view name) override;
  // Records "project open FILE".
  bool OpenProjectGroupFile(std::string_view file_name) override;
  void set_installed_packages(std::vector<std::string> files) { installed_packages_ = std::move(files); }
  void set_closed_projects(std::vector<std::string> files) { closed_projects_ = std::move(files); }
  std::shared_ptr<IOTAModule> FindModule(std::string_view file_name) override;
  // A file from "disk" opens without being shown in the editor.
  std::shared_ptr<IOTAModule> OpenModule(std::string_view file_name) override;
  // Records "edit-window create"; its effects are "edit-window show FILE",
  // "edit-window remove-view FILE", "edit-window activate" and
  // "edit-window activate other", its view's are the other views' with
  // "embedded " before them. While it is active, its buffer's module is the
  // current one and its view that module's first.
  std::shared_ptr<IEditWindow> CreateEditWindow() override;
  // What the user answers when a module asks to be saved (records "module
  // ask-save FILE", then "module save FILE" on yes).
  void set_save_answer(bool yes) { save_answer_ = yes; }
  // Opens or brings up the file; a unit with a form designer shows the form.
  bool ActionOpenFile(std::string_view file_name) override;
  void HistoryAddStep(std::shared_ptr<IOTAHistoryItem> before, std::shared_ptr<IOTAHistoryItem> after) override;
  void HistoryRemoveItem(const std::shared_ptr<IOTAHistoryItem>& item) override;
  std::string RootDirectory() override { return root_dir_; }
  std::string BaseRegistryKey() override { return base_registry_key_; }
  void set_base_registry_key(std::string key) { base_registry_key_ = std::move(key); }
  std::string BinDirectory() override { return bin_dir_; }
  std::string ApplicationDataDirectory() override { return app_data_dir_; }
  // "$(NAME)" from the folders' variables, then the root macros; an unknown
  // one is left as it is.
  std::string ExpandVars(std::string_view text) override;
  // Records "options dialog 'area' 'page'".
  void EditEnvironmentOptions(std::string_view area, std::string_view page) override;
  // Records "popup NAME at X,Y:" and the shown items' captions ("|" a
  // separator).
  void PopupMenu(const std::shared_ptr<MenuItem>& menu, TPoint at) override;
  // Records "hint 'TITLE' at X,Y".
  void ShowBalloonHint(std::string_view title, TPoint at) override;
  std::optional<bool> KeyTracing() const override { return key_tracing_; }
  // Records "key-tracing on|off".
  void SetKeyTracing(bool on) override;
  void set_folders(std::string root, std::string bin, std::string app_data,
                   std::map<std::string, std::string> vars) {
    root_dir_ = std::move(root);
    bin_dir_ = std::move(bin);
    app_data_dir_ = std::move(app_data);
    vars_ = std::move(vars);
  }
  void set_key_tracing(std::optional<bool> state) { key_tracing_ = state; }

  // Scenario setup.
  void set_main_menu(std::vector<std::pair<std::string, std::string>> items);
  void remove_main_menu() { main_menu_.reset(); }
  // The main form comes with the IDE's own shortcut handler, which records
  // the key and leaves it unhandled.
  void set_main_form(bool present);
  void set_about_box(bool offered) { about_box_ = offered; }
  void set_editor_context_menu(bool offered);

  void record(std::string line) { effects_.push_back(std::move(line)); }

  // Theming and images. The IDE's theming service, offered or not; the user
  // switches the theme; image components found by name.
  void set_theming(bool offered, std::string theme = "Light", bool enabled = true,
                   TStyleServices style = {true, clWhite});
  void ChangeTheme(std::string theme, TColor window_color);
  size_t theming_notifier_count() const;
  void set_image_collection(std::string form, std::string component, ImageCollection collection);
  void set_image_list(std::string component, std::string child, ImageList list);

private:
  class ContextMenu;
  class SourceEditor;
  class Bindings;
  class Buffer;
  class EditorControl;
  class EditView;
  class Module;
  class Project;
  class Group;
  class BuildConfiguration;
  class ConfigurationSet;
  class ProjectModule;
  class Designer;
  class FormEditor;
  class Inspector;
  class EditWindow;
  class ProjectManager;
  // Makes the group's project the active one.
  void activate_project(const std::shared_ptr<Project>& project);
  std::shared_ptr<IOTASourceEditor> open_file(std::string file_name, std::string text, bool shown);
  // Opened, not shown: the buffer is there, the IDE's editor shows no page
  // of it. Null when the disk has no such file.
  std::shared_ptr<IOTASourceEditor> open_from_disk(std::string_view file_name);
  // The file's designer when it is its module's current editor; else null.
  std::shared_ptr<IOTAEditor> showing_form_editor(std::string_view file_name) const;
  std::shared_ptr<FormEditor> find_form_editor(std::string_view file_name) const;
  // Showing the source editor takes the designer out of view.
  void hide_designer(std::string_view file_name);
  std::shared_ptr<Project> find_project(std::string_view file_name) const;
  std::shared_ptr<SourceEditor> find_editor(std::string_view file_name) const;
  std::optional<std::string> root_macro(std::string_view name);
  struct BoundKey {
    int binding;
    TShortCut key;
    TKeyBindingProc proc;
  };

  BuildProfile profile_;
  std::vector<std::string> effects_;
  std::unique_ptr<MenuItem> main_menu_;
  std::optional<Form> main_form_;
  std::string active_control_;
  bool about_box_ = true;
  std::shared_ptr<IEditorContextMenu> context_menu_;
  int next_index_ = 0;
  std::map<int, std::string> about_entries_;
  std::map<int, std::shared_ptr<ActionList>> action_lists_;
  std::map<int, std::shared_ptr<IOTAKeyboardBinding>> keyboard_bindings_;
  std::vector<BoundKey> bound_keys_;
  std::set<TShortCut> refused_keys_;
  std::vector<std::shared_ptr<INTAAddInOptions>> options_;
  std::shared_ptr<INTAAddInOptions> open_page_;
  std::shared_ptr<Frame> open_frame_;
  std::vector<std::shared_ptr<SourceEditor>> editors_;
  class Theming;
  std::shared_ptr<Theming> theming_;
  std::map<std::pair<std::string, std::string>, ImageCollection> collections_;  // folded names
  std::map<std::pair<std::string, std::string>, ImageList> image_lists_;        // folded names
  std::map<std::string, std::string> disk_;
  std::vector<std::pair<std::string, std::string>> form_names_;
  std::vector<std::string> installed_packages_, closed_projects_;
  std::shared_ptr<SourceEditor> current_;
  std::vector<std::pair<std::shared_ptr<IOTAHistoryItem>, std::shared_ptr<IOTAHistoryItem>>> history_;
  std::vector<std::string> history_text_;
  // Back and Forward walk these; place_ is where the user stands, -1 before
  // the first step.
  std::vector<std::shared_ptr<IOTAHistoryItem>> places_;
  int place_ = -1;
  bool HistoryGo(int by);
  std::shared_ptr<Group> group_;
  std::shared_ptr<ProjectManager> project_manager_;
  std::map<int, std::shared_ptr<IOTAIDENotifier>> ide_notifiers_;
  int64_t unix_time_ = 1700000000;
  std::vector<std::shared_ptr<FormEditor>> form_editors_;
  std::vector<std::string> palette_;
  std::shared_ptr<Inspector> inspector_;
  std::string root_dir_, bin_dir_, app_data_dir_, base_registry_key_;
  std::map<std::string, std::string> vars_;
  std::optional<bool> key_tracing_;
  std::vector<std::shared_ptr<EditWindow>> windows_;
  EditWindow* active_window_ = nullptr;
  bool save_answer_ = true;
};

// "0x4054" style text of a shortcut, as the effects show it.
std::string ShortCutHex(TShortCut key);
// The lines of a buffer's text without their breaks; CR LF, CR and LF each
// end one.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace ide
