/*
 * Covers loading and saving of the options file, the change events, and the options page that
 * edits them. Constructing TCorvaneOptions reads the file; setters change only the values in
 * memory and raise events; Save, or confirming the page, writes to disk. Each test works in a
 * temporary folder of its own and checks the raw text or a second object built on the same path.
 */
#include "features/options.h"

#include <gtest/gtest.h>

#include "features/tests/temp_folder.h"
#include "ide/fake_ide.h"

namespace corvane {
namespace {

using testing::TempFolder;

TEST(CorvaneOptions, MissingFileGivesDefaults) {
  TempFolder dir;
  TCorvaneOptions options(dir.file("Settings.ini"));
  EXPECT_TRUE(options.EditorContextMenu());
  EXPECT_TRUE(options.Update().AutoCheck);
  EXPECT_TRUE(options.Update().AutoDownload);
  EXPECT_EQ(options.KeyBindings().GetCount(), 0);
}

TEST(CorvaneOptions, LoadsKeyBindingsSkippingNamelessLines) {
  TempFolder dir;
  std::string path = dir.file("Settings.ini");
  // Four binding lines give three bindings. The one without a name is dropped, while an empty or
  // unreadable shortcut keeps its command with key 0.
  TempFolder::write(path,
                    "[Editor]\nEditorContextMenu=0\n[KeyBindings]\nGoToFile=\n=x\nGoToSymbol=Alt+G\nPeek=Bogus+Q\n"
                    "[Update]\nAutoCheck=0\nAutoDownload=maybe\n");
  TCorvaneOptions options(path);
  EXPECT_FALSE(options.EditorContextMenu());
  EXPECT_FALSE(options.Update().AutoCheck);
  EXPECT_TRUE(options.Update().AutoDownload);  // unparsable reads as the default
  const auto& kb = options.KeyBindings();
  ASSERT_EQ(kb.GetCount(), 3);
  EXPECT_EQ(kb.GetItems(0).Command(), "GoToFile");
  EXPECT_EQ(kb.GetItems(0).Key(), 0);
  EXPECT_EQ(kb.GetItems(1).Command(), "GoToSymbol");
  // A shortcut is the key code combined with its modifier bits.
  EXPECT_EQ(kb.GetItems(1).Key(), ide::kAlt | 'G');
  EXPECT_EQ(kb.GetItems(2).Key(), 0);  // an unparsable shortcut is none
}

TEST(CorvaneOptions, SaveKeepsUnknownSectionsAndWritesBooleansAsDigits) {
  TempFolder dir;
  std::string path = dir.file("sub/folder/Settings.ini");
  std::filesystem::create_directories(dir.file("sub/folder"));
  TempFolder::write(path, "[Tool]\nx=y\n[KeyBindings]\nOld=Ctrl+O\n");
  TCorvaneOptions options(path);
  options.SetUpdateOptions({.AutoCheck = false, .AutoDownload = true});
  // The nameless binding is not written, and a key of 0 is saved as an empty value, so the command
  // itself survives.
  options.SetKeyBindings({{"GoToFile", 0}, {"GoToLine", TShortCut(ide::kCtrl | 'G')}, {"", ide::kCtrl | 'Q'}});
  options.Save();
  // Tool is unknown to the options and is kept. The old KeyBindings section is replaced as a
  // whole, so Old does not appear again. The untouched editor option is written with its default.
  EXPECT_EQ(TempFolder::read(path),
            "[Tool]\nx=y\n\n[Editor]\nEditorContextMenu=1\n\n[KeyBindings]\nGoToFile=\nGoToLine=Ctrl+G\n\n"
            "[Update]\nAutoCheck=0\nAutoDownload=1\n");
}

TEST(CorvaneOptions, SaveCreatesMissingFolders) {
  TempFolder dir;
  // Neither a nor b exists yet, so Save has to create both levels before writing.
  std::string path = dir.file("a/b/Settings.ini");
  TCorvaneOptions options(path);
  options.Save();
  TCorvaneOptions again(path);
  EXPECT_TRUE(again.EditorContextMenu());
  EXPECT_NE(TempFolder::read(path).find("EditorContextMenu=1"), std::string::npos);
}

TEST(CorvaneOptions, SaveFailureRaises) {
  TempFolder dir;
  std::string blocker = dir.file("file");
  TempFolder::write(blocker, "");
  TCorvaneOptions options(blocker + "/Settings.ini");  // the folder is a file
  // Construction accepts the unusable path; the error comes only when saving.
  EXPECT_THROW(options.Save(), halvik::EFCreateError);
}

TEST(CorvaneOptions, EventsOnlyOnChangeExceptKeyBindings) {
  TempFolder dir;
  TCorvaneOptions options(dir.file("Settings.ini"));
  std::vector<std::string> events;
  // Comparing addresses proves that the handler receives the object that changed.
  options.OnEditorOptionsChanged = [&](TCorvaneOptions& s) { events.push_back(&s == &options ? "editor" : "?"); };
  options.OnUpdateOptionsChanged = [&](TCorvaneOptions&) { events.push_back("update"); };
  options.OnKeyBindingsChanged = [&](TCorvaneOptions&) { events.push_back("keys"); };
  // This call and the next set the values already in force, so neither raises an event.
  options.SetEditorContextMenu(true);
  options.SetUpdateOptions({});
  options.SetEditorContextMenu(false);
  options.SetUpdateOptions({.AutoCheck = true, .AutoDownload = false});
  // Key bindings are not compared with the old ones, so setting the same empty list twice raises
  // two events.
  options.SetKeyBindings({});
  options.SetKeyBindings({});
  EXPECT_EQ(events, (std::vector<std::string>{"editor", "update", "keys", "keys"}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("Settings.ini")));  // setters do not save
}

TEST(EditorOptionsFrame, ConfirmingWritesTheFileRaisingOnlyOnChange) {
  TempFolder dir;
  std::string path = dir.file("Settings.ini");
  auto options = std::make_shared<TCorvaneOptions>(path);
  int events = 0;
  options->OnEditorOptionsChanged = [&](TCorvaneOptions&) { ++events; };
  // The frame takes its options from here, so this must come before the page is opened. It is
  // reset to null at the end so that later tests do not inherit these options.
  SetPageOptions(options);
  ide::FakeIde fake;
  std::shared_ptr<TEditorOptionsFrame> frame;
  // The factory also stores the frame it creates, which gives the test access to its checkbox.
  ambrel::Disposable d =
      ambrel::RegisterAddInOptions("Corvane - Vantry.Editor", [&] { return frame = std::make_shared<TEditorOptionsFrame>(); });

  ASSERT_TRUE(fake.OpenOptionsPage("Corvane - Vantry.Editor"));
  EXPECT_TRUE(frame->chkEditorContextMenu);
  frame->chkEditorContextMenu = false;
  ASSERT_TRUE(fake.CloseOptionsPage(true));
  EXPECT_EQ(events, 1);
  EXPECT_NE(TempFolder::read(path).find("EditorContextMenu=0"), std::string::npos);

  // With the file removed, confirming an unchanged page shows that the file is written even when
  // no event is raised.
  std::filesystem::remove(path);
  ASSERT_TRUE(fake.OpenOptionsPage("Corvane - Vantry.Editor"));
  EXPECT_FALSE(frame->chkEditorContextMenu);
  ASSERT_TRUE(fake.CloseOptionsPage(true));
  EXPECT_EQ(events, 1);
  EXPECT_NE(TempFolder::read(path).find("EditorContextMenu=0"), std::string::npos);

  ASSERT_TRUE(fake.OpenOptionsPage("Corvane - Vantry.Editor"));
  frame->chkEditorContextMenu = true;
  ASSERT_TRUE(fake.CloseOptionsPage(false));  // cancelled: nothing changes
  EXPECT_EQ(events, 1);
  EXPECT_FALSE(options->EditorContextMenu());
  d->Dispose();
  SetPageOptions(nullptr);
}

}  // namespace
}  // namespace corvane
