#include "lexer/keyword_table.h"

#include "lexer/keyword_lookup.h"

namespace lexer {

const std::array<KeywordEntry, kKeywordCount> keyword_table = detail::kKeywordEntries;

std::optional<KeywordMatch> lookup_keyword(std::string_view word) {
  detail::FoldedWord<2> k;
  // The table tells lengths by zero padding, which a NUL byte at the end of
  // a word would pass for; a NUL byte inside a word matches no keyword.
  if (word.empty() || word.size() > detail::kLongestKeyword || word.back() == '\0' ||
      !detail::fold_word_fast<2>(word.data(), word.size(), k)) {
    return std::nullopt;
  }
  std::uint16_t token = detail::kKeywordSlots.find(k);
  if (token == 0) return std::nullopt;
  return KeywordMatch{static_cast<TokenKind>(token & 0xFF), static_cast<DirectiveKind>(token >> 8)};
}

}  // namespace lexer
