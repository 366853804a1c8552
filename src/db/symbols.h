// The facts every language feature shows about a symbol: its display texts,
// its kind code and the line and character ranges of its declaration.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "runestr/rune_str.h"
#include "source/source_map.h"
#include "types/display.h"
#include "types/ids.h"
#include "types/symbol_kind.h"
#include "types/unit_source_map.h"

namespace db {

class QueryDb;

using types::SymbolKindCode;

// Zero-based lines and byte characters.
struct LineRange {
  uint32_t start_line = 0;
  uint32_t start_character = 0;
  uint32_t end_line = 0;
  uint32_t end_character = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// A declaration: the file (0: none), the whole declaration and its name.
struct DeclLocation {
  types::SourceFile file;
  LineRange range;
  LineRange selection_range;
  friend bool operator==(const DeclLocation&, const DeclLocation&) = default;
};

// One declared symbol of a unit.
struct UnitSymbol {
  runestr::RuneStr detail;
  std::optional<runestr::RuneStr> container;  // the enclosing type's name; none at unit level
  runestr::RuneStr name;
  DeclLocation first_location;  // file 0 when declared once
  DeclLocation latest_location;
  SymbolKindCode kind = 0;
  uint8_t visibility = 0;
  friend bool operator==(const UnitSymbol&, const UnitSymbol&) = default;
};

// Display option bytes the features use.
inline constexpr uint8_t kDisplayName = types::fmt::kShowName;
inline constexpr uint8_t kDisplayTail = types::fmt::kShowTail;
inline constexpr uint8_t kDisplayQualifiedName = types::fmt::kShowName | types::fmt::kShowQualifier;
inline constexpr uint8_t kDisplayDeclaration =
    types::fmt::kShowKeyword | types::fmt::kShowName | types::fmt::kShowTail | types::fmt::kShowQualifier;
inline constexpr uint8_t kDisplayParent = kDisplayQualifiedName | types::fmt::kShowUnits;

// The display of `sym` under `options`; the tail shows the declared type.
types::fmt::SymDisplay symbol_info(QueryDb& db, types::Sym sym, uint8_t options);
// The same for the single option bit `option`.
types::fmt::SymDisplay symbol_info_for(QueryDb& db, types::Sym sym, uint8_t option);
SymbolKindCode symbol_kind(QueryDb& db, types::Sym sym);

// One declaration span converted through the unit's source map. A
// declaration that does not lie wholly in its name's file gets the name's
// range as both ranges.
DeclLocation range_of_location(QueryDb& db, const types::loc::Span& span, const source::SourceMap& map);

// The implementation record of a unit's module (itself when it is one).
types::Unit module_unit(QueryDb& db, types::Unit unit);

// Whether `sym` is a method of an interface or dispatch-interface type.
bool is_interface_method(QueryDb& db, types::Sym sym);

// The unit whose records hold the declaration of `sym` and the location of
// its latest span.
std::optional<std::pair<types::Unit, DeclLocation>> locate_declaration(QueryDb& db, types::Sym sym);

// The location of the `first` (when asked and present) or the latest span of
// `sym` in `unit`'s records; none without a source map, an entry or a file.
std::optional<DeclLocation> declaration_in_unit(QueryDb& db, types::Unit unit, types::Sym sym, bool first = false);

// Every declared symbol of a unit (the implementation record of its module),
// members after their type, overloads earliest first.
std::vector<UnitSymbol> unit_symbols(QueryDb& db, types::Unit unit);

}  // namespace db
