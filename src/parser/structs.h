// Structured types: class, object, record, interface and dispinterface
// bodies, helpers, class references and forward declarations, with their
// heritage lists, visibility sections and variant parts. Each body is
// analysed while it is read, in the object's own scope.
#pragma once

#include <optional>

#include "parser/parser.h"
#include "types/ids.h"

namespace parser {

// The structured type at `current`, named by `sym` (0: written in place), or
// none when `current` starts no structured type. "class", "object",
// "interface" and "dispinterface" start one only after "=", "record" anywhere.
std::optional<types::Ty> parse_structured_type(Parser& p, types::Sym sym, bool after_equal);

}  // namespace parser
