// Inline keyword lookup for the lexer's word rule (internal to the module).
#pragma once

#include "lexer/keyword_table.h"
#include "lexer/word_table.h"

namespace lexer::detail {

inline constexpr std::array<KeywordEntry, kKeywordCount> kKeywordEntries = {{
#define CORVANE_KEYWORD(Name) {#Name, TokenKind::Name, DirectiveKind::Absolute},
#include "lexer/token_kinds.def"
#define CORVANE_DIRECTIVE(Name) {#Name, TokenKind::Directive, DirectiveKind::Name},
#include "lexer/directive_kinds.def"
}};

// The longest reserved or directive word ("Implementation", "Initialization",
// "ResourceString") has 14 letters.
inline constexpr std::size_t kLongestKeyword = 14;

constexpr std::array<std::string_view, kKeywordCount> keyword_texts() {
  std::array<std::string_view, kKeywordCount> out{};
  for (std::size_t i = 0; i < kKeywordCount; ++i) out[i] = kKeywordEntries[i].text;
  return out;
}

inline constexpr auto kKeywordWords = make_word_table<kKeywordCount, 2, 11>(keyword_texts());

}  // namespace lexer::detail
