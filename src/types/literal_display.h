// Pascal literal forms of texts: the quoted string-literal form with "#$"
// escapes for characters that are not printable, and the printability test
// behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace types::fmt {

namespace printable {
// Of a UTF-16 code unit: 32..126 below 128; from 128 on every unit but
// controls, formats, surrogates, private use, unassigned ones and separators.
bool is_printable(uint16_t unit);
}  // namespace printable

// 'abc' when every character is printable and none is a quote; otherwise
// quoted runs with doubled quotes and "#$XX" (below 256) or "#$XXXX" per
// UTF-16 unit between them: 'a'#$09''''. Pascal strings are UTF-16, so a
// character beyond U+FFFF (a surrogate pair) is always escaped. Bytes that
// are not UTF-8 show as "#$XX" of the byte.
void write_string_literal(std::string& out, std::string_view text);

}  // namespace types::fmt
