// The keyword table: the 64 reserved words and the 62 contextual directive
// words, looked up ASCII-case-insensitively by the whole word.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "lexer/token_kind.h"

namespace lexer {

struct KeywordEntry {
  std::string_view text;  // spelled as the kind's name
  TokenKind kind;         // a reserved word, or Directive
  DirectiveKind directive;  // Absolute (0) for reserved words
};

inline constexpr std::size_t kKeywordCount = kReservedWordCount + kDirectiveKindCount;

extern const std::array<KeywordEntry, kKeywordCount> keyword_table;

struct KeywordMatch {
  TokenKind kind;
  DirectiveKind directive;
  friend constexpr bool operator==(KeywordMatch, KeywordMatch) = default;
};

// Absent for every word that is neither reserved nor a directive word,
// including any word with a byte of 0x80 or above.
std::optional<KeywordMatch> lookup_keyword(std::string_view word);

}  // namespace lexer
