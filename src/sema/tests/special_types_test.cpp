/*
 * Builds a small database holding a System unit and checks how well-known types are gathered from
 * that unit and later found from another one. Types are noted on the state of System's interface,
 * finishing that state publishes them in the unit's table, and special_type then reads them from
 * the state of a different unit. A type that System never declared comes back as an error
 * placeholder. The implementation part of System must leave the table untouched.
 */
#include <gtest/gtest.h>

#include "parser/testing/frontend_db.h"
#include "sema/state.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"

namespace sema {
namespace {

using types::SpecialType;

class SpecialTypesTest : public ::testing::Test {
 protected:
  SpecialTypesTest()
      : db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32)),
        system_key(db.add_main(db.add_text("System.pas", "unit System;"), types::ModuleKind::Unit)),
        system(db.create_unit(system_key)) {}

  // The symbol is created without a type because the type needs the symbol first; set_ty then
  // closes the loop, so each can be reached from the other.
  types::Ty object_named(std::string_view name) {
    types::Sym sym = types::Sym::create(db, types::SymSpelling::create(db, name), types::SymKind{types::SymType{}},
                                        types::Visibility::Public, {}, {}, {});
    types::Ty ty = types::Ty::create(db, sym, types::TyData{types::TyObject{{}, types::ObjectDef::create(db, {})}},
                                     db.Unit_ty(system));
    sym.set_ty(db, ty);
    return ty;
  }

  // Members are initialised in declaration order, and both handles below are created through db,
  // so db has to stay first.
  parser::testing::FrontEndDb db;
  types::UnitInfo system_key;
  types::Unit system;
};

TEST_F(SpecialTypesTest, SystemsInterfaceCollectsThemAndOtherUnitsFindThem) {
  SemaState intf = parser::testing::new_state(db, system, false);
  ASSERT_TRUE(intf.special_type_names);
  // The lower-case spelling is deliberate: it must still fill the TObject slot, which shows that
  // matching ignores case.
  types::Ty tobject = object_named("tobject");
  types::Ty other = object_named("TOther");
  note_special_type(intf, db.Ty_data(tobject).sym, tobject);
  note_special_type(intf, db.Ty_data(other).sym, other);
  EXPECT_TRUE(db.Sym_data(db.Ty_data(tobject).sym).flags.has(types::SymFlag::Special));
  EXPECT_FALSE(db.Sym_data(db.Ty_data(other).sym).flags.has(types::SymFlag::Special));
  // Finishing consumes the state, and the unit's table is checked only after this step.
  main_file::finish_main_file(std::move(intf));
  EXPECT_EQ(db.Unit_special_types(system)[std::uint8_t(SpecialType::TObject)], tobject);

  types::UnitInfo key = db.add_main(db.add_text("U.pas", "unit U;"), types::ModuleKind::Unit);
  types::Unit unit = db.create_unit(key);
  SemaState state = parser::testing::new_state(db, unit, false);
  EXPECT_FALSE(state.special_type_names);
  EXPECT_EQ(special_type(state, SpecialType::TObject), tobject);
  // TGuid is missing from System: a placeholder, made once.
  types::Ty guid = special_type(state, SpecialType::TGuid);
  EXPECT_EQ(special_type(state, SpecialType::TGuid), guid);
  EXPECT_EQ(db.Ty_data(guid).data.tag(), types::TyTag::Error);
  // The placeholder belongs to the unit that asked for it, not to System.
  EXPECT_EQ(db.Ty_data(guid).owner, db.Unit_ty(unit));
  const types::SymData& sym = db.Sym_data(db.Ty_data(guid).sym);
  EXPECT_EQ(db.SymSpelling_data(sym.name).view(), "TGuid");
  EXPECT_EQ(sym.parent, db.Unit_data(unit).sym);
  EXPECT_EQ(sym.flags, (types::SymFlags{types::SymFlag::Interface, types::SymFlag::Special, types::SymFlag::Implicit}));
}

TEST_F(SpecialTypesTest, SystemsImplementationCollectsNothing) {
  SemaState impl = parser::testing::new_state(db, system, true);
  EXPECT_FALSE(impl.special_type_names);
  // This name would match in the interface, so the empty slot below can only come from the state
  // being an implementation one.
  types::Ty tobject = object_named("TObject");
  note_special_type(impl, db.Ty_data(tobject).sym, tobject);
  main_file::finish_main_file(std::move(impl));
  EXPECT_FALSE(db.Unit_special_types(system)[std::uint8_t(SpecialType::TObject)]);
}

}  // namespace
}  // namespace sema
