#include "lexer/keyword_table.h"

#include "lexer/keyword_lookup.h"

namespace lexer {

const std::array<KeywordEntry, kKeywordCount> keyword_table = detail::kKeywordEntries;

std::optional<KeywordMatch> lookup_keyword(std::string_view word) {
  detail::FoldedWord<2> k;
  if (word.empty() || word.size() > detail::kLongestKeyword || !detail::fold_word_fast<2>(word.data(), word.size(), k)) {
    return std::nullopt;
  }
  std::uint16_t token = detail::kKeywordSlots.find(k);
  if (token == 0) return std::nullopt;
  KeywordMatch match{static_cast<TokenKind>(token & 0xFF), static_cast<DirectiveKind>(token >> 8)};
  // The table tells lengths by zero padding, which a NUL byte at the word's
  // end would pass for.
  std::size_t entry = match.kind == TokenKind::Directive ? kReservedWordCount + static_cast<std::size_t>(match.directive)
                                                        : static_cast<std::size_t>(match.kind) - kFirstReservedWord;
  if (keyword_table[entry].text.size() != word.size()) return std::nullopt;
  return match;
}

}  // namespace lexer
