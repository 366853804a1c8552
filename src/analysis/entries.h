// The feature entries that answer position requests: the server has stored
// the code-insight cursor, and the entry asks for the unit's full module so
// that the parse stops at the cursor with a `KibitzResult`, which the entry
// turns into what the request needs. The containing-declaration search runs
// without a cursor; `lookup_sym_by_key` finds a symbol again from its key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/symbols.h"
#include "runestr/rune_str.h"
#include "sema/kibitz.h"
#include "source/positions.h"
#include "types/ids.h"

namespace db {
class QueryDb;
}

namespace analysis {

inline constexpr std::string_view kTarget = "tessit_analysis";

using db::DeclLocation;

// A request position; `character` counts bytes from the start of the line.
struct DocumentPosition {
  types::Project project;
  types::SourceFile file;
  uint32_t line = 0;
  uint32_t character = 0;
};

struct DeclTarget {
  std::string declaration;
  std::optional<std::string> documentation;
  DeclLocation location;
};

struct HoverInfo {
  std::string declaration;
  std::optional<std::string> documentation;
  types::Sym sym;
};

// The symbol implementation and type-hierarchy requests start from.
struct KibitzItem {
  types::UnitInfo unit;  // whose records hold the symbol's locations
  types::SymKey key;     // the qualified name
  std::string detail;
  std::optional<std::string> container;
  runestr::RuneStr name;
  DeclLocation location;
  db::SymbolKindCode kind = 0;
  uint8_t visibility = 0;
};

struct KibitzNothing {};
using KibitzTarget = std::variant<KibitzNothing, KibitzItem, HoverInfo, std::vector<DeclTarget>>;

// The file and byte offset of a position: the line's start plus the
// character, none for a line past the file's last line. The character is not
// compared with the line's length.
std::optional<source::FileOffset> position_to_offset(db::QueryDb& db, const DocumentPosition& position);

// The cursor's stop in the file's unit, none when the parse finished. Any
// other unwinding (cancellation) goes on.
std::optional<sema::KibitzResult> run_kibitz(db::QueryDb& db, types::Project project, types::SourceFile file);

KibitzTarget kibitz_target(db::QueryDb& db, const sema::KibitzResult& result);

// Definition and type definition (the cursor's mode decides which).
std::vector<DeclTarget> definition_targets(db::QueryDb& db, types::Project project, types::SourceFile file);
// Implementation and type hierarchy.
std::optional<KibitzItem> symbols_at_cursor(db::QueryDb& db, types::Project project, types::SourceFile file);

// The innermost declaration around the position (the unit's own when none),
// with its location.
std::optional<std::pair<types::Sym, DeclLocation>> find_enclosing_declaration(db::QueryDb& db,
                                                                              const DocumentPosition& position);
// The enclosing declaration, or, on its name, the one that contains it.
std::optional<DeclLocation> containing_declaration(db::QueryDb& db, const DocumentPosition& position);

// The symbol of `key` in the unit's interface or implementation record, 0 when absent.
types::Sym lookup_sym_by_key(db::QueryDb& db, types::UnitInfo unit, types::SymKey key);

// Where the subtypes and implementations of the symbol of `key` in `unit`
// are looked for: a package's relations hold that package's own analysis of
// each unit it reaches, so the package comes with its unit of the same file.
struct SearchScope {
  types::Package package;
  types::UnitInfo unit;
};
// The first package that reaches the unit and finds the key there: the
// active project's (none: 0), the unit's own, then each project's of the
// group in order; the unit's own package and the unit itself when none does.
SearchScope search_scope(db::QueryDb& db, types::Project active, types::UnitInfo unit, types::SymKey key);

}  // namespace analysis
