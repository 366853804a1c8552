// A completion list entry as code insight writes it: the label, the kind
// code and the marks. The language features own the rest of the record.
#pragma once

#include <cstdint>

#include "runestr/rune_str.h"
#include "types/symbol_kind.h"

namespace sema {

// Bits of `CompletionEntry::marks`.
inline constexpr std::uint8_t kMarkBuiltin = 1u << 0;
inline constexpr std::uint8_t kMarkSpecial = 1u << 1;

struct CompletionEntry {
  runestr::RuneStr label;
  types::SymbolKindCode kind = 0;
  std::uint8_t marks = 0;
  friend bool operator==(const CompletionEntry&, const CompletionEntry&) = default;
};

}  // namespace sema
