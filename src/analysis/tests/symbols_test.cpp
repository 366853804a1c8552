/*
 * Tests the workspace symbol search: ranking, limits, cancellation, and which type a member is
 * listed under. SearchDb writes a small program to a temporary folder and loads it as a project,
 * and its search method runs workspace_symbols and turns a missing answer into a test failure. The
 * alias test builds a project for each case through ProjectFixture instead, and compares the
 * search result with the document outline. Symbols are compared as "container.name" strings.
 */
#include "analysis/symbols.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "analysis/outline.h"
#include "analysis/tests/project_fixture.h"
#include "db/database.h"
#include "db/project_model.h"
#include "types/unit.h"

namespace analysis {
namespace {

// App uses UA and UB, which use each other; UC holds many procedures.
struct SearchDb {
  // The process id keeps test processes running at the same time apart. Within one process the
  // path is the same for every SearchDb, so only one may be alive at a time: constructing another
  // deletes the folder.
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("analysis_symbols_" + std::to_string(::getpid()));
  db::Database db;
  types::Project project;

  // The default of 300 procedures in UC exceeds the default limit of 256, so a capped search
  // differs from an unlimited one.
  explicit SearchDb(int many = 300) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    db.set_EnvOptions(db::EnvOptionsData{});
    db.set_OpenFiles({});
    types::SourceFile main = db.intern_SourceFile(
        write("App.dpr", "program App;\nuses UA in 'UA.pas', UB in 'UB.pas', UC in 'UC.pas';\nbegin end.\n"));
    write("UA.pas",
          "unit UA;\ninterface\nuses UB;\ntype\n  TFoo = class\n    procedure Bar;\n    procedure FooBar;\n  end;\n"
          "  TForm1 = class end;\n  TXfXXXXm = class end;\nimplementation\nprocedure TFoo.Bar; begin end;\n"
          "procedure TFoo.FooBar; begin end;\nend.\n");
    // UB uses UA from its implementation section, since Pascal does not allow two units to use
    // each other from their interface sections.
    write("UB.pas", "unit UB;\ninterface\nimplementation\nuses UA;\nprocedure Local; begin end;\nend.\n");
    std::string uc = "unit UC;\ninterface\nimplementation\n";
    for (int i = 0; i < many; ++i) uc += "procedure Many" + std::to_string(i) + "; begin end;\n";
    write("UC.pas", uc + "end.\n");
    db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    project = db.new_Project(db::ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
  }
  ~SearchDb() { std::filesystem::remove_all(root); }
  std::string write(std::string_view name, std::string_view text) {
    std::filesystem::path path = root / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed to the database. Binary mode keeps the line ends as written.
    std::ofstream(path, std::ios::binary) << text;
    return path.native();
  }
  // A limit of nullopt means no cap. The cancel flag stays false here, so an answer without a
  // value is a failure; the empty vector returned then lets the calling test carry on.
  std::vector<db::UnitSymbol> search(std::string_view query, std::optional<uint32_t> limit = kDefaultSymbolLimit) {
    std::atomic<bool> cancel{false};
    auto found = workspace_symbols(db, project, query, limit, cancel);
    EXPECT_TRUE(found);
    return found.value_or(std::vector<db::UnitSymbol>{});
  }
};

std::string shown(const db::UnitSymbol& s) {
  return s.container ? s.container->str() + "." + s.name.str() : s.name.str();
}

TEST(WorkspaceSymbols, FindsTypesAndMembersRankedByTheMatcher) {
  SearchDb t;
  std::vector<std::string> names;
  for (const db::UnitSymbol& s : t.search("Foo")) names.push_back(shown(s));
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "TFoo.FooBar");
  EXPECT_NE(std::find(names.begin(), names.end(), "TFoo"), names.end());
  // "tfoo.bar" holds f, o, o: the entry comes, with score 0, after the matches.
  auto bar = std::find(names.begin(), names.end(), "TFoo.Bar");
  ASSERT_NE(bar, names.end());
  // The iterators compare by position, so greater means later in the ranking.
  EXPECT_GT(bar, std::find(names.begin(), names.end(), "TFoo"));

  names.clear();
  // Both names hold t, f and m in order, but in TForm1 they sit at positions 0, 1 and 4, and in
  // TXfXXXXm at 0, 2 and 7. The tighter match must come first.
  for (const db::UnitSymbol& s : t.search("tfm")) names.push_back(shown(s));
  auto form = std::find(names.begin(), names.end(), "TForm1");
  auto scattered = std::find(names.begin(), names.end(), "TXfXXXXm");
  ASSERT_NE(form, names.end());
  ASSERT_NE(scattered, names.end());
  EXPECT_LT(form, scattered);
}

// "container.name" of every item of an outline, children after their parent.
void outline_names(const std::vector<OutlineItem>& items, std::string_view container, std::vector<std::string>& out) {
  for (const OutlineItem& item : items) {
    out.push_back(container.empty() ? item.name.str() : std::string(container) + "." + item.name.str());
    // Only the direct parent is passed down, so an entry keeps the form "container.name" at any
    // depth.
    outline_names(item.children, item.name.view(), out);
  }
}

// An alias names the same type and a subrange the same enumeration: the
// members are the type's, listed once under the type that declares them,
// in the workspace's symbols and in the document's outline alike.
TEST(WorkspaceSymbols, MembersAreListedOnceUnderTheTypeThatDeclaresThem) {
  struct Case {
    const char* what;
    const char* types;
    std::vector<std::string> members;  // "container.name", each listed once
  };
  const Case cases[] = {
      {"an interface and an alias of it",
       "  IFoo = interface\n    procedure Run;\n    function Get: Integer;\n  end;\n  IID_IFoo = IFoo;\n",
       {"IFoo.Run", "IFoo.Get"}},
      {"a class and an alias of an alias",
       "  TFoo = class\n    F: Integer;\n    procedure Run;\n  end;\n  TBar = TFoo;\n  TBaz = TBar;\n",
       {"TFoo.F", "TFoo.Run"}},
      {"a record and its alias", "  TRec = record\n    X: Integer;\n  end;\n  TOther = TRec;\n", {"TRec.X"}},
      {"an enumeration and its alias", "  TColor = (Red, Green);\n  TShade = TColor;\n",
       {"TColor.Red", "TColor.Green"}},
      {"an enumeration and its subrange", "  TColor = (Red, Green, Blue);\n  TWarm = Red..Green;\n",
       {"TColor.Red", "TColor.Green", "TColor.Blue"}},
      {"a generic class and an alias of its instance",
       "  TBox<T> = class\n    Item: T;\n    procedure Run;\n  end;\n  TIntBox = TBox<Integer>;\n",
       {"TBox<T>.Item", "TBox<T>.Run"}},
      {"a class declared forward", "  TNode = class;\n  TNode = class\n    Next: TNode;\n  end;\n", {"TNode.Next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = std::string("unit U;\ninterface\ntype\n") + c.types + "implementation\nend.\n";
    test::ProjectFixture f("analysis_alias_members", "U in 'U.pas'", {{"U.pas", text}});
    std::atomic<bool> cancel{false};
    // The empty query without a limit keeps the default cap from hiding a duplicate or a member.
    std::optional<std::vector<db::UnitSymbol>> found = workspace_symbols(f.db, f.project, "", std::nullopt, cancel);
    ASSERT_TRUE(found);
    std::vector<std::string> listed;
    for (const db::UnitSymbol& s : *found) listed.push_back(shown(s));
    std::vector<std::string> outlined;
    outline_names(document_outline(f.db, f.project, f.files[0]), "", outlined);
    for (const std::string& member : c.members) {
      const std::string name = member.substr(member.rfind('.') + 1);
      // Entries are matched by their last part alone, so a member repeated under an alias is
      // counted too: "TFoo.F" and "TBar.F" would give 2 for F. The search for the full name then
      // shows that the single entry sits under the declaring type.
      auto named = [&](const std::string& entry) { return entry.substr(entry.rfind('.') + 1) == name; };
      EXPECT_EQ(std::count_if(listed.begin(), listed.end(), named), 1) << member << " in " << ::testing::PrintToString(listed);
      EXPECT_NE(std::find(listed.begin(), listed.end(), member), listed.end()) << member;
      EXPECT_EQ(std::count_if(outlined.begin(), outlined.end(), named), 1) << member << " in " << ::testing::PrintToString(outlined);
      EXPECT_NE(std::find(outlined.begin(), outlined.end(), member), outlined.end()) << member;
    }
  }
}

TEST(WorkspaceSymbols, LimitsAndTheEmptyQuery) {
  SearchDb t;
  // The lower-case query matches all 300 "Many" procedures, and the default limit cuts them to
  // 256.
  EXPECT_EQ(t.search("many").size(), 256u);
  EXPECT_EQ(t.search("many", std::nullopt).size(), 300u);
  EXPECT_EQ(t.search("").size(), 256u);
  EXPECT_EQ(t.search("many", 10).size(), 10u);
  EXPECT_TRUE(t.search("zzzz").empty());
}

TEST(WorkspaceSymbols, EachFileIsSearchedOnceAndCancellationAnswersNothing) {
  SearchDb t(3);
  std::atomic<bool> cancel{false};
  auto indexes = collect_symbol_indexes(t.db, t.project, cancel);
  ASSERT_TRUE(indexes);
  // UA and UB use each other and System is used by all: each is searched once.
  std::set<const db::UnitSymbolIndex*> distinct(indexes->begin(), indexes->end());
  EXPECT_EQ(distinct.size(), indexes->size());
  auto locals = t.search("Local");
  // UB is reached both from App and from UA, yet its procedure must appear once.
  ASSERT_EQ(locals.size(), 1u);
  cancel = true;
  EXPECT_FALSE(collect_symbol_indexes(t.db, t.project, cancel));
  // The indexes were collected before the flag was set, so this shows that the search step heeds
  // cancellation by itself.
  EXPECT_FALSE(search_workspace_symbols(*indexes, "Foo", 256, cancel));
}

}  // namespace
}  // namespace analysis
