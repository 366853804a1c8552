// The symbol part of completion: the entries of a list of symbols that pass
// an expected-type filter, one at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "sema/completion_entry.h"
#include "sema/kibitz.h"
#include "types/db.h"

namespace completion {

// Type symbols are tested by their type; every other symbol passes.
struct FilteredSymbols {
  std::vector<types::Sym> symbols;
  sema::TypeFilter filter;
  std::size_t next = 0;
};
// The next entry that passes; none at the end, which also empties the state.
std::optional<sema::CompletionEntry> next_filtered_symbol_item(FilteredSymbols& state, types::Db& db);

}  // namespace completion
