// Workspace symbol search: the symbol indexes of every unit the project can
// reach, their keys that hold the query as a subsequence streamed as one
// union, each entry scored by the fuzzy matcher, the best kept in a heap.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/symbol_index.h"
#include "types/ids.h"

namespace db {
class QueryDb;
}

namespace analysis {

inline constexpr std::string_view kSymbolsTarget = "tessit_analysis::symbols";
// The limit when none is given.
inline constexpr uint32_t kDefaultSymbolLimit = 256;

// The best entries for `query`, highest score first; none when cancelled.
std::optional<std::vector<db::UnitSymbol>> workspace_symbols(db::QueryDb& db, types::Project project,
                                                             std::string_view query, std::optional<uint32_t> limit,
                                                             const std::atomic<bool>& cancel);

// The indexes of the project's units and of every unit they use, directly or
// not, each file once, depth first; none when cancelled. The indexes live in
// the database's memo while the caller's snapshot does.
std::optional<std::vector<const db::UnitSymbolIndex*>> collect_symbol_indexes(db::QueryDb& db, types::Project project,
                                                                              const std::atomic<bool>& cancel);
// One step of that walk (`visited` holds source file ids, and unit keys with
// bit 32 set for units without a source file); true when cancelled.
bool visit_unit_indexes(db::QueryDb& db, types::UnitInfo unit, std::unordered_set<uint64_t>& visited,
                        const std::atomic<bool>& cancel, std::vector<const db::UnitSymbolIndex*>& list);

std::optional<std::vector<db::UnitSymbol>> search_workspace_symbols(std::span<const db::UnitSymbolIndex* const> indexes,
                                                                    std::string_view query,
                                                                    std::optional<uint32_t> limit,
                                                                    const std::atomic<bool>& cancel);

// The matcher settings of the search.
utils::FuzzySettings workspace_symbol_matcher_settings();

}  // namespace analysis
