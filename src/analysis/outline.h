// The document outline: a unit's declarations as a tree (types with their
// members) mixed with its structural parts (heading, sections, clauses with
// their names), top-level items ordered by where they start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/symbols.h"
#include "runestr/rune_str.h"
#include "types/ids.h"
#include "types/unit_source_map.h"

namespace db {
class QueryDb;
}
namespace source {
class SourceMap;
}

namespace analysis {

inline constexpr std::string_view kOutlineTarget = "tessit_analysis::outline";

struct OutlineItem {
  std::vector<OutlineItem> children;
  std::optional<std::string> documentation;
  runestr::RuneStr name;
  std::optional<runestr::RuneStr> detail;
  db::DeclLocation range;
  db::DeclLocation second_range;  // file 0 when absent
  // 0 a symbol (shown by `kind`), 1 a structural part, 2 a package name, 3 a unit name.
  uint8_t category = 0;
  uint8_t kind = 0;
  uint8_t visibility = 7;  // 7: none (structural entries)
};

// Empty when the unit has no source map.
std::vector<OutlineItem> document_outline(db::QueryDb& db, types::Project project, types::SourceFile file);

std::optional<OutlineItem> outline_symbol_item(db::QueryDb& db, types::Sym sym, const types::loc::UnitSourceMap& entries,
                                               const source::SourceMap& map);
// Appends the items of `sym` and of its earlier overloads, earliest first.
void outline_add_symbol(db::QueryDb& db, std::vector<OutlineItem>& list, types::Sym sym,
                        const types::loc::UnitSourceMap& entries, const source::SourceMap& map);
OutlineItem outline_entry_item(db::QueryDb& db, const source::SourceMap& map, const types::loc::UnitSourceMap& entries,
                               const types::loc::ItemEntry& entry);
// `second_range` when it has a file, else `range`.
const db::DeclLocation& preferred_range(const OutlineItem& item);

}  // namespace analysis
