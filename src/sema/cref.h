// Documentation cross-references: the symbol that a parsed `cref` names,
// first as seen from the documented symbol's scopes, then as a dotted unit
// name followed by members ("System.SysUtils.Format"). 0 when nothing matches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runestr/rune_str.h"
#include "types/db.h"
#include "types/ids.h"

namespace sema::cref {

struct CrefSegment {
  runestr::RuneStr name;
  std::optional<std::vector<runestr::RuneStr>> type_params;
  std::uint8_t arity() const {
    return type_params ? static_cast<std::uint8_t>(std::min<std::size_t>(type_params->size(), 255)) : 0;
  }
};

// What the resolution needs of a parsed cross-reference.
struct ParsedCref {
  std::optional<std::string> unit_qualifier;
  std::vector<CrefSegment> path;  // source order, at least one
};

// "Unit|A<T>.B" as written, for log lines.
std::string cref_text(const ParsedCref& cref);

types::Sym resolve_cref(types::Db& db, types::Unit unit, types::Sym documented, const ParsedCref& cref);
types::Sym resolve_cref_unit_prefix(types::Db& db, types::Package package, const ParsedCref& cref);

}  // namespace sema::cref
