/*
 * Pins down the actions, categories, shortcuts and menus that a newly built TCorvaneMainDataModule
 * holds. Actions are fetched by name with FindAction and checked against the lists they belong to,
 * while menus are compared by their captions in order. Visibility links the two: updating a list
 * can show or hide its actions, and menu items are read both in full and as shown. The expected
 * counts and orders are exact, so adding an action or a menu item means changing them here as
 * well.
 */
#include "features/main_data_module.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

TEST(MainDataModule, SymbolActionsShowOnlyWhileTheyApply) {
  TCorvaneMainDataModule module;
  ASSERT_EQ(module.SymbolActions->actions.size(), 7u);
  // Counts afresh on each call, so it reports the state left by the latest UpdateActions.
  auto visible = [&] {
    size_t count = 0;
    for (const auto& action : module.SymbolActions->actions) count += action->visible ? 1 : 0;
    return count;
  };
  EXPECT_EQ(visible(), 7u);  // as created, before the first update
  module.SymbolActions->UpdateActions();
  EXPECT_EQ(visible(), 0u);  // no function: hidden
  bool applies = true;
  // The function is asked again at each update. Capturing applies by reference lets the test
  // change the answer without assigning a new function.
  module.ShowSymbolActions = [&] { return applies; };
  module.SymbolActions->UpdateActions();
  EXPECT_EQ(visible(), 7u);
  // An update has to work in both directions, hiding actions that an earlier one had shown.
  applies = false;
  module.SymbolActions->UpdateActions();
  EXPECT_EQ(visible(), 0u);
  // The other lists have no update of their own.
  module.MainActions->UpdateActions();
  // Updating the main list leaves this action visible, and its own Update() reports false.
  EXPECT_TRUE(module.FindAction("actCheckForUpdates")->visible);
  EXPECT_FALSE(module.FindAction("actCheckForUpdates")->Update());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Collects the captions of the direct children only, in menu order and with separators as "-".
// Submenus are not entered; a caller passes the submenu itself, as is done for Tools.
std::vector<std::string> captions(const ide::MenuItem& menu, bool shown_only) {
  std::vector<std::string> out;
  for (const auto& item : menu.items())
    if (!shown_only || item->Shown()) out.push_back(item->caption);
  return out;
}

TEST(MainDataModule, PlaceholderActionsStandHiddenAmongTheIdesActions) {
  TCorvaneMainDataModule module;
  struct Case {
    std::string_view name;
    // A borrowed pointer, valid because the module outlives the table.
    const ide::ActionList* list;
    std::string_view caption;
    std::string_view shortcut;
  };
  const Case cases[] = {
      {"actCommandPalette", module.GlobalActions.get(), "Command Palette", ""},
      {"actGoToProcedure", module.GlobalActions.get(), "Go to Procedure", ""},
      {"actQuickOpen", module.MainActions.get(), "Quick Open", "Ctrl+P"},
      {"actViewHierarchy", module.MainActions.get(), "View Hierarchy", "Shift+Ctrl+H"},
      {"actGoToOverridingMembers", module.MainActions.get(), "Go to Overriding Members", ""},
      {"actRADSpy", module.MainActions.get(), "RAD Spy", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto action = module.FindAction(c.name);
    // Ends the test at a missing name, since the checks below dereference the action.
    ASSERT_TRUE(action);
    EXPECT_EQ(action->caption, c.caption);
    EXPECT_FALSE(action->visible);
    // A placeholder has a caption and perhaps a shortcut, but no handler to run, which is why it
    // has to stay hidden.
    EXPECT_FALSE(action->on_execute);
    // No shortcut is stored as 0. Otherwise the text goes through TextToShortCut, so the table can
    // say "Ctrl+P" rather than a number.
    EXPECT_EQ(action->shortcut, c.shortcut.empty() ? 0 : ambrel::TextToShortCut(c.shortcut));
    // Compares pointers, so the action found by name must be the very object in the expected list
    // and not a copy with the same name.
    EXPECT_NE(std::find(c.list->actions.begin(), c.list->actions.end(), action), c.list->actions.end());
  }
  size_t generate = 0;
  // Matches by name prefix, so a new main action whose name starts with actGenerate changes this
  // count.
  for (const auto& action : module.MainActions->actions) generate += action->name.starts_with("actGenerate") ? 1 : 0;
  EXPECT_EQ(generate, 6u);
  EXPECT_EQ(module.GlobalActions->actions.size(), 9u);
  EXPECT_EQ(module.MainActions->actions.size(), 22u + 47u);
}

TEST(MainDataModule, ActionsCarryTheirCategoriesAndNavigateToItsSecondShortcut) {
  TCorvaneMainDataModule module;
  // An empty category is expected for actNavigateTo and actIssues, so those rows check that none
  // was assigned.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"actGoToFile", "Go"},
      {"actGoToProject", "Go"},
      {"actGoToSymbolInWorkspace", "Go"},
      {"actGoToSymbolInEditor", "Go"},
      {"actGoToLine", "Go"},
      {"actGoToDefinition", "Go"},
      {"actGoToTypeDefinition", "Go"},
      {"actGoToBaseSymbols", "Go"},
      {"actGoToDerivedSymbols", "Go"},
      {"actGoToImplementation", "Go"},
      {"actGoToContainingDeclaration", "Go"},
      {"actPeekDefinition", "Go"},
      {"actNavigateTo", ""},
      {"actOptions", "General"},
      {"actShortcuts", "General"},
      {"actCheckForUpdates", "General"},
      {"actAbout", "General"},
      {"actDocumentation", "Help"},
      {"actReleaseNotes", "Help"},
      {"actVisitWebsite", "Help"},
      {"actCommunity", "Help"},
      {"actReportIssue", "Help"},
      {"actSearchFeatureRequests", "Help"},
      {"actEmailSupport", "Help"},
      {"actRestartCorvane", "Tools"},
      {"actShowLogFiles", "Tools"},
      {"actKeyboardDiagnostics", "Tools"},
      {"actRADStudioCommandPrompt", "Studio"},
      {"actOpenRegistry", "Studio"},
      {"actRootDirectory", "Studio"},
      {"actBDSCommonDir", "Studio"},
      {"actBDSUserDir", "Studio"},
      {"actApplicationDataDir", "Studio"},
      {"actIssues", ""},
  };
  for (auto [name, category] : cases) {
    auto action = module.FindAction(name);
    ASSERT_TRUE(action) << name;
    EXPECT_EQ(action->category, category) << name;
  }
  // Alt and the grave-accent key (virtual key 192) besides no first shortcut.
  auto navigate = module.FindAction("actNavigateTo");
  EXPECT_EQ(navigate->shortcut, 0);
  EXPECT_EQ(navigate->secondary_shortcuts, (std::vector<ide::TShortCut>{static_cast<ide::TShortCut>(192 | ide::kAlt)}));
  // The counterpart to the check above: an ordinary action gets no secondary shortcut.
  EXPECT_TRUE(module.FindAction("actGoToFile")->secondary_shortcuts.empty());
}

TEST(MainDataModule, TheMenuHidesItsEmptySubmenusAndThePackagesTools) {
  TCorvaneMainDataModule module;
  // The full menu has 21 entries and the shown one 12. Nine submenus drop out, among them Tools,
  // which is hidden although it has two items. The five separators all remain, as hiding a submenu
  // does not remove the separator beside it.
  EXPECT_EQ(captions(*module.AddInMainMenu, false),
            (std::vector<std::string>{"Go", "Edit", "Selection", "Code", "Generate", "Usages", "Refactor", "Organize",
                                      "-", "View", "Studio", "Tools", "-", "Options...", "Shortcuts...", "-",
                                      "Check for Updates...", "-", "Help", "-", "About Corvane"}));
  EXPECT_EQ(captions(*module.AddInMainMenu, true),
            (std::vector<std::string>{"Go", "-", "Studio", "-", "Options...", "Shortcuts...", "-",
                                      "Check for Updates...", "-", "Help", "-", "About Corvane"}));
  // The index counts hidden items and separators too: Go is 0, the first separator 8 and Tools 11.
  // The name check catches a shift caused by a new entry.
  const auto& tools = module.AddInMainMenu->items()[11];
  EXPECT_EQ(tools->name, "Tools1");
  EXPECT_EQ(captions(*tools, false), (std::vector<std::string>{"Restart Corvane Server", "Show Log Files"}));
  // The popup's member commands are there, bound to their hidden actions.
  EXPECT_EQ(captions(*module.NavigateToPopupMenu, true),
            (std::vector<std::string>{"Go to Definition", "Go to Type Definition", "-", "Go to Base Symbols",
                                      "Go to Derived Symbols", "Go to Implementations", "-", "-", "Peek Definition"}));
  // Nine of these twelve items are shown above; the other three are hidden but still present.
  EXPECT_EQ(module.NavigateToPopupMenu->items().size(), 12u);
}

}  // namespace
}  // namespace corvane
