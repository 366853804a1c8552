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

// Per word length, a bit for each first letter (folded, low five bits) that
// some keyword of that length starts with: most names are passed on this
// alone.
inline constexpr auto kKeywordShapes = [] {
  std::array<std::uint32_t, kLongestKeyword + 1> shapes{};
  for (const KeywordEntry& e : kKeywordEntries) shapes[e.text.size()] |= std::uint32_t(1) << (e.text[0] & 0x1F);
  return shapes;
}();

// Whether a word of `len` bytes (2 to kLongestKeyword) starting with the
// letter `first` may be a keyword.
constexpr bool may_be_keyword(char first, std::size_t len) {
  return (kKeywordShapes[len] >> (first & 0x1F)) & 1;
}

}  // namespace lexer::detail
