// A unit's symbols sorted by their lowered qualified names, with a transducer
// map from each name to the run of entries that carry it, so a search over
// every unit streams a few compact maps instead of walking symbol tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/symbols.h"
#include "utils/fst.h"
#include "utils/fuzzy.h"

namespace db {

struct UnitSymbolIndex {
  std::vector<UnitSymbol> entries;  // by key text, equal keys in collection order
  std::vector<uint8_t> map_bytes;   // key text -> (first entry << 32) | end entry
  // A view of `map_bytes`; valid while the index lives.
  utils::fst::Map map() const;
  friend bool operator==(const UnitSymbolIndex&, const UnitSymbolIndex&) = default;
};

// "container.name" or "name", ASCII capitals lowered.
std::string symbol_key_text(const UnitSymbol& symbol);
// The entries that a map value of `index` names. Stops the program when the
// value names a run outside the entries.
std::span<const UnitSymbol> symbol_slice(const UnitSymbolIndex& index, uint64_t value);
// Builds the index of entries in collection order.
UnitSymbolIndex build_symbol_index(std::vector<UnitSymbol> entries);
// `matcher`'s score of `text` against `pattern`; none when it does not match.
std::optional<int64_t> fuzzy_score(utils::FuzzyMatcher& matcher, std::string_view text, std::string_view pattern);

}  // namespace db
