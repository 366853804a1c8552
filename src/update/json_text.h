// Compact JSON text as the update service reads and signs it: strings with
// only the escapes JSON requires, everything else as its UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace update {

// Appends `text` between double quotes: `"` and `\` escaped by a backslash,
// \b \f \n \r \t, other bytes below 0x20 as \u00xx (lower-case hex).
void append_json_string(std::string& out, std::string_view text);

// Appends `"name":` ahead of a member's value, with a "," before every member
// but the first of its object.
void append_json_member(std::string& out, std::string_view name);

}  // namespace update
