#include "types/scope.h"

#include "types/db.h"
#include "types/ty.h"

namespace types {

namespace {

// Merges one unit record's helpers: the last helper met for a helped type wins.
void merge_helpers(Db& db, Unit unit, HelpedMap& into) {
  for (Ty helper : db.Unit_data(unit).helper_types) {
    ObjectDef def = helper.object_def(db).def;
    if (!def) continue;
    Ty helped = def.helped_ty(db);
    if (!helped) continue;
    into.insert_or_assign(helped, helper);
  }
}

void merge_used_units(Db& db, Unit unit, HelpedMap& into) {
  // Copied: fetching a used unit may run its analysis, which must not see
  // this list change underneath.
  const std::vector<UnitInfo> used = db.Unit_data(unit).used_units;
  for (UnitInfo key : used) {
    db.check_cancelled();
    merge_helpers(db, db.unit(key), into);
  }
}

}  // namespace

const HelpedMap& HelperMap::external_helpers(Db& db) {
  if (external_) return *external_;
  HelpedMap map;
  Unit intf = db.Unit_intf(unit_);
  if (intf) merge_used_units(db, intf, map);
  merge_used_units(db, unit_, map);
  if (intf) merge_helpers(db, intf, map);
  merge_helpers(db, unit_, map);
  external_ = std::move(map);
  return *external_;
}

}  // namespace types
