// The small kind code that classifies a symbol for the client (completion
// items, outlines, symbol lists): a pure read of the symbol and its type.
#pragma once

#include <cstdint>

#include "types/ids.h"

namespace types {

// 0 to 8 a method of a type (its RoutineKind), 9 unit or namespace, 11 class,
// 12 record, 13 object, 14 interface, 15 dispatch interface, 16 class helper,
// 17 record helper, 18 enumeration, 19 procedural type, 20 other type or
// error, 21 variable, 22 constant, 23 resource string, 24 routine outside a
// type, 25 enumeration member, 26 field, 28 property, 30 label, 31 type
// parameter, 32 parameter.
using SymbolKindCode = std::uint8_t;

SymbolKindCode symbol_kind(Db& db, Sym sym);

}  // namespace types
