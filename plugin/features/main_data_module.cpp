/*
 * Builds the plug-in's actions and menus from tables and gives the IDE-related actions their
 * handlers. The constructor first turns the rows into actions in three lists, then creates the
 * main menu and the popup menu by looking those actions up by name, and binds the handlers last;
 * the later steps find nothing if the lists are not filled first. Two further tables lead from a
 * key to a command name and from a command name to an action name. The tables are tied together by
 * these strings alone, so a renamed action has to be changed in each of them.
 */
#include "features/main_data_module.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "features/shell.h"
#include "host/application.h"

namespace corvane {

namespace {

// The rows are initialised by position, so a new field belongs at the end; one put in the middle
// would shift the values of the rows below.
struct TActionRow {
  // "Global" and "Symbol" choose their lists, and other text falls through to the main list.
  std::string_view List;
  std::string_view Name;
  std::string_view Caption;
  // Empty where the action belongs to no group.
  std::string_view Category;
  // Placeholders have no handler and stay hidden.
  bool Placeholder = false;
  // Text form, parsed when the action is created; empty leaves the action's shortcut unset.
  std::string_view ShortCut = {};
  // A ready key code for a key that cannot be written as text. Zero means none, and other values
  // go into the secondary shortcuts, not the main one.
  ide::TShortCut SecondaryShortCut = 0;
};

// Alt and the grave-accent key (virtual key 192), which has no key name.
constexpr ide::TShortCut kAltGrave = 192 | ide::kAlt;

// The order of the rows is the order of the actions within each list. Names must be unique across
// the lists, ignoring case, because FindAction returns the first match only. A placeholder row is
// still created as an action, so it can be found by name and put into a menu.
constexpr TActionRow kActions[] = {
    {"Global", "actGoToFile", "Go to File", "Go"},
    {"Global", "actGoToProject", "Go to Project", "Go"},
    {"Global", "actGoToSymbolInWorkspace", "Go to Symbol in Workspace", "Go"},
    {"Global", "actGoToSymbolInEditor", "Go to Symbol in Editor", "Go"},
    {"Global", "actGoToLine", "Go to Line", "Go"},
    {"Global", "actCommandPalette", "Command Palette", "", true},
    {"Global", "actGoToType", "Go to Type", "", true},
    {"Global", "actGoToMember", "Go to Member", "", true},
    {"Global", "actGoToProcedure", "Go to Procedure", "", true},
    {"Symbol", "actGoToDefinition", "Go to Definition", "Go"},
    {"Symbol", "actGoToTypeDefinition", "Go to Type Definition", "Go"},
    {"Symbol", "actGoToBaseSymbols", "Go to Base Symbols", "Go"},
    {"Symbol", "actGoToDerivedSymbols", "Go to Derived Symbols", "Go"},
    {"Symbol", "actGoToImplementation", "Go to Implementations", "Go"},
    {"Symbol", "actGoToContainingDeclaration", "Go to Containing Declaration", "Go"},
    {"Symbol", "actPeekDefinition", "Peek Definition", "Go"},
    {"Main", "actNavigateTo", "Navigate to...", "", false, {}, kAltGrave},
    {"Main", "actOptions", "Options...", "General"},
    {"Main", "actShortcuts", "Shortcuts...", "General"},
    {"Main", "actCheckForUpdates", "Check for Updates...", "General"},
    {"Main", "actAbout", "About Corvane", "General"},
    {"Main", "actDocumentation", "Documentation", "Help"},
    {"Main", "actReleaseNotes", "Release Notes", "Help"},
    {"Main", "actVisitWebsite", "Official Website", "Help"},
    {"Main", "actCommunity", "Community Forum", "Help"},
    {"Main", "actReportIssue", "Report Issue", "Help"},
    {"Main", "actSearchFeatureRequests", "Suggest Feature", "Help"},
    {"Main", "actEmailSupport", "Email Support", "Help"},
    {"Main", "actRestartCorvane", "Restart Corvane Server", "Tools"},
    {"Main", "actShowLogFiles", "Show Log Files", "Tools"},
    {"Main", "actKeyboardDiagnostics", "Toggle Code Editor Key Tracing", "Tools"},
    {"Main", "actRADStudioCommandPrompt", "Command Prompt", "Studio"},
    {"Main", "actOpenRegistry", "Registry Editor", "Studio"},
    {"Main", "actRootDirectory", "Root Directory", "Studio"},
    {"Main", "actBDSCommonDir", "Common Directory", "Studio"},
    {"Main", "actBDSUserDir", "User Directory", "Studio"},
    {"Main", "actApplicationDataDir", "Application Data Directory", "Studio"},
    {"Main", "actIssues", "Issues", ""},
    {"Main", "actQuickOpen", "Quick Open", "", true, "Ctrl+P"},
    {"Main", "actViewHierarchy", "View Hierarchy", "", true, "Shift+Ctrl+H"},
    {"Main", "actExpandSelection", "Expand Selection", "", true},
    {"Main", "actShrinkSelection", "Shrink Selection", "", true},
    {"Main", "actExpandLineSelection", "Expand Line Selection", "", true},
    {"Main", "actAddNextOccurrence", "Add Next Occurrence", "", true},
    {"Main", "actChangeAllOccurrences", "Change All Occurrences", "", true},
    {"Main", "actMoveCodeUp", "Move Code Up", "", true},
    {"Main", "actMoveCodeDown", "Move Code Down", "", true},
    {"Main", "actMoveCodeLeft", "Move Code Left", "", true},
    {"Main", "actMoveCodeRight", "Move Code Right", "", true},
    {"Main", "actInsertLineAbove", "Insert Line Above", "", true},
    {"Main", "actInsertLineBelow", "Insert Line Below", "", true},
    {"Main", "actCopyLinesUp", "Copy Lines Up", "", true},
    {"Main", "actCopyLinesDown", "Copy Lines Down", "", true},
    {"Main", "actMoveLinesUp", "Move Lines Up", "", true},
    {"Main", "actMoveLinesDown", "Move Lines Down", "", true},
    {"Main", "actJoinLines", "Join Lines", "", true},
    {"Main", "actDeleteLines", "Delete Lines", "", true},
    {"Main", "actDeleteToEndOfLine", "Delete to End of Line", "", true},
    {"Main", "actSortLinesAscending", "Sort Lines Ascending", "", true},
    {"Main", "actSortLinesDescending", "Sort Lines Descending", "", true},
    {"Main", "actShowCodeDefinition", "Show Code Definition", "", true},
    {"Main", "actShowHierarchies", "Show Hierarchies", "", true},
    {"Main", "actShowObjectBrowser", "Show Object Browser", "", true},
    {"Main", "actShowFindResults", "Show Find Results", "", true},
    {"Main", "actShowQuickDocumentation", "Show Quick Documentation", "", true},
    {"Main", "actClearCache", "Clear Cache", "", true},
    {"Main", "actDiagnostics", "Diagnostics", "", true},
    {"Main", "actNewModuleTemplate", "New Module Template", "", true},
    {"Main", "actNewModuleFromTemplate", "New Module from Template", "", true},
    {"Main", "actGoToMemberOverloads", "Go to Member Overloads", "", true},
    {"Main", "actGoToOverridingMembers", "Go to Overriding Members", "", true},
    {"Main", "actGoToImplementingMembers", "Go to Implementing Members", "", true},
    {"Main", "actIncomingCalls", "Incoming Calls", "", true},
    {"Main", "actOutgoingCalls", "Outgoing Calls", "", true},
    {"Main", "actValueOrigin", "Value Origin", "", true},
    {"Main", "actValueDestination", "Value Destination", "", true},
    {"Main", "actGenerateConstructor", "Generate Constructor", "", true},
    {"Main", "actGenerateDestructor", "Generate Destructor", "", true},
    {"Main", "actGenerateProperties", "Generate Properties", "", true},
    {"Main", "actGenerateOverrides", "Generate Overrides", "", true},
    {"Main", "actGenerateInterfaceMembers", "Generate Interface Members", "", true},
    {"Main", "actGenerateEqualityMembers", "Generate Equality Members", "", true},
    {"Main", "actAskQuestions", "Ask Questions", "", true},
    {"Main", "actSendFeedback", "Send Feedback", "", true},
    {"Main", "actRADSpy", "RAD Spy", "", true},
};

// A submenu is a caption followed by its action names; "-" is a separator.
// "" at the top level places a separator, an action name there an item.
struct TMenuRow {
  // The views refer to string literals, which live as long as the program, so storing them without
  // copying is enough.
  std::string_view Caption;  // empty: a top-level item or separator
  std::vector<std::string_view> Items;
  bool Visible = true;
};

// The hidden member commands sit between the two middle separators.
constexpr std::string_view kNavigateToItems[] = {
    "actGoToDefinition",        "actGoToTypeDefinition",      "-", "actGoToBaseSymbols",
    "actGoToDerivedSymbols",    "actGoToImplementation",      "-", "actGoToOverridingMembers",
    "actGoToImplementingMembers", "actGoToMemberOverloads", "-", "actPeekDefinition"};

// The Studio actions' handlers; each does nothing where the IDE lacks what
// it needs.
void open_command_prompt(ide::Ide& services) {
  std::string bin = services.BinDirectory();
  // Stops before a script path is built from an empty directory.
  if (bin.empty()) return;
  std::string script = halvik::shell::ExpandRelativePath(bin, "rsvars.bat");
  // With /K the command processor runs the script and stays open, which leaves a prompt with the
  // variables the script has set. The quotes keep a path with spaces in one piece.
  halvik::shell::ShellOpenWith("cmd", "/K \"" + script + "\"", bin);
}

// An empty path stands for a folder the IDE could not name, and then nothing is opened.
void open_ide_folder(std::string path, bool create) {
  if (path.empty()) return;
  if (create) {
    // The overload with an error code does not throw, and the code is not read: if the folder
    // cannot be created, the attempt to open it reports the problem. A folder that already exists
    // is no error.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
  }
  OpenPath(path);
}

// Needs the finished action lists, since the handlers are attached by action name.
void bind_studio_actions(TCorvaneMainDataModule& module) {
  // Without a running IDE a handler does nothing.
  auto bind = [&](std::string_view name, std::function<void(ide::Ide&)> handler) {
    // A name without an action is skipped, and its handler is dropped.
    if (auto action = module.FindAction(name))
      action->on_execute = [handler = std::move(handler)] {
        // The services are fetched on each run instead of being captured, so the handler does not
        // hold on to a pointer from the time of binding.
        if (ide::Ide* services = ide::BorlandIDEServices()) handler(*services);
      };
  };
  bind("actRADStudioCommandPrompt", open_command_prompt);
  // The registry stand-in is read-only, so the editor's last key cannot be
  // written: only the registry editor starts.
  bind("actOpenRegistry", [](ide::Ide&) { halvik::shell::ShellOpenWith("regedit.exe", "", ""); });
  bind("actRootDirectory", [](ide::Ide& ide) { open_ide_folder(ide.RootDirectory(), false); });
  // Asks the IDE to expand its own variable; an empty result ends in open_ide_folder without
  // opening anything.
  bind("actBDSCommonDir", [](ide::Ide& ide) { open_ide_folder(ide.ExpandVars("$(BDSCOMMONDIR)"), false); });
  // The only one of these folders that is created when missing; the other three are opened as they
  // are.
  bind("actBDSUserDir", [](ide::Ide& ide) { open_ide_folder(ide.ExpandVars("$(BDSUSERDIR)"), true); });
  bind("actApplicationDataDir", [](ide::Ide& ide) { open_ide_folder(ide.ApplicationDataDirectory(), false); });
  // KeyTracing may return no value. The toggle then does nothing, instead of taking an unknown
  // state for off and switching tracing on.
  bind("actKeyboardDiagnostics", [](ide::Ide& ide) {
    if (std::optional<bool> tracing = ide.KeyTracing()) ide.SetKeyTracing(!*tracing);
  });
  // Each update reads the state again, so the check mark also follows a change made elsewhere.
  // Without an IDE or a known state the mark keeps its last value.
  if (auto action = module.FindAction("actKeyboardDiagnostics"))
    action->on_update = [](ide::Action& a) {
      if (ide::Ide* services = ide::BorlandIDEServices())
        if (std::optional<bool> tracing = services->KeyTracing()) a.checked = *tracing;
    };
}

const std::vector<TMenuRow>& menu_rows() {
  // Built on the first call and kept from then on. Rows marked invisible still become submenus, so
  // they hold their place in the menu while hidden.
  static const std::vector<TMenuRow> rows = {
      {"Go",
       {"actGoToFile", "actGoToProject", "-", "actGoToSymbolInEditor", "actGoToSymbolInWorkspace", "-",
        "actGoToDefinition", "actGoToTypeDefinition", "actGoToBaseSymbols", "actGoToDerivedSymbols",
        "actGoToImplementation", "-", "actPeekDefinition", "-", "actGoToContainingDeclaration", "-", "actGoToLine",
        "-", "actNavigateTo"}},
      {"Edit", {}, false},
      {"Selection", {}, false},
      {"Code", {}, false},
      {"Generate", {}, false},
      {"Usages", {}, false},
      {"Refactor", {}, false},
      {"Organize", {}, false},
      {"", {"-"}},
      {"View", {}, false},
      {"Studio",
       {"actRADStudioCommandPrompt", "actOpenRegistry", "-", "actRootDirectory", "actBDSCommonDir", "actBDSUserDir",
        "actApplicationDataDir", "-", "actKeyboardDiagnostics"}},
      // Shown only where the plug-in is loaded as a package, never in the library.
      {"Tools", {"actRestartCorvane", "actShowLogFiles"}, false},
      {"", {"-", "actOptions", "actShortcuts", "-", "actCheckForUpdates", "-"}},
      {"Help",
       {"actDocumentation", "actReleaseNotes", "-", "actVisitWebsite", "actCommunity", "-", "actReportIssue",
        "actSearchFeatureRequests", "actEmailSupport"}},
      {"", {"-", "actAbout"}},
  };
  return rows;
}

}  // namespace

TCorvaneMainDataModule::TCorvaneMainDataModule()
    : GlobalActions(std::make_shared<ide::ActionList>()),
      SymbolActions(std::make_shared<ide::ActionList>()),
      MainActions(std::make_shared<ide::ActionList>()),
      AddInMainMenu(std::make_shared<ide::MenuItem>()),
      NavigateToPopupMenu(std::make_shared<ide::MenuItem>()) {
  GlobalActions->name = "GlobalActions";
  SymbolActions->name = "SymbolActions";
  MainActions->name = "MainActions";
  AddInMainMenu->name = "AddInMainMenu";
  NavigateToPopupMenu->name = "NavigateToPopupMenu";
  for (const TActionRow& row : kActions) {
    auto action = std::make_shared<ide::Action>();
    action->name = row.Name;
    action->caption = row.Caption;
    action->category = row.Category;
    // Hiding is all that sets a placeholder apart. The popup menu relies on this: it lists
    // actGoToMemberOverloads, which is found like other actions but stays hidden.
    action->visible = !row.Placeholder;
    // "Shift+Ctrl+H", for example, is turned into a key code here; rows without text skip the
    // parser.
    if (!row.ShortCut.empty()) action->shortcut = ambrel::TextToShortCut(row.ShortCut);
    if (row.SecondaryShortCut) action->secondary_shortcuts.push_back(row.SecondaryShortCut);
    // A reference to the member itself, so the comparison below tests whether the row went into
    // the symbol list.
    auto& list = row.List == "Global" ? GlobalActions : row.List == "Symbol" ? SymbolActions : MainActions;
    // Visibility is decided anew at each update and overrides the value set from the row; without
    // a ShowSymbolActions callback the symbol actions are hidden. The handler captures this, so
    // the module must outlive the updates of these actions.
    if (list == SymbolActions)
      action->on_update = [this](ide::Action& a) { a.visible = ShowSymbolActions && ShowSymbolActions(); };
    list->actions.push_back(std::move(action));
  }
  // One counter serves both menus, which keeps separator names unique: the main menu uses N1 to
  // N15, and the popup goes on with N16.
  int separators = 0;
  auto item_for = [&](std::string_view entry) {
    auto item = std::make_shared<ide::MenuItem>();
    if (entry == "-") {
      item->name = "N" + std::to_string(++separators);
      item->caption = "-";
    } else {
      // The item points to the shared action instead of copying it, so the main menu and the popup
      // refer to the same object for the same command.
      item->action = FindAction(entry);
      // Cuts off the leading "act": "actOptions" becomes "miOptions". An entry other than "-"
      // needs at least three characters, because substr throws when the start lies past the end.
      item->name = "mi" + std::string(entry.substr(3));
      // Without a matching action the item shows the entry's own name, which makes a mismatch
      // between the tables easy to spot in the menu.
      item->caption = item->action ? item->action->caption : std::string(entry);
    }
    return item;
  };
  for (const TMenuRow& row : menu_rows()) {
    // A row without a caption makes no submenu; its entries go straight into the top level, in
    // their place between the submenus around it.
    if (row.Caption.empty()) {
      for (std::string_view entry : row.Items) AddInMainMenu->Add(item_for(entry));
      continue;
    }
    auto submenu = std::make_shared<ide::MenuItem>();
    // The suffix is fixed: "Studio" gives "Studio1". Captions must therefore differ for the names
    // to differ.
    submenu->name = std::string(row.Caption) + "1";
    submenu->caption = row.Caption;
    submenu->visible = row.Visible;
    for (std::string_view entry : row.Items) submenu->Add(item_for(entry));
    AddInMainMenu->Add(std::move(submenu));
  }
  // The popup gets items of its own, so a name such as miGoToDefinition occurs in both menus.
  for (std::string_view entry : kNavigateToItems) NavigateToPopupMenu->Add(item_for(entry));
  bind_studio_actions(*this);
}

void OpenPath(const std::string& path) {
  int result = halvik::shell::ShellOpenWith(path, "", "");
  // Results above 32 count as success, which is the convention of the Windows ShellExecute
  // function. A result of 2, for instance, goes on to the message, where the number is also turned
  // into the system's error text.
  if (result > 32) return;
  std::string text = "Failed to open path '" + path + "'.\r\nError Code: " + std::to_string(result) +
                     "\r\nMessage: " + std::system_category().message(result);
  // The dialog needs a current host application; without one the function returns with no message
  // shown.
  if (auto* app = host::Application::current()) app->dialogs().show_message(text);
}

// Searches the global, symbol and main lists in that order, ignoring case. Null means that no list
// has the name, so callers must check the result.
std::shared_ptr<ide::Action> TCorvaneMainDataModule::FindAction(std::string_view name) const {
  // Iterates over the addresses of the members, which avoids copying the shared pointers.
  for (const auto* list : {&GlobalActions, &SymbolActions, &MainActions})
    for (const auto& action : (*list)->actions)
      if (ide::SameText(action->name, name)) return action;
  return nullptr;
}

// The action name cannot be derived by putting "act" before the command: "GoToBase" leads to
// actGoToBaseSymbols, and "RestartCorvaneServer" to actRestartCorvane. A new command therefore
// needs a row here.
const std::vector<TCommandAction>& CommandActions() {
  static const std::vector<TCommandAction> table = {
      {"GoToFile", "actGoToFile"},
      {"GoToProject", "actGoToProject"},
      {"GoToSymbolInWorkspace", "actGoToSymbolInWorkspace"},
      {"GoToLine", "actGoToLine"},
      {"GoToSymbolInEditor", "actGoToSymbolInEditor"},
      {"GoToDefinition", "actGoToDefinition"},
      {"GoToTypeDefinition", "actGoToTypeDefinition"},
      {"GoToBase", "actGoToBaseSymbols"},
      {"GoToDerived", "actGoToDerivedSymbols"},
      {"GoToImplementation", "actGoToImplementation"},
      {"PeekDefinition", "actPeekDefinition"},
      {"GoToContainingDeclaration", "actGoToContainingDeclaration"},
      {"NavigateTo", "actNavigateTo"},
      {"Options", "actOptions"},
      {"Shortcuts", "actShortcuts"},
      {"Issues", "actIssues"},
      {"RestartCorvaneServer", "actRestartCorvane"},
      {"CheckForUpdates", "actCheckForUpdates"},
      {"About", "actAbout"},
  };
  return table;
}

// Builds a new list on each call, so a caller can change its copy without affecting the defaults.
// The second field is a command name from CommandActions, not an action name.
std::vector<ambrel::TKeyBinding> DefaultKeyBindings() {
  // A function instead of a stored value, so whether an editor is active is asked when the context
  // is evaluated, not when the list is built. The first four bindings carry no context, and the
  // others use this one.
  ambrel::TKeyBindingContext editor = [] { return ambrel::IsEditorActive(); };
  // A key is given as text, as a parsed shortcut or as a number combined with a modifier flag, the
  // last in the same way as kAltGrave.
  return {
      {"Ctrl+P", "GoToFile"},
      {"Ctrl+Alt+P", "GoToProject"},
      {"Ctrl+T", "GoToSymbolInWorkspace"},
      {"Ctrl+G", "GoToSymbolInEditor"},
      {"Alt+G", "GoToLine", editor},
      {"Alt+Up", "GoToDefinition", editor},
      {"Alt+Down", "PeekDefinition", editor},
      {kAltGrave, "NavigateTo", editor},
      {ambrel::TextToShortCut("Alt+\\"), "GoToContainingDeclaration", editor},
      {static_cast<ide::TShortCut>(34 | ide::kAlt), "GoToDerived", editor},
      {static_cast<ide::TShortCut>(123 | ide::kCtrl), "GoToImplementation", editor},
  };
}

}  // namespace corvane
