// A System unit in a plain in-memory Db with the builtins of one version and
// platform registered, for the tests and the probe.
#pragma once

#include "options/version.h"
#include "sema/builtins.h"
#include "types/tests/test_db.h"

namespace sema::testing {

inline types::Unit make_system_unit(types::testing::TestDb& db, options::DelphiVersion version,
                                    options::Platform platform) {
  types::UnitInfoData info;
  info.name = "System";
  types::Unit unit = db.add_unit(db.add_unit_info(info));
  types::Sym sym = types::Sym::create(db, types::SymSpelling::create(db, "System"),
                                      types::SymKind{types::SymUnit{}}, types::Visibility::Public,
                                      types::SymFlags{}, types::Ty{}, types::Sym{});
  types::Ty ty = types::Ty::create(db, sym, types::TyData{types::TyUnit{unit}}, types::Ty{});
  sym.set_ty(db, ty);
  db.specify_Unit_ty(unit, ty);
  db.Unit_data_mut(unit).sym = sym;
  builtins::register_builtins(db, version, platform, unit, db.Unit_data_mut(unit).symbols);
  return unit;
}

}  // namespace sema::testing
