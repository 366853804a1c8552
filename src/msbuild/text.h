// Unicode white-space trimming for property texts and names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace msbuild {

// Whether the text starts with a Unicode White_Space character; its length in
// bytes goes to `len` (0 when it does not).
bool starts_with_white_space(std::string_view text, size_t& len);

// The text without leading and trailing Unicode White_Space.
std::string_view trim_white_space(std::string_view text);

}  // namespace msbuild
