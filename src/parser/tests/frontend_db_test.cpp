#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "parser/tests/test_support.h"
#include "sema/builtins.h"
#include "types/unit.h"

namespace parser {
namespace {

TEST(FrontEndDb, SourcelessSystemHasBuiltinsAndSpecialTypes) {
  testing::FrontEndDb db(test::default_options());
  types::UnitInfo key = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("system"), db.package()}));
  ASSERT_TRUE(key);
  types::Unit system = db.unit(key);
  ASSERT_TRUE(system);
  EXPECT_TRUE(types::is_system_unit(db, system));
  const types::SymTable& symbols = db.Unit_data(system).symbols;
  EXPECT_TRUE(symbols.get("Integer", 0));
  EXPECT_TRUE(symbols.get("TObject", 0));
  EXPECT_TRUE(sema::builtins::builtin_ty(db.Unit_builtin_types(system), sema::builtins::BuiltinType::Untyped));
  for (types::Ty t : db.Unit_special_types(system)) EXPECT_TRUE(t);
  EXPECT_EQ(db.unit(key), system);
}

TEST(FrontEndDb, UnitsAreFoundInFoldersIgnoringCase) {
  auto dir = std::filesystem::temp_directory_path() / "corvane_frontend_db_test";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Beta.Util.PAS") << "unit Beta.Util; interface uses Alpha; implementation end.";
  testing::FrontEndDb db(test::default_options(), {dir});
  types::UnitInfo alpha =
      db.add_main(db.add_text("Alpha.pas", "unit Alpha; interface implementation end."), types::ModuleKind::Unit);
  types::UnitInfo beta = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("BETA.util"), db.package()}));
  ASSERT_TRUE(beta);
  EXPECT_EQ(types::unit_name(db, beta), "Beta.Util");
  EXPECT_FALSE(db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("Gamma"), db.package()})));
  // Parsed on demand: its interface imports Alpha.
  types::Unit unit = db.unit(beta);
  ASSERT_TRUE(unit);
  const auto& used = db.Unit_data(unit).used_units;
  ASSERT_FALSE(used.empty());
  EXPECT_EQ(used.back(), alpha);
  std::filesystem::remove_all(dir);
}

TEST(FrontEndDb, UnitBeingAnalysedIsRefused) {
  testing::FrontEndDb db(test::default_options());
  types::UnitInfo a = db.add_main(db.add_text("A.pas", "unit A; interface implementation end."), types::ModuleKind::Unit);
  db.in_progress.insert(a);
  EXPECT_FALSE(db.unit(a));
  db.in_progress.erase(a);
  EXPECT_TRUE(db.unit(a));
}

TEST(Defines, PredefinedSymbolsAndOptionDefines) {
  testing::FrontEndDb db([] {
    auto o = test::default_options();
    o.conditional_defines = {runestr::RuneStr("MyDefine")};
    return o;
  }());
  Parser p = testing::parser_over(db, "A.pas", "unit A;");
  EXPECT_TRUE(p.defined.contains(runestr::RuneStr("mswindows")));
  EXPECT_TRUE(p.defined.contains(runestr::RuneStr("MYDEFINE")));
  EXPECT_FALSE(p.defined.contains(runestr::RuneStr("LINUX")));
}

}  // namespace
}  // namespace parser
