/*
 * Checks unit naming and classification, the symbol search through uses lists, and the doc comment
 * query, with a TestDb built inside each test. A test first adds a UnitInfo key, makes the Unit
 * from it, and then writes symbols, uses entries or comment spans straight into that unit's data.
 * The readers under test answer from this data, so setup has to come before the expectation that
 * relies on it. The doc comment test also asks once before its setup is complete, to see the empty
 * answer.
 */
#include "types/unit.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "types/tests/test_db.h"
#include "utils/panic_testing.h"

namespace types {
namespace {

using testing::TestDb;

TEST(UnitReaders, NamesAndKinds) {
  TestDb db;
  struct Row {
    const char* name;
    bool system, sysinit;
  };
  // The rows cover both sides of the match: case is ignored, but the whole name must agree, so
  // "Systems", "Sys" and the dotted "System.SysUtils" count as ordinary units.
  const Row rows[] = {{"System", true, false}, {"SYSTEM", true, false}, {"system", true, false},
                      {"Systems", false, false}, {"Sys", false, false},  {"SysInit", false, true},
                      {"sysinit", false, true}, {"System.SysUtils", false, false}};
  for (const auto& r : rows) {
    UnitInfo key = db.add_unit_info(UnitInfoData{{}, r.name, Package::from_value(7), 0});
    Unit u = db.add_unit(key);
    // The name comes back as it was written: "SYSTEM" stays in capitals although the checks below
    // ignore case.
    EXPECT_EQ(unit_name(db, u), r.name);
    EXPECT_EQ(is_system_unit(db, key), r.system) << r.name;
    EXPECT_EQ(is_system_unit(db, u), r.system) << r.name;
    EXPECT_EQ(is_sysinit_unit(db, key), r.sysinit) << r.name;
    EXPECT_EQ(unit_package(db, u), Package::from_value(7));
  }
  EXPECT_EQ(module_kind_keyword(ModuleKind::Unit), "unit");
  EXPECT_EQ(module_kind_keyword(ModuleKind::Program), "program");
  EXPECT_EQ(module_kind_keyword(ModuleKind::Library), "library");
  EXPECT_EQ(module_kind_keyword(ModuleKind::Package), "package");
  EXPECT_TRUE(is_program_kind(ModuleKind::Library));
  EXPECT_FALSE(is_program_kind(ModuleKind::Package));
  EXPECT_TRUE(is_package_kind(ModuleKind::Package));
  EXPECT_TRUE(is_unit_kind(ModuleKind::Unit));
}

TEST(UnitReaders, UnitFileOnlyForSourceUnits) {
  TestDb db;
  SourceFile f{42};
  UnitInfo source = db.add_unit_info(UnitInfoData{{UnitFileKind::Source, ModuleKind::Unit, f}, "A", {}, 0});
  UnitInfo compiled = db.add_unit_info(UnitInfoData{{UnitFileKind::Compiled, ModuleKind::Unit, {}}, "B", {}, 0});
  UnitInfo missing = db.add_unit_info(UnitInfoData{{UnitFileKind::NoSource, ModuleKind::Unit, {}}, "C", {}, 0});
  EXPECT_EQ(unit_file(db, source), f);
  // These two units hold an empty file handle. The reader panics instead of handing that out, so a
  // caller must know the unit comes from source before asking.
  EXPECT_PANIC(unit_file(db, compiled), "Expect source file");
  EXPECT_PANIC(unit_file(db, missing), "Expect source file");
}

TEST(UnitReaders, FindInUsedUnitsSearchesLastUsesFirstThenInterface) {
  // Without filler every table is scanned; with it each is large enough for
  // its hash index, which the walk probes with one hash per name.
  for (int filler : {0, 12}) {
    SCOPED_TRACE(filler);
    TestDb db;
    auto unit = [&](const char* name) { return db.add_unit(db.add_unit_info(UnitInfoData{{}, name, {}, 0})); };
    Unit a = unit("A"), b = unit("B"), c = unit("C"), intf = unit("U"), impl = unit("U.impl");
    // This link leads from impl to C, which is used by the interface alone.
    db.Unit_intf_values[impl] = intf;
    // A uses entry is the used unit's key, not its Unit, and the order of the calls is the order
    // of the list: for impl, A stands before B.
    auto uses = [&](Unit u, Unit used) { db.Unit_data_mut(u).used_units.push_back(db.Unit_data(used).key); };
    uses(intf, c);
    uses(impl, a);
    uses(impl, b);
    // Filler ids start at 100, clear of the ids 1 to 5 expected below, so a wrong hit on a filler
    // cannot pass as a right one.
    for (Unit u : {a, b, c})
      for (int i = 0; i < filler; ++i)
        db.Unit_data_mut(u).symbols.insert({::fmt::format("Filler{}", i), 0}, Sym::from_value(100 + i));
    db.Unit_data_mut(a).symbols.insert({"Shared", 0}, Sym::from_value(1));
    // A and B both hold "Shared" with arity 0, so only the search order decides between 1 and 2.
    db.Unit_data_mut(b).symbols.insert({"Shared", 0}, Sym::from_value(2));
    db.Unit_data_mut(a).symbols.insert({"OnlyA", 0}, Sym::from_value(3));
    // With arity 1 the name exists in C alone. From impl the search must pass over the arity 0
    // entries of B and A and go on to the interface's uses to return 4.
    db.Unit_data_mut(c).symbols.insert({"Shared", 1}, Sym::from_value(4));
    db.Unit_data_mut(c).symbols.insert({"FromIntf", 0}, Sym::from_value(5));
    struct Row {
      Unit from;
      const char* name;
      uint8_t arity;
      Sym want;
    };
    const Row rows[] = {
        {impl, "shared", 0, Sym::from_value(2)},  // later uses entry wins
        {impl, "SHARED", 0, Sym::from_value(2)},
        {impl, "OnlyA", 0, Sym::from_value(3)},
        {impl, "onlya", 0, Sym::from_value(3)},
        {impl, "Shared", 1, Sym::from_value(4)},  // arity picks the entry
        {impl, "sHARED", 1, Sym::from_value(4)},
        {impl, "FromIntf", 0, Sym::from_value(5)},
        {impl, "FROMINTF", 0, Sym::from_value(5)},
        {impl, "FromIntf", 1, Sym{}},
        {impl, "Nowhere", 0, Sym{}},
        {intf, "OnlyA", 0, Sym{}},  // the interface does not see impl uses
        {intf, "Shared", 0, Sym{}},
        {intf, "shared", 1, Sym::from_value(4)},
    };
    for (const Row& r : rows)
      EXPECT_EQ(find_in_used_units(db, r.from, r.name, r.arity), r.want) << r.name << "/" << int(r.arity);
    EXPECT_GT(db.cancel_checks, 0);
  }
}

}  // namespace
}  // namespace types

namespace types {
namespace {

TEST(DocQuery, AbsentWheneverAPieceIsMissing) {
  testing::TestDb db;
  UnitInfo key = db.add_unit_info(UnitInfoData{{}, "U", {}, 0});
  Unit unit = db.add_unit(key);
  Ty unit_ty = Ty::create(db, Sym{}, TyData{TyUnit{unit}}, Ty{});
  // The members below are owned by this symbol, whose type carries the unit. That ties a member to
  // the unit whose doc_comments holds its span.
  Sym unit_sym = Sym::create(db, SymSpelling::create(db, "U"), SymKind{SymUnit{}}, Visibility::Public, {}, unit_ty, Sym{});
  auto member = [&](const char* n) {
    return Sym::create(db, SymSpelling::create(db, n), SymKind{SymVar{}}, Visibility::Public, {}, Ty{}, unit_sym);
  };
  SourceFile file = db.intern_SourceFile("/u.pas");
  // The text is 14 bytes long. Its second line ends in the bytes FF FE, which never occur in valid
  // UTF-8.
  db.SourceFile_text_values[file] = std::string("/// ok\n/// \xff\xfe\n");
  Sym good = member("Good"), bad_utf8 = member("BadUtf8"), outside = member("Outside"), none = member("None");
  db.Unit_data_mut(unit).doc_comments[good] = DocSpan{1, 6};
  db.Unit_data_mut(unit).doc_comments[bad_utf8] = DocSpan{8, 6};
  // The span reaches far past the 14 bytes of text; the answer must be none, not the part that
  // fits.
  db.Unit_data_mut(unit).doc_comments[outside] = DocSpan{10, 100};
  // Without a source map nothing resolves.
  EXPECT_EQ(sym::doc_query(db, good), std::nullopt);
  // Must stay after the first query: the same symbol has to change from no answer to "ok" once the
  // map is there.
  db.specify_Unit_source_map(unit, source::SourceMap(file, 400));
  EXPECT_EQ(sym::doc_query(db, good), std::optional<std::string>("ok"));
  EXPECT_EQ(sym::doc_query(db, bad_utf8), std::nullopt);
  EXPECT_EQ(sym::doc_query(db, outside), std::nullopt);
  EXPECT_EQ(sym::doc_query(db, none), std::nullopt);
}

}  // namespace
}  // namespace types
