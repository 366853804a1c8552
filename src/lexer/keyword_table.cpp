#include "lexer/keyword_table.h"

#include "lexer/keyword_lookup.h"

namespace lexer {

const std::array<KeywordEntry, kKeywordCount> keyword_table = detail::kKeywordEntries;

std::optional<KeywordMatch> lookup_keyword(std::string_view word) {
  int i = detail::kKeywordWords.find(word);
  if (i < 0) return std::nullopt;
  return KeywordMatch{detail::kKeywordEntries[i].kind, detail::kKeywordEntries[i].directive};
}

}  // namespace lexer
