#include "types/unit.h"

#include "types/db.h"
#include "utils/panic.h"

namespace types {

std::string_view unit_name(Db& db, UnitInfo key) { return db.UnitInfo_data(key).name; }
std::string_view unit_name(Db& db, Unit unit) { return unit_name(db, db.Unit_data(unit).key); }

bool is_system_unit(Db& db, UnitInfo key) { return runestr::eq_ignore_ascii_case(unit_name(db, key), "System"); }
bool is_system_unit(Db& db, Unit unit) { return is_system_unit(db, db.Unit_data(unit).key); }
bool is_sysinit_unit(Db& db, UnitInfo key) {
  return runestr::eq_ignore_ascii_case(unit_name(db, key), "SysInit");
}
bool is_sysinit_unit(Db& db, Unit unit) { return is_sysinit_unit(db, db.Unit_data(unit).key); }

Package unit_package(Db& db, Unit unit) { return db.UnitInfo_data(db.Unit_data(unit).key).package; }

SourceFile unit_file(Db& db, UnitInfo key) {
  const UnitFile& f = db.UnitInfo_data(key).file;
  if (f.kind != UnitFileKind::Source) utils::panic("Expect source file");
  return f.file;
}

std::string_view module_kind_keyword(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::Unit: return "unit";
    case ModuleKind::Program: return "program";
    case ModuleKind::Library: return "library";
    case ModuleKind::Package: return "package";
  }
  return "unit";
}

namespace {

Sym search_uses(Db& db, Unit unit, std::string_view name, uint8_t arity, uint32_t hash) {
  // Held by reference: a unit's record stays put for the revision (a rebuild
  // publishes a new one and retires this one at the next revision), and only
  // its own analysis, suspended below this walk, changes its uses list.
  const std::vector<UnitInfo>& used = db.Unit_data(unit).used_units;
  for (auto it = used.rbegin(); it != used.rend(); ++it) {
    db.check_cancelled();
    if (Sym hit = db.Unit_data(db.unit(*it)).symbols.get(name, arity, hash)) return hit;
  }
  return Sym{};
}

}  // namespace

Sym find_in_used_units(Db& db, Unit unit, std::string_view name, uint8_t arity) {
  const uint32_t hash = name_key_hash(name, arity);
  if (Sym hit = search_uses(db, unit, name, arity, hash)) return hit;
  Unit intf = db.Unit_intf(unit);
  return intf ? search_uses(db, intf, name, arity, hash) : Sym{};
}

}  // namespace types
