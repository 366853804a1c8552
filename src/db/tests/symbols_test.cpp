/*
 * Checks two views of a unit's symbols against real source text. unit_symbols flattens a unit into
 * a list with containers, kinds and places, while locate_declaration gives the unit and the place
 * where one symbol is found. Each test hands its text for U to SymbolsDb, which wraps it in a
 * small program, and compares ranges by cutting the text they cover back out of the file.
 */
#include "db/symbols.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/project_model.h"
#include "db/tests/db_fixture.h"

namespace db {
namespace {

// One unit U, used by a program, analysed in both halves.
struct SymbolsDb {
  testing::ScratchDir dir{"db_symbols"};
  Database db;
  types::Project project;
  types::SourceFile file;

  // The program names U.pas in its uses clause, which ties the unit to the project; module() later
  // goes from project and file to the unit.
  explicit SymbolsDb(std::string_view unit_text) {
    db.set_EnvOptions(EnvOptionsData{});
    db.set_OpenFiles({});
    types::SourceFile main =
        db.intern_SourceFile(dir.write("App.dpr", "program App;\nuses U in 'U.pas';\nbegin end.\n").native());
    file = db.intern_SourceFile(dir.write("U.pas", unit_text).native());
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
  }
  types::Unit module() {
    return db.UnitModule_data(project_model::unit_module_of_file(db, project, file)).unit;
  }
  // The end of the range is exclusive: offsets 10 and 13 give three characters. The range must
  // belong to U.pas, since only that file's line map and text are used.
  std::string text_at(const LineRange& r) {
    const source::LineMap& lines = db.SourceFile_line_map(file);
    uint32_t start = *lines.offset_of(r.start_line, r.start_character);
    uint32_t end = *lines.offset_of(r.end_line, r.end_character);
    return db.SourceFile_text(file).substr(start, end - start);
  }
};

struct Entry {
  std::string container, name;
  SymbolKindCode kind;
  bool declared_twice;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The kind is
// printed as a number to match the expected table.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << e.container << "|" << e.name << "|" << int(e.kind) << (e.declared_twice ? " twice" : "");
}

TEST(UnitSymbols, EveryDeclaredSymbolWithItsContainerAndKind) {
  SymbolsDb t(
      "unit U;\n"
      "interface\n"
      "type\n"
      "  TColor = (Red, Green);\n"
      "  TFoo = class\n"
      "    F: Integer;\n"
      "    procedure Run;\n"
      "    constructor Create;\n"
      "  end;\n"
      "procedure Create;\n"
      "procedure Over(A: Integer); overload;\n"
      "procedure Over(A: string); overload;\n"
      "var Mode: (Slow, Fast);\n"
      "implementation\n"
      "procedure TFoo.Run;\nbegin\nend;\n"
      "constructor TFoo.Create;\nbegin\nend;\n"
      "procedure Create;\nbegin\nend;\n"
      "procedure Over(A: Integer);\nbegin\nend;\n"
      "procedure Over(A: string);\nbegin\nend;\n"
      "end.\n");
  std::vector<UnitSymbol> symbols = unit_symbols(t.db, t.module());
  std::vector<Entry> got;
  // A nonzero file in first_location marks a symbol with an earlier declaration besides its latest
  // one; it is zero for those declared once.
  for (const UnitSymbol& s : symbols)
    got.push_back(Entry{s.container ? std::string(s.container->view()) : "", std::string(s.name.view()), s.kind,
                        s.first_location.file.value != 0});
  // The unit first; enumeration members of the named type only under it,
  // those of the anonymous one at unit level; overloads earliest first.
  const std::vector<Entry> expected = {
      {"", "U", 9, false},          {"", "TColor", 18, false},    {"TColor", "Red", 25, false},
      {"TColor", "Green", 25, false}, {"", "TFoo", 11, false},    {"TFoo", "F", 26, false},
      {"TFoo", "Run", 0, true},     {"TFoo", "Create", 2, true},  {"", "Create", 24, true},
      {"", "Over", 24, true},       {"", "Mode", 21, false},
      {"", "Slow", 25, false},      {"", "Fast", 25, false},
  };
  // Looks for presence only, in whatever order. The two overloads of Over produce equal entries,
  // so one row stands for both, and repeated entries need the separate count at the end.
  for (const Entry& e : expected)
    EXPECT_NE(std::find(got.begin(), got.end(), e), got.end()) << ::testing::PrintToString(e) << " in " << ::testing::PrintToString(got);
  // A method declared in the class and implemented later: first in the class, latest the implementation.
  auto run = std::find_if(symbols.begin(), symbols.end(), [](const UnitSymbol& s) { return s.name.view() == "Run"; });
  // Fatal, because the iterator is dereferenced next.
  ASSERT_NE(run, symbols.end());
  EXPECT_EQ(t.text_at(run->first_location.selection_range), "Run");
  // The heading in the class stands above the body, so the first location must start on an earlier
  // line than the latest.
  EXPECT_LT(run->first_location.range.start_line, run->latest_location.range.start_line);
  // The named enumeration's members appear once.
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const Entry& e) { return e.name == "Red"; }), 1);
}

// Run has a body in the implementation part, while Baz, a method of an interface type, has none.
// The two must therefore be located in different units of the same file.
TEST(LocateDeclaration, MethodsLocateInTheImplementationInterfaceMethodsInTheirType) {
  SymbolsDb t(
      "unit U;\n"
      "interface\n"
      "type\n"
      "  IBar = interface\n"
      "    procedure Baz;\n"
      "  end;\n"
      "  TFoo = class\n"
      "    procedure Run;\n"
      "  end;\n"
      "implementation\n"
      "procedure TFoo.Run;\nbegin\nend;\n"
      "end.\n");
  types::Unit impl = t.module();
  // Finds a type in the interface part's table, then a name among its members. It uses EXPECT
  // because the fatal ASSERT macros need a function returning void, and this lambda returns a
  // symbol.
  auto member = [&](std::string_view type, std::string_view name) {
    const types::Sym* ty = t.db.Unit_data(t.db.Unit_intf(impl)).symbols.find(type, 0);
    EXPECT_TRUE(ty);
    const types::Sym* m = t.db.Sym_data(*ty).ty.object_def(t.db).def.members(t.db).find(name, 0);
    EXPECT_TRUE(m);
    return *m;
  };
  auto run = locate_declaration(t.db, member("TFoo", "Run"));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->first, impl);
  // The range starts at the keyword and runs past the name, so only the first 18 characters are
  // compared: 9 for procedure, a space and 8 for TFoo.Run.
  EXPECT_EQ(t.text_at(run->second.range).substr(0, 18), "procedure TFoo.Run");
  auto baz = locate_declaration(t.db, member("IBar", "Baz"));
  ASSERT_TRUE(baz);
  EXPECT_EQ(baz->first, t.db.Unit_intf(impl));
  // Here selection_range is compared, which covers the name alone without its keyword.
  EXPECT_EQ(t.text_at(baz->second.selection_range), "Baz");
}

}  // namespace
}  // namespace db
