#include "lexer/keyword_table.h"

#include "lexer/keyword_lookup.h"

namespace lexer {

const std::array<KeywordEntry, kKeywordCount> keyword_table = detail::kKeywordEntries;

std::optional<KeywordMatch> lookup_keyword(std::string_view word) {
  detail::FoldedWord<2> k;
  if (word.empty() || word.size() > detail::kLongestKeyword ||
      !detail::fold_word_fast<2>(word.data(), word.size(), k)) {
    return std::nullopt;
  }
  int i = detail::kKeywordSlots.find(k);
  if (i < 0) return std::nullopt;
  return KeywordMatch{detail::kKeywordEntries[i].kind, detail::kKeywordEntries[i].directive};
}

}  // namespace lexer
