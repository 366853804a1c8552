// A text as people read it in messages and debug output: in double quotes,
// with `"` and `\` escaped, \n \r \t \0 spelled so, other control bytes as
// \u{hex}; every other byte (UTF-8 included) as it stands.
#pragma once

#include <string>
#include <string_view>

namespace utils {

void append_quoted(std::string& out, std::string_view text);
std::string quoted_text(std::string_view text);

}  // namespace utils
