/*
 * Checks the symbol index of a unit: a sorted list of symbols with a map from key text to a run of
 * entries. A map value holds the run's start in its high 32 bits and its end, exclusive, in the
 * low 32; symbol_slice turns it into entries. One test indexes a unit analysed from scratch files,
 * the other builds indexes from handmade symbols to reach the limits.
 */
#include "db/symbol_index.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/project_model.h"
#include "db/tests/db_fixture.h"
#include "quern/panic.h"
#include "utils/panic_testing.h"

namespace db {
namespace {

// Unit U with overloads of Run, a method TFoo.Create and a procedure Create.
struct IndexDb {
  testing::ScratchDir dir{"db_symbol_index"};
  Database db;
  types::Package package;

  // The inputs are set before Project_package is fetched, since that query works from them. U.pas
  // is only written, not interned: index() finds it through the package by its unit name.
  IndexDb() {
    db.set_EnvOptions(EnvOptionsData{});
    db.set_OpenFiles({});
    types::SourceFile main = db.intern_SourceFile(dir.write("App.dpr", "program App;\nuses U in 'U.pas';\nbegin end.\n").native());
    dir.write("U.pas",
              "unit U;\ninterface\ntype\n  TFoo = class\n    constructor Create;\n  end;\n"
              "implementation\nconstructor TFoo.Create; begin end;\nprocedure Run; overload; begin end;\n"
              "procedure Run(A: Integer); overload; begin end;\nprocedure Create; begin end;\nend.\n");
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    types::Project project = db.new_Project(ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    package = db.fetch<queries::Project_package>(project);
  }
  // Takes the implementation part of the module; its index also covers the class declared in the
  // interface.
  const UnitSymbolIndex& index() {
    types::UnitInfo info = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("U"), package}));
    types::Unit unit = db.UnitModule_data(db.fetch<queries::unit_module>(db.unit(info))).unit;
    return db.fetch<queries::unit_symbol_index>(unit);
  }
};

TEST(SymbolIndex, KeysAreLoweredQualifiedNamesWithRunsOfEqualKeys) {
  IndexDb t;
  const UnitSymbolIndex& index = t.index();
  utils::fst::Map map = index.map();
  auto run = map.get("run");
  ASSERT_TRUE(run);
  auto overloads = symbol_slice(index, *run);
  ASSERT_EQ(overloads.size(), 2u);
  EXPECT_EQ(overloads[0].name.view(), "Run");
  // The earlier overload first.
  EXPECT_LT(overloads[0].latest_location.selection_range.start_line, overloads[1].latest_location.selection_range.start_line);
  auto method = map.get("tfoo.create");
  ASSERT_TRUE(method);
  ASSERT_EQ(symbol_slice(index, *method).size(), 1u);
  EXPECT_EQ(symbol_slice(index, *method)[0].container->view(), "TFoo");
  auto procedure = map.get("create");
  ASSERT_TRUE(procedure);
  EXPECT_FALSE(symbol_slice(index, *procedure)[0].container);
  // Lookup does not fold case, so a caller has to lower its text first.
  EXPECT_FALSE(map.get("TFoo.Create"));
  // Entries are in key order and every run is named once.
  for (size_t i = 1; i < index.entries.size(); ++i)
    EXPECT_LE(symbol_key_text(index.entries[i - 1]), symbol_key_text(index.entries[i]));
  // The runs have different keys and each entry matches its run's key, so no entry is counted
  // twice. A total equal to the list's size then means that none is left out.
  size_t covered = 0;
  utils::fst::Stream<utils::fst::AlwaysMatch> keys(map, {});
  std::string_view key;
  uint64_t value;
  while (keys.next(key, value)) {
    for (const UnitSymbol& s : symbol_slice(index, value)) EXPECT_EQ(symbol_key_text(s), key);
    covered += symbol_slice(index, value).size();
  }
  EXPECT_EQ(covered, index.entries.size());
}

TEST(SymbolIndex, EmptyUnitsAndSlices) {
  UnitSymbolIndex empty = build_symbol_index({});
  EXPECT_TRUE(empty.entries.empty());
  EXPECT_EQ(empty.map().size(), 0u);

  std::vector<UnitSymbol> five(5);
  // Names the symbols a to e, already in key order, so that positions in the index match those in
  // the vector.
  for (size_t i = 0; i < five.size(); ++i) five[i].name = runestr::RuneStr(std::string(1, char('a' + i)));
  UnitSymbolIndex index = build_symbol_index(five);
  // Start 3 and end 5 select entries 3 and 4, which are d and e.
  auto slice = symbol_slice(index, (3ull << 32) | 5);
  ASSERT_EQ(slice.size(), 2u);
  EXPECT_EQ(slice[0].name.view(), "d");
  EXPECT_EQ(slice[1].name.view(), "e");
  // Start 4 is within the five entries, but end 6 lies beyond them.
  EXPECT_PANIC(symbol_slice(index, (4ull << 32) | 6), "symbol index value 0x400000006 names entries outside 0..5");
  // Both bounds are within the list here, but the start comes after the end, which must panic too.
  EXPECT_PANIC(symbol_slice(index, (4ull << 32) | 3), "symbol index value 0x400000003 names entries outside 0..5");
}

}  // namespace
}  // namespace db
