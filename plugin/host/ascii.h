// ASCII case folding for the names the IDE and Windows compare without regard
// to case (INI keys, registry paths, extensions, command ids, header names),
// by the code base's one folding rule.
#pragma once

#include <string>
#include <string_view>

#include "utils/ascii.h"

namespace host {

constexpr char FoldAscii(char c) { return utils::ascii::lower(c); }

inline std::string FoldedText(std::string_view s) { return utils::ascii::to_lower(s); }

inline bool SameTextAscii(std::string_view a, std::string_view b) { return utils::ascii::eq_ignore_case(a, b); }

inline bool StartsTextAscii(std::string_view text, std::string_view prefix) {
  return utils::ascii::starts_with_ignore_case(text, prefix);
}

// Negative, zero or positive as `a` sorts before, with or after `b`.
inline int CompareTextAscii(std::string_view a, std::string_view b) { return utils::ascii::compare_ignore_case(a, b); }

}  // namespace host
