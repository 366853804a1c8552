/*
 * Checks the file search from the typed query to the opened file: splitting a position off the
 * query, gathering and ordering rows from open files, forms, projects and library folders, and the
 * IDE actions that opening a row causes. The search tests use real files in a temporary folder, a
 * registry loaded from text and a fake IDE that knows the projects. IDE and registry settings are
 * in place before Enter, and queries follow it; the line position always reflects the latest
 * query. The registry and the history items outlive a fixture, so they are reset after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/history.h"
#include "foundation/threading.h"
#include "host/registry.h"
#include "ide/fake_ide.h"
#include "quickopen/go_to_file.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// The line is kept as typed while the column becomes zero-based: ":120:5" gives {120, 4}, and a
// missing column gives 0. Text after the colon that is not a number is dropped without giving a
// position. A drive colon is kept when a backslash follows it, so "C:\dir\a.pas:10" splits at the
// last colon, whereas "c:rel.pas" is cut down to "c".
TEST(ParseFileQuery, SplitsThePositionOffAndKeepsADriveColon) {
  struct Case {
    const char* query;
    const char* file;
    int line, character;  // line 0: no position
  } cases[] = {
      {"Unit1.pas", "Unit1.pas", 0, 0},         {"Unit1.pas:120", "Unit1.pas", 120, 0},
      {"Unit1.pas:120:5", "Unit1.pas", 120, 4}, {"Unit1.pas:120,5", "Unit1.pas", 120, 4},
      {"Unit1.pas:x", "Unit1.pas", 0, 0},       {"C:\\dir\\a.pas:10", "C:\\dir\\a.pas", 10, 0},
      {"C:\\dir\\a.pas", "C:\\dir\\a.pas", 0, 0}, {"\\\\srv\\a.pas:3:2", "\\\\srv\\a.pas", 3, 1},
      {"c:rel.pas", "c", 0, 0},                 {":7", "", 7, 0},
  };
  for (const Case& c : cases) {
    TFileQuery parsed = ParseFileQuery(c.query);
    EXPECT_EQ(parsed.File, c.file) << c.query;
    ASSERT_EQ(parsed.Position.has_value(), c.line != 0) << c.query;
    if (parsed.Position) {
      EXPECT_EQ(*parsed.Position, (halvik::lsp::TPosition{c.line, c.character})) << c.query;
    }
  }
}

// A project folder with sources, a source folder of the project, a library
// folder, and an IDE with two open files (one with a form) and two projects.
class GoToFileTest : public ::testing::Test {
protected:
  // The process id keeps test processes running at the same time out of each other's folder. The
  // folder is removed first because a run that was killed may have left one behind.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane-gotofile-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // Writing a file does not create its folder, so the folders have to come first.
    for (const char* dir : {"app", "app/src", "lib", "other"}) fs::create_directories(root_ / dir);
    // Notes.txt has an extension the search must leave out, and Unit1.pas exists in both app and
    // lib, so equal names in different folders can be told apart. The tests look at names and
    // folders, so one text serves for all files.
    for (const char* file : {"app/Main.pas", "app/Unit1.pas", "app/Unit1.dfm", "app/Notes.txt", "app/Defs.inc",
                             "app/src/Extra.pas", "lib/LibUnit.pas", "lib/Unit1.pas", "other/Tool.pas"})
      std::ofstream(root_ / file) << "unit x;";
    const std::string reg = "Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32]\n"
                            "\"Search Path\"=\"" + escaped(path("lib")) + "\"\n";
    // An empty result means the text was loaded; otherwise it holds a value and the test stops
    // here.
    ASSERT_EQ(host::load_registry(reg), std::nullopt);

    ide_.OpenFile(path("app/Main.pas"), "unit Main;");
    ide_.OpenFile(path("app/Unit1.pas"), "unit Unit1;");
    ide_.set_form_name(path("app/Unit1.pas"), "Form1");
    ide::FakeIde::ProjectSetup app;
    app.file = path("app/App.dproj");
    // Unit1.pas is open and also a module of the project, which gives the listing a duplicate to
    // drop. Unit1.dfm is a module that must not get a row of its own.
    app.modules = {{path("app/Unit1.pas"), 0, "Form1"}, {path("app/Defs.inc"), 3, ""},
                   {path("app/Unit1.dfm"), 7, ""}};
    // Relative to the project's folder, so it stands for app/src. Extra.pas is not a module and is
    // found through this folder.
    app.src_dir = "src";
    ide::FakeIde::ProjectSetup other;
    other.file = path("other/Other.dproj");
    other.modules = {{path("other/Tool.pas"), 3, ""}};
    ide_.set_project_group(path("group.groupproj"), {app, other}, app.file);
    // Comes after the files are opened, so that Main.pas is the current one: it gets the "*", and
    // its folder is the one "./" lists.
    ide_.SetCurrent(path("app/Main.pas"));
  }
  // Without this the next test would start with this one's library path and history items.
  void TearDown() override {
    host::clear_registry();
    ReleaseHistoryItems();
    fs::remove_all(root_);
  }

  // Registry text needs each backslash inside a quoted value doubled: C:\lib becomes C:\\lib.
  // Paths with forward slashes pass through unchanged.
  static std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
  }
  std::string path(const char* relative) const { return (root_ / relative).string(); }

  // "name|location", with "*" before the current item.
  Rows rows(const std::string& query, TCancellationToken token = TCancellationToken::None()) {
    Rows result;
    for (auto& item : handler_.GetResultsAsync(query, false, token)->GetResult())
      result.push_back((item->GetIsCurrent() ? "*" : "") + item->GetName() + "|" + item->GetLocation());
    return result;
  }

  fs::path root_;
  ide::FakeIde ide_;
  TGoToFileHandler handler_;
};

// Form1 follows directly after its open unit, and the project files that are not open come last.
// Unit1.pas and Defs.inc, modules lying in the active project's own folder, have an empty
// location; Main.pas lies in the same folder but is no module, so its folder is shown. Library
// files do not appear without a pattern.
TEST_F(GoToFileTest, EmptyQueryListsOpenFilesFormsThenProjectFilesOnce) {
  handler_.Enter();
  const std::string app = path("app"), other = path("other");
  EXPECT_EQ(rows(""), (Rows{
                          "*Main.pas|" + app,
                          "Unit1.pas|",
                          "Form1|Unit1.pas",
                          "Defs.inc|",
                          "Extra.pas|" + path("app/src"),
                          "Tool.pas|" + other,
                      }));
}

// A form row is matched by the form's name and not by its unit: "unit1" gives exactly two rows,
// although Form1's location reads Unit1.pas. Notes.txt is not found even though it lies in the
// project's folder.
TEST_F(GoToFileTest, PatternFindsFormsByNameAndLibraryFilesLast) {
  handler_.Enter();
  Rows form = rows("form1");
  ASSERT_FALSE(form.empty());
  EXPECT_EQ(form[0], "Form1|Unit1.pas");
  // The open Unit1.pas hides the library's file of the same folder-less name
  // only when it is the same file: the library's own copy is listed last.
  Rows unit = rows("unit1");
  ASSERT_EQ(unit.size(), 2u);
  EXPECT_EQ(unit[0], "Unit1.pas|");
  EXPECT_EQ(unit[1], "Unit1.pas|" + path("lib"));
  EXPECT_EQ(rows("libunit"), (Rows{"LibUnit.pas|" + path("lib")}));
  EXPECT_EQ(rows("notes"), Rows{});
}

// Search path, browsing path and the project's source folder each contribute one file, so every
// case points at one source of folders. $(BDSLIB)/$(Platform)/release has to become
// bds/lib/Win32/release. The empty entry in ";;" and the unknown $(NOSUCH) must not disturb the
// entries around them.
TEST_F(GoToFileTest, LibraryFoldersComeFromTheRunningIdesKeyWithItsRootMacrosExpanded) {
  for (const char* dir : {"bds/lib/Win32/release", "bds/source/rtl", "bds/extra"}) fs::create_directories(root_ / dir);
  for (const char* file : {"bds/lib/Win32/release/SysInit.pas", "bds/source/rtl/System.Classes.pas",
                           "bds/extra/Helpers.pas"})
    std::ofstream(root_ / file) << "unit x;";
  // The default key holds another library that must not be read.
  const std::string reg = "Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Library\\Win32]\n"
                          "\"Search Path\"=\"" + escaped(path("lib")) + "\"\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Embarcadero\\Alt\\23.0\\Library\\Win32]\n"
                          "\"Search Path\"=\"$(BDSLIB)/$(Platform)/release;;$(NOSUCH)\"\n"
                          "\"Browsing Path\"=\"$(BDS)/source/rtl\"\n";
  ASSERT_EQ(host::load_registry(reg), std::nullopt);
  // Given without the hive name; the library's key is looked up below it. The "libunit" case stays
  // empty because LibUnit.pas is reachable through the default key alone.
  ide_.set_base_registry_key("\\Software\\Embarcadero\\Alt\\23.0");
  // The root ends in a slash and the macros are followed by another, yet the expected locations
  // contain single slashes.
  ide_.set_folders(path("bds") + "/", "", "", {});
  ide::FakeIde::ProjectSetup app;
  app.file = path("app/App.dproj");
  app.src_dir = "$(BDS)/extra";
  // Replaces the project group from SetUp, so app/src is no longer searched in this test.
  ide_.set_project_group(path("group.groupproj"), {app}, app.file);
  handler_.Enter();
  struct Case {
    const char* query;
    Rows rows;
  };
  const Case cases[] = {
      {"sysinit", {"SysInit.pas|" + path("bds/lib/Win32/release")}},
      {"classes", {"System.Classes.pas|" + path("bds/source/rtl")}},
      {"helpers", {"Helpers.pas|" + path("bds/extra")}},
      {"libunit", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(c.query), c.rows) << c.query;
}

// The rows are ignored here; the searches run for the position they leave behind. A query without
// a position clears the old one.
TEST_F(GoToFileTest, LinePositionComesFromTheLastQuery) {
  handler_.Enter();
  rows("Unit1.pas:120:5");
  ASSERT_TRUE(handler_.GetLinePosition().has_value());
  EXPECT_EQ(*handler_.GetLinePosition(), (halvik::lsp::TPosition{120, 4}));
  rows("Unit1.pas");
  EXPECT_FALSE(handler_.GetLinePosition().has_value());
  // Stores a position again, so that the check after Enter shows Enter clearing it. Without this
  // line there would be nothing left to clear.
  rows("Unit1.pas:120");
  handler_.Enter();
  EXPECT_FALSE(handler_.GetLinePosition().has_value());
}

// Lists the folder of the current file sorted by name, without the file in its subfolder and
// without Unit1.dfm and Notes.txt. Either slash starts this mode, and the rest of the query
// filters by name.
TEST_F(GoToFileTest, DotSlashListsTheCurrentFolderBySourceMasks) {
  handler_.Enter();
  EXPECT_EQ(rows("./"), (Rows{"Defs.inc|", "*Main.pas|", "Unit1.pas|"}));
  EXPECT_EQ(rows(".\\uni"), (Rows{"Unit1.pas|"}));
}

// The position is split off before the path is looked up on disk, so a full path followed by ":4"
// still names the existing file.
TEST_F(GoToFileTest, AnExistingFullPathIsTheOneResult) {
  handler_.Enter();
  EXPECT_EQ(rows(path("other/Tool.pas")), (Rows{"Tool.pas|" + path("other")}));
  EXPECT_EQ(rows(path("other/Tool.pas") + ":4"), (Rows{"Tool.pas|" + path("other")}));
  EXPECT_EQ(*handler_.GetLinePosition(), (halvik::lsp::TPosition{4, 0}));
  // A missing file is searched as a pattern.
  EXPECT_EQ(rows(path("other/Missing.pas")), Rows{});
}

TEST_F(GoToFileTest, CancelledSearchStopsWithOperationCanceled) {
  handler_.Enter();
  // The token is cancelled before the search starts, so the outcome does not depend on how fast
  // the search runs.
  auto task = handler_.GetResultsAsync("unit", false, TCancellationToken::Canceled());
  // The search raises EOperationCanceled at its first check; the task ends cancelled.
  ASSERT_TRUE(task->WaitForCompletion(std::chrono::milliseconds::max()));
  // Waiting succeeds for a cancelled task as well; the cancellation shows in this flag and as an
  // exception from GetResult.
  EXPECT_TRUE(task->GetIsCanceled());
  EXPECT_THROW(task->GetResult(), std::exception);
  // The same handler still answers the next query after a cancelled one.
  EXPECT_EQ(rows("tool"), (Rows{"Tool.pas|" + path("other")}));
}


// Each kind of file row opens in its own way: the form shows the designer,
// a module with a form its source, a project source the project's source.
TEST(FileRows, EachKindOpensItsOwnWay) {
  struct Case {
    const char* name;
    const char* current;  // the current file before opening
    bool designer_showing;
    // A function and not a finished item, so the row is created after the case's own IDE has been
    // set up.
    std::function<std::shared_ptr<INavigableItem>()> row;
    Rows effects;
  } cases[] = {
      {"form row", "/p/Util.pas", false, [] { return std::make_shared<TFormItem>("/p/Main.pas", "Form1", "Main.pas"); },
       {"form show /p/Main.pas"}},
      {"form row that cannot open", "/p/Util.pas", false,
       [] { return std::make_shared<TFormItem>("/p/Gone.pas", "Form9", "Gone.pas"); },
       {"editor cannot-open /p/Gone.pas"}},
      {"module row, its source current", "/p/Main.pas", false,
       [] { return std::make_shared<TModuleWithFormItem>("/p/Main.pas", "Form1", ""); }, {"focus /p/Main.pas"}},
      {"module row, its form current", "/p/Main.pas", true,
       [] { return std::make_shared<TModuleWithFormItem>("/p/Main.pas", "Form1", ""); }, {"module show /p/Main.pas"}},
      {"module row, another current", "/p/Util.pas", false,
       [] { return std::make_shared<TModuleWithFormItem>("/p/Main.pas", "Form1", ""); }, {"module show /p/Main.pas"}},
      {"module row, not open", "/p/Util.pas", false,
       [] { return std::make_shared<TModuleWithFormItem>("/p/Dialog.pas", "Dialog1", ""); },
       {"editor open /p/Dialog.pas", "editor show /p/Dialog.pas", "module show /p/Dialog.pas"}},
      {"project source row", "/p/Util.pas", false, [] { return std::make_shared<TProjectSourceItem>("/p/App.dpr", ""); },
       {"editor open /p/App.dpr", "editor show /p/App.dpr"}},
  };
  // For a module row the current file and the designer decide: source current and form hidden
  // means focus, form showing or another file current means showing the module, and a file not yet
  // open is first opened and shown. Gone.pas is absent from the scenario, so its form row ends in
  // "cannot-open".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // Each case gets a new IDE, because opening a row changes which files are open and current.
    auto ide = ide::FakeIde::FromScenario(
        R"({"files": [{"name": "/p/Main.pas", "text": "unit Main;", "open": true},
            {"name": "/p/Util.pas", "text": "unit Util;", "open": true},
            {"name": "/p/Dialog.pas", "text": "unit Dialog;"}, {"name": "/p/App.dpr", "text": "program App;"}],
            "designers": [{"file": "/p/Main.pas", "components": [{"name": "Form1", "class": "TForm1"}]}],
            "projectGroup": {"file": "/p/All.groupproj", "active": "/p/App.dproj",
              "projects": [{"file": "/p/App.dproj", "mainSource": "/p/App.dpr"}]}})",
        &error);
    ASSERT_NE(ide, nullptr) << error;
    ASSERT_TRUE(ide->SetCurrent(c.current));
    ide->ShowDesigner("/p/Main.pas", c.designer_showing);
    ide->clear_effects();
    std::shared_ptr<INavigableItem> row = c.row();
    // Holds for Gone.pas too: CanOpen does not promise that opening will succeed.
    ASSERT_TRUE(row->CanOpen());
    row->Open();
    EXPECT_EQ(ide->effects(), c.effects);
    // Opening a row adds no history entry by itself.
    EXPECT_TRUE(ide->history().empty());
  }
}

}  // namespace
}  // namespace corvane
