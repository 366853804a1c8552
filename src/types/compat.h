// Assignment compatibility: how well a value of one type can be passed where
// another is expected, as a ranked one-byte level (overload resolution ranks
// a candidate by its worst argument).
#pragma once

#include <cstdint>

#include "types/ids.h"

namespace types {

// Best first: Identical, Compatible, IntToReal, (1), Conversion,
// VariantConversion, ErrorType, Incompatible. Compare by `compat_rank`,
// never by the numeric value.
enum class CompatLevel : uint8_t {
  IntToReal = 0,
  Compatible = 2,
  Conversion = 4,
  VariantConversion = 5,
  ErrorType = 6,
  Identical = 7,
  Incompatible = 9,
};

namespace ty {

// 0 for Identical up to 7 for Incompatible; level 1 (never produced here)
// ranks between IntToReal and Conversion.
constexpr uint8_t compat_rank(CompatLevel level) {
  switch (static_cast<uint8_t>(level)) {
    case 7: return 0;
    case 2: return 1;
    case 0: return 2;
    case 1: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    default: return 7;
  }
}

constexpr bool is_not_incompatible(CompatLevel level) { return level != CompatLevel::Incompatible; }

// How well a value of type `source` fits a parameter of type `target`.
CompatLevel assign_compat(Db& db, Ty target, Ty source);

}  // namespace ty

}  // namespace types
