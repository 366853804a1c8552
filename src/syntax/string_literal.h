// The value of a StringLiteral token's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace syntax {

// The UTF-8 string that a chain of quoted parts, "#" character codes and "^"
// control characters denotes, or that a multi-line text block denotes (the
// opening line end and the closing line dropped, the closing line's
// indentation stripped from every line). Absent when the text is not
// well formed: empty, an unclosed quote, a code that is empty, holds "_", is
// above 0xFFFF or a surrogate, a "^" at the end or before a non-ASCII byte,
// or any other byte where an element must start.
std::optional<std::string> decode_string_literal(std::string_view text);

}  // namespace syntax
