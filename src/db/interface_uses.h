// The units a unit's interface names, read two ways: from its text alone
// where the text allows (the entries of every branch of conditional
// compilation), otherwise by a parse of its heading and interface uses
// clause, with the parse's own conditions. Where the reading has no
// conditional entry, both give the same.
#pragma once

#include <optional>

#include "db/database.h"

namespace db {

struct InterfaceNames {
  UnitUses uses;
  bool conditional;  // some entry is inside conditional compilation
};
std::optional<InterfaceNames> read_interface_names(QueryDb& db, types::UnitInfo info);
UnitUses parsed_interface_uses(QueryDb& db, types::UnitInfo info);

}  // namespace db
