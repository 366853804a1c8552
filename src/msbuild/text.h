// Text helpers of the project-file reader: ASCII case folding for property
// names and Unicode white-space trimming for property texts and names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace msbuild {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// Equal after mapping A-Z to a-z; every other byte compares exactly.
bool ascii_iequal(std::string_view a, std::string_view b);

// FNV-1a over the ASCII-lowercased bytes, so that ascii_iequal names hash alike.
uint64_t ascii_ihash(std::string_view text);

// Whether the text starts with a Unicode White_Space character; its length in
// bytes goes to `len` (0 when it does not).
bool starts_with_white_space(std::string_view text, size_t& len);

// The text without leading and trailing Unicode White_Space.
std::string_view trim_white_space(std::string_view text);

}  // namespace msbuild
