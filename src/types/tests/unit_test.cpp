#include "types/unit.h"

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
  const Row rows[] = {{"System", true, false}, {"SYSTEM", true, false}, {"system", true, false},
                      {"Systems", false, false}, {"Sys", false, false},  {"SysInit", false, true},
                      {"sysinit", false, true}, {"System.SysUtils", false, false}};
  for (const auto& r : rows) {
    UnitInfo key = db.add_unit_info(UnitInfoData{{}, r.name, Package::from_value(7), 0});
    Unit u = db.add_unit(key);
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
  EXPECT_PANIC(unit_file(db, compiled), "Expect source file");
  EXPECT_PANIC(unit_file(db, missing), "Expect source file");
}

TEST(UnitReaders, FindInUsedUnitsSearchesLastUsesFirstThenInterface) {
  TestDb db;
  auto unit = [&](const char* name) { return db.add_unit(db.add_unit_info(UnitInfoData{{}, name, {}, 0})); };
  Unit a = unit("A"), b = unit("B"), c = unit("C"), intf = unit("U"), impl = unit("U.impl");
  db.unit_intf[impl] = intf;
  auto uses = [&](Unit u, Unit used) { db.Unit_data_mut(u).used_units.push_back(db.Unit_data(used).key); };
  uses(intf, c);
  uses(impl, a);
  uses(impl, b);
  db.Unit_data_mut(a).symbols.insert({"Shared", 0}, Sym::from_value(1));
  db.Unit_data_mut(b).symbols.insert({"Shared", 0}, Sym::from_value(2));
  db.Unit_data_mut(a).symbols.insert({"OnlyA", 0}, Sym::from_value(3));
  db.Unit_data_mut(c).symbols.insert({"Shared", 1}, Sym::from_value(4));
  db.Unit_data_mut(c).symbols.insert({"FromIntf", 0}, Sym::from_value(5));
  EXPECT_EQ(find_in_used_units(db, impl, "shared", 0), Sym::from_value(2));  // later uses entry wins
  EXPECT_EQ(find_in_used_units(db, impl, "OnlyA", 0), Sym::from_value(3));
  EXPECT_EQ(find_in_used_units(db, impl, "Shared", 1), Sym::from_value(4));  // arity picks the entry
  EXPECT_EQ(find_in_used_units(db, impl, "FromIntf", 0), Sym::from_value(5));
  EXPECT_EQ(find_in_used_units(db, impl, "Nowhere", 0), Sym{});
  EXPECT_EQ(find_in_used_units(db, intf, "OnlyA", 0), Sym{});  // the interface does not see impl uses
  EXPECT_GT(db.cancel_checks, 0);
}

}  // namespace
}  // namespace types
