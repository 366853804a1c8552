/*
 * Keeps a row's match result and ranks rows by it: Match fills the score and name spans that
 * Compare later reads, so a list is matched before it is sorted.
 */
#include "features/navigable_items.h"

#include "foundation/utils.h"
#include "host/ascii.h"

namespace corvane {

void TPresentableItem::ResetMatch() {
  score_ = 0;
  name_matches_.clear();
  description_matches_.clear();
  location_matches_.clear();
}

bool TPresentableItem::Match(const IPatternMatcher& matcher) {
  score_ = matcher.Match(halvik::Utf8ToUtf16(name_), name_matches_);
  return score_ > 0;
}

int TPresentableItem::Compare(INavigableItem& left, INavigableItem& right) {
  const bool left_named = !left.GetNameMatches().empty();
  const bool right_named = !right.GetNameMatches().empty();
  if (left_named != right_named) return left_named ? -1 : 1;
  // Two rows with name matches that score 8 and 5 give -1 when the 8 is on the left.
  const int left_score = left.GetScore(), right_score = right.GetScore();
  if (left_score != right_score) return right_score < left_score ? -1 : 1;
  return host::CompareTextAscii(left.GetSortText(), right.GetSortText());
}

}  // namespace corvane
