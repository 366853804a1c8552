/*
 * Turns the matcher's verdict on a candidate into one number and hands out the spans to highlight.
 * Both Match overloads ask matcher_ first and score through GetMatchScore, which gives 25 to 105
 * for the listed kinds, so 0 stays free to mean no match.
 */
#include "foundation/ui_types.h"

#include <algorithm>

namespace ui {

using halvik::TPatternMatchFlag;
using halvik::TPatternMatchKind;

int GetMatchScore(const TPatternMatch& match) {
  int score = 0;
  switch (match.Kind) {
    case TPatternMatchKind::Exact: score = 100; break;
    case TPatternMatchKind::Prefix: score = 90; break;
    case TPatternMatchKind::Substring: score = 80; break;
    case TPatternMatchKind::CamelCaseExact: score = 70; break;
    case TPatternMatchKind::CamelCasePrefix: score = 60; break;
    case TPatternMatchKind::CamelCaseNonContiguousPrefix: score = 50; break;
    case TPatternMatchKind::CamelCaseSubstring: score = 40; break;
    case TPatternMatchKind::CamelCaseNonContiguousSubstring: score = 30; break;
  }
  // Kinds lie 10 apart and a flag moves the score by 5, so flags can level neighbouring kinds but
  // not swap them: Substring after a separator and Prefix with stripped punctuation both give 85.
  if (match.Flags.Has(TPatternMatchFlag::AfterSeparator)) score += 5;
  if (match.Flags.Has(TPatternMatchFlag::PunctuationStripped)) score -= 5;
  return score;
}

int TPatternMatcher::Match(std::u16string_view text, std::vector<TTextSpan>& matches) const {
  TPatternMatch match;
  if (!matcher_.Match(text, match)) {
    matches.clear();
    return 0;
  }
  matches = std::move(match.MatchedSpans);
  return GetMatchScore(match);
}

int TPatternMatcher::Match(std::u16string_view text1, std::u16string_view text2, std::vector<TTextSpan>& matches1,
                           std::vector<TTextSpan>& matches2) const {
  std::optional<TPatternMatch> m1, m2;
  if (!matcher_.MatchWords(text1, text2, m1, m2)) return 0;
  // A side without a match scores 0 and gets an empty list.
  const int score1 = m1 ? GetMatchScore(*m1) : 0;
  const int score2 = m2 ? GetMatchScore(*m2) : 0;
  matches1 = m1 ? std::move(m1->MatchedSpans) : std::vector<TTextSpan>();
  matches2 = m2 ? std::move(m2->MatchedSpans) : std::vector<TTextSpan>();
  return std::max(score1, score2);
}

}  // namespace ui
