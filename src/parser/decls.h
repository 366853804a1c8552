// Declaration sections: label, const, type, var, threadvar, resourcestring
// and exports, with routine headings passed over (their bodies' local
// declarations are read in a routine scope).
#pragma once

#include <cstdint>
#include <optional>

#include "parser/parser.h"
#include "sema/kibitz.h"

namespace parser {

// Returns at the first token that begins no section and no routine.
void parse_declaration_sections(Parser& p, sema::KibitzSite site);
// A hint directive's symbol-flag bits, consumed; none when `current` is no hint.
std::optional<std::uint16_t> parse_hint_directive(Parser& p);
// Attribute lists read as bracket groups, each in its own node.
void skip_attributes(Parser& p);

}  // namespace parser
