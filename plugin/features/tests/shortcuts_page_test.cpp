/*
 * Drives the shortcuts options page without a real window: commands and default keys are
 * registered, an ini file supplies overrides, and the tests read back the page's nodes and the
 * saved section. The page finds its services and options through global setters, so the fixture
 * sets these before a page is loaded and clears them afterwards. Search input takes effect only
 * after a pause, which the tests produce with a manual clock and one pass of the main loop. The
 * last test covers the conversion between shortcuts and text.
 */
#include "features/shortcuts_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "features/tests/temp_folder.h"
#include "host/clock.h"
#include "ide/fake_ide.h"

namespace corvane {
namespace {

using ide::kAlt;
using ide::kCtrl;
using ide::kShift;
using testing::TempFolder;

// Member order matters: the loop is built on the clock, the settings path on the folder, and the
// key bindings on the command service.
struct ShortcutsPage : ::testing::Test {
  ide::FakeIde fake;
  host::ManualClock clock;
  host::MainLoop loop{clock};
  TempFolder dir;
  std::string settings = dir.file("Settings.ini");
  std::shared_ptr<ambrel::ICommandService> commands = ambrel::CreateCommandService();
  std::shared_ptr<ambrel::IKeyBindingService> keys = ambrel::CreateKeyBindingService(commands);
  std::shared_ptr<TCorvaneOptions> options;
  // Holds the registrations for as long as the test runs.
  std::vector<ambrel::Disposable> registered;
  int keyEvents = 0;

  // The ids are registered in an order that is not alphabetical, so a test can tell the page's
  // sorted list from the command service's own order. ShowHistory gets no default key.
  void SetUp() override {
    for (const char* id : {"ShowHistory", "GoToSymbol", "GoToFile", "GoToDefinition", "GoToLine"})
      registered.push_back(commands->RegisterCommand(id, [] {}));
    keys->AddDefaultKeyBindings({ambrel::TKeyBinding(kCtrl | 'P', "GoToFile"),
                                 ambrel::TKeyBinding(kAlt | 'G', "GoToSymbol"),
                                 ambrel::TKeyBinding(TShortCut(0x7B), "GoToDefinition"),
                                 ambrel::TKeyBinding(kCtrl | 'G', "GoToLine")});
    SetShortcutsPageServices(keys, commands);
  }
  // The globals would otherwise keep the services and the options, whose change handler refers to
  // this fixture, beyond the test.
  void TearDown() override {
    SetShortcutsPageServices(nullptr, nullptr);
    SetPageOptions(nullptr);
    keys->Dispose();
  }
  // Writes the ini text first because the options are constructed from that file. With no text the
  // file is not created, which lets a test check that nothing was saved.
  std::unique_ptr<TfrmShortcutsOptions> open(const std::string& ini = "") {
    if (!ini.empty()) TempFolder::write(settings, ini);
    options = std::make_shared<TCorvaneOptions>(settings);
    options->OnKeyBindingsChanged = [this](TCorvaneOptions&) { ++keyEvents; };
    SetPageOptions(options);
    auto page = std::make_unique<TfrmShortcutsOptions>(loop);
    page->Load();
    return page;
  }
  std::string keyBindingsSection() {
    std::string text = TempFolder::read(settings);
    size_t at = text.find("[KeyBindings]\n");
    if (at == std::string::npos) return "<none>";
    size_t end = text.find("\n\n", at);
    // The header and its line break take 14 characters. The section ends at a blank line; end + 1
    // keeps the last entry's own line break. For "[KeyBindings]\nA=1\n\n", end is 17 and the
    // length 17 + 1 - 14 = 4, giving "A=1\n".
    return text.substr(at + 14, end == std::string::npos ? std::string::npos : end + 1 - at - 14);
  }
  // Sets the text and lets the full 300 ms pause pass, so the filter has been applied on return.
  void type(TfrmShortcutsOptions& page, std::u16string text) {
    page.SearchEdit.SetText(std::move(text));
    clock.advance(host::Millis(300));
    loop.process_idle();
  }
  static std::vector<std::string> visible(const TfrmShortcutsOptions& page) {
    std::vector<std::string> ids;
    for (int i = 0; i < static_cast<int>(page.Nodes().size()); ++i)
      if (page.IsVisible(i)) ids.push_back(page.Nodes()[static_cast<size_t>(i)].CommandId);
    return ids;
  }
};

TEST_F(ShortcutsPage, LoadListsCommandsSortedWithDefaultsAndOverrides) {
  // The override names its command in lower case and its modifiers in another order; the page
  // still matches it and shows the text in its normal form. An empty value takes the default key
  // away.
  auto page = open("[KeyBindings]\ngotofile=Ctrl+Shift+O\nGoToLine=\n");
  std::vector<std::tuple<std::string, std::string, std::string, bool>> rows;
  for (const TNodeData& n : page->Nodes()) rows.emplace_back(n.Caption, n.Shortcut, n.OriginalShortcut, n.Modified);
  EXPECT_EQ(rows, (decltype(rows){{"GoToDefinition", "F12", "F12", false},
                                  {"GoToFile", "Shift+Ctrl+O", "Ctrl+P", true},
                                  {"GoToLine", "", "Ctrl+G", true},
                                  {"GoToSymbol", "Alt+G", "Alt+G", false},
                                  {"ShowHistory", "", "", false}}));
  EXPECT_EQ(page->Selected(), 0);
}

TEST_F(ShortcutsPage, ConfirmingWithoutChangesWritesNothing) {
  auto page = std::shared_ptr<TfrmShortcutsOptions>(open());
  // The lambda refers to the local page, so the registration is disposed before the test returns.
  ambrel::Disposable d = ambrel::RegisterAddInOptions("Corvane - Vantry.Shortcuts", [&] { return page; });
  ASSERT_TRUE(fake.OpenOptionsPage("Corvane - Vantry.Shortcuts"));
  ASSERT_TRUE(fake.CloseOptionsPage(true));
  EXPECT_FALSE(std::filesystem::exists(settings));
  EXPECT_EQ(keyEvents, 0);
  d->Dispose();
}

TEST_F(ShortcutsPage, SettingTheDefaultBackRemovesTheLine) {
  auto page = open("[KeyBindings]\nGoToFile=Ctrl+O\n");
  page->Select(page->FindNode("GoToFile"));
  ASSERT_TRUE(page->ChangeShortcut());
  EXPECT_FALSE(page->ChangeShortcut());  // already editing
  page->AcceptEdit(kCtrl | 'P');
  // Node 1 is GoToFile, second in the sorted list.
  EXPECT_FALSE(page->Nodes()[1].Modified);
  EXPECT_EQ(page->Nodes()[1].Shortcut, "Ctrl+P");
  page->Save();
  EXPECT_EQ(keyEvents, 1);
  // With its only override gone, the whole section disappears from the file.
  EXPECT_EQ(keyBindingsSection(), "<none>");
  EXPECT_EQ(options->KeyBindings().GetCount(), 0);
}

TEST_F(ShortcutsPage, RemovingWritesAnEmptyShortcutAndOverridesKeepListOrder) {
  auto page = open();
  page->Select(page->FindNode("GoToLine"));
  page->RemoveShortcut();
  EXPECT_TRUE(page->Nodes()[static_cast<size_t>(page->Selected())].Modified);  // it had a default
  page->Select(page->FindNode("ShowHistory"));
  page->RemoveShortcut();
  // Not marked as modified, yet the removal is still saved below as an empty line.
  EXPECT_FALSE(page->Nodes()[static_cast<size_t>(page->Selected())].Modified);  // it had none
  page->Select(page->FindNode("GoToSymbol"));
  page->ChangeShortcut();
  page->AcceptEdit(kCtrl | kShift | 'Y');
  page->Save();
  // The command service's order: ShowHistory, GoToSymbol, ..., GoToLine.
  EXPECT_EQ(keyBindingsSection(), "ShowHistory=\nGoToSymbol=Shift+Ctrl+Y\nGoToLine=\n");
  TCorvaneOptions reread(settings);
  ASSERT_EQ(reread.KeyBindings().GetCount(), 3);
  EXPECT_EQ(reread.KeyBindings().GetItems(1).Key(), kCtrl | kShift | 'Y');
}

// A reset deletes the override's line instead of writing the default into it. Retired is not a
// registered command and has no node, but its line must outlast a save.
TEST_F(ShortcutsPage, ResetDropsTheOverrideAndUnknownCommandsSurvive) {
  auto page = open("[KeyBindings]\nGoToFile=Ctrl+O\nRetired=Ctrl+R\n");
  page->Select(page->FindNode("GoToFile"));
  page->ResetShortcut();
  EXPECT_EQ(page->Nodes()[static_cast<size_t>(page->Selected())].Shortcut, "Ctrl+P");
  page->Save();
  EXPECT_EQ(keyBindingsSection(), "Retired=Ctrl+R\n");
}

// Words may match anywhere in the caption, in any case: "go def" leaves out GoToFile, which has
// "go" but not "def". "Alt+G" is found in the shortcut, so GoToLine with Ctrl+G stays hidden.
TEST_F(ShortcutsPage, FilterMatchesEveryWordOrTheShortcut) {
  auto page = open();
  struct Case {
    std::u16string filter;
    std::vector<std::string> visible;
  } cases[] = {
      {u"go def", {"GoToDefinition"}},
      {u"Alt+G", {"GoToSymbol"}},
      {u"goto", {"GoToDefinition", "GoToFile", "GoToLine", "GoToSymbol"}},
      {u"history", {"ShowHistory"}},
      {u"zzz", {}},
      {u"", {"GoToDefinition", "GoToFile", "GoToLine", "GoToSymbol", "ShowHistory"}},
  };
  for (const Case& c : cases) {
    type(*page, c.filter);
    EXPECT_EQ(visible(*page), c.visible);
    // A filter with matches moves the selection to the first visible node; the cases with no match
    // or no filter leave the selection unchecked.
    if (!c.visible.empty() && !c.filter.empty()) {
      EXPECT_EQ(page->Nodes()[static_cast<size_t>(page->Selected())].CommandId, c.visible[0]);
    }
  }
}

TEST_F(ShortcutsPage, SearchWaitsForAPauseAndTakesNavigationKeys) {
  auto page = open();
  page->SearchEdit.SetText(u"line");
  // One millisecond short of the pause: all five nodes are still visible.
  clock.advance(host::Millis(299));
  loop.process_idle();
  EXPECT_EQ(page->VisibleCount(), 5);
  clock.advance(host::Millis(1));
  loop.process_idle();
  EXPECT_EQ(visible(*page), (std::vector<std::string>{"GoToLine"}));

  EXPECT_TRUE(page->SearchEdit.KeyDown(27));  // Esc clears the box
  EXPECT_EQ(page->SearchEdit.Text(), u"");
  // The box is already empty; this call lets the pause pass before the full list is expected.
  type(*page, u"");
  EXPECT_EQ(page->VisibleCount(), 5);
  page->Select(0);
  // Down, Down, Up takes the selection from 0 to 1, 2 and back to 1.
  EXPECT_TRUE(page->SearchEdit.KeyDown(40));
  EXPECT_TRUE(page->SearchEdit.KeyDown(40));
  EXPECT_TRUE(page->SearchEdit.KeyDown(38));
  EXPECT_EQ(page->Selected(), 1);
  EXPECT_TRUE(page->SearchEdit.KeyDown(13));  // Enter edits the selected node
  EXPECT_TRUE(page->Editing());
  EXPECT_FALSE(page->SearchEdit.KeyDown(9));  // Tab passes through
  // The keys the page handled were not passed on to the box; Tab is the only one it received.
  EXPECT_TRUE(page->SearchEdit.ReceivedKeys() == std::vector<uint16_t>{9});
}

TEST(VclShortCutText, RoundTrips) {
  struct Case {
    TShortCut key;
    const char* text;
  } cases[] = {
      {TShortCut(kCtrl | 'P'), "Ctrl+P"},
      {TShortCut(kShift | kCtrl | kAlt | 'X'), "Shift+Ctrl+Alt+X"},
      {TShortCut(0x7B), "F12"},
      {0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VclShortCutToText(c.key), c.text);
    EXPECT_EQ(VclTextToShortCut(c.text), c.key);
  }
  // Unreadable text gives 0, the same value as no shortcut.
  EXPECT_EQ(VclTextToShortCut("Nonsense"), 0);
}

}  // namespace
}  // namespace corvane
