/*
 * Ranks how a typed pattern fits a name by trying the strongest reading first: whole text or
 * prefix, then a substring at a word start, then characters spread over the name's humps. The
 * constructor folds the pattern and cuts it into words once; Match uses the whole pattern and
 * MatchWords the first two words, and both end in match_word. The name is split into humps only
 * when the prefix test fails. The search functions keep no state between calls except thread-local
 * buffers that are cleared before use.
 */
#include "foundation/pattern_matching.h"

#include <algorithm>

namespace halvik {

// Declared ahead because match_word, inside the unnamed namespace, fills its reused buffer through
// it, while the definition follows further down.
void split_humps(std::u16string_view text, std::vector<TTextSpan>& humps);

namespace {

constexpr size_t npos = std::u16string_view::npos;

bool is_upper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool is_lower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
char16_t lower(char16_t c) { return is_upper(c) ? char16_t(c + 32) : c; }

bool is_punctuation(char16_t c) {
  return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'~');
}

std::u16string lowered(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = lower(c);
  return out;
}

// First index from `from` where the text, folded, holds word_lower.
size_t find_folded(std::u16string_view text, std::u16string_view word_lower, size_t from) {
  // The word must already be folded, as only the text is folded here. An empty word is found at
  // once at `from`, which makes match_word report it as a prefix of any non-empty text.
  const size_t m = word_lower.size();
  if (m == 0) return from <= text.size() ? from : npos;
  if (text.size() < m) return npos;
  for (size_t i = from; i + m <= text.size(); ++i) {
    if (lower(text[i]) != word_lower[0]) continue;
    size_t k = 1;
    while (k < m && lower(text[i + k]) == word_lower[k]) ++k;
    if (k == m) return i;
  }
  return npos;
}

// The binary search relies on humps being sorted by Start, which split_humps ensures by cutting
// from left to right.
bool hump_starts_at(const std::vector<TTextSpan>& humps, size_t index) {
  auto it = std::lower_bound(humps.begin(), humps.end(), int(index),
                             [](const TTextSpan& h, int i) { return h.Start < i; });
  return it != humps.end() && it->Start == int(index);
}

bool match_substring(std::u16string_view text, std::u16string_view word, std::u16string_view word_lower, size_t pos,
                     const std::vector<TTextSpan>& humps, TPatternMatch& match) {
  // An upper-case hit is accepted where it is, even inside a run of capitals: "ml" is taken at
  // index 2 of "HTML". Any other hit must start a hump, so "at" is refused inside "Format" but
  // found in "look_at". Without such a hit the caller goes on to the hump match.
  if (!is_upper(text[pos])) {
    while (pos != npos && !hump_starts_at(humps, pos)) pos = find_folded(text, word_lower, pos + word.size());
    if (pos == npos) return false;
  }
  TPatternMatch m;
  m.Kind = TPatternMatchKind::Substring;
  if (pos > 0 && (text[pos - 1] == u'.' || text[pos - 1] == u'\\' || text[pos - 1] == u'_'))
    m.Flags.Add(TPatternMatchFlag::AfterSeparator);
  if (text.substr(pos, word.size()) == word) m.Flags.Add(TPatternMatchFlag::CaseSensitive);
  m.MatchedSpans.push_back({int(pos), int(word.size())});
  match = std::move(m);
  return true;
}

// Walks the word through the humps from left to right: each round finds the next hump that begins
// with the current character and takes as many characters from it as agree. Needs a non-empty
// word, because spans.front() is read after the loop. For "fobar" in "TFoo_Bar" the humps are T,
// Foo, _ and Bar; "fo" comes from hump 1 and "bar" from hump 3, giving the text spans {1,2} and
// {5,3}.
bool match_camel_humps(std::u16string_view text, std::u16string_view word, const std::vector<TTextSpan>& humps,
                       TPatternMatch& match) {
  const int hump_count = int(humps.size());
  thread_local std::vector<THumpMatchSpan> spans;  // reused: this runs once per candidate
  spans.clear();
  int last = -1;
  size_t p = 0;
  while (p < word.size()) {
    int found = -1;
    for (int i = last + 1; i < hump_count; ++i) {
      if (CharsMatch(word[p], text[size_t(humps[i].Start)])) {
        found = i;
        break;
      }
    }
    if (found >= 0) {
      last = found;
      const TTextSpan& hump = humps[size_t(found)];
      int count = 0;
      while (count < hump.Length && p + size_t(count) < word.size() &&
             CharsMatch(word[p + size_t(count)], text[size_t(hump.Start + count)]))
        ++count;
      p += size_t(count);
      spans.push_back({found, count});
      // No hump is left for the rest, and characters given back are only looked for further on, so
      // backtracking could not help.
      if (found == hump_count - 1 && p < word.size()) return false;
    } else {
      // Give the last matched character back; it is looked for after `last`.
      if (spans.empty()) return false;
      // "abc" in "AbBc" first takes "ab" from hump 0 and finds no hump for "c". Giving back "b"
      // leaves "a" there, and hump 1 then supplies "bc". `last` never moves back, so the loop
      // ends.
      --p;
      if (spans.back().Length > 1)
        --spans.back().Length;
      else
        spans.pop_back();
    }
  }

  const bool first_hump = spans.front().HumpIndex == 0;
  bool contiguous = true;
  bool punctuation_stripped = false;
  bool uses_last_hump = false;
  TPatternMatch m;
  for (size_t k = 0; k < spans.size(); ++k) {
    const THumpMatchSpan& s = spans[k];
    m.MatchedSpans.push_back({humps[size_t(s.HumpIndex)].Start, s.Length});
    if (s.HumpIndex == hump_count - 1) uses_last_hump = true;
    if (k == 0) continue;
    // Neighbouring humps have a gap of 1. A gap of 2 still counts as contiguous when the single
    // skipped hump begins with punctuation, as with "_" in "TFoo_Bar"; the match is then flagged
    // as PunctuationStripped. Skipping a word or more than one hump makes it non-contiguous.
    const int gap = s.HumpIndex - spans[k - 1].HumpIndex;
    if (gap <= 1) continue;
    if (gap > 2) contiguous = false;
    if (is_punctuation(text[size_t(humps[size_t(s.HumpIndex - 1)].Start)]))
      punctuation_stripped = true;
    else
      contiguous = false;
  }
  // Exact here means that the first and last humps are used with no word skipped between; the
  // humps themselves may be matched only in part, as "fb" is in "FooBar".
  if (first_hump && contiguous && uses_last_hump)
    m.Kind = TPatternMatchKind::CamelCaseExact;
  else if (first_hump)
    m.Kind = contiguous ? TPatternMatchKind::CamelCasePrefix : TPatternMatchKind::CamelCaseNonContiguousPrefix;
  else
    m.Kind = contiguous ? TPatternMatchKind::CamelCaseSubstring : TPatternMatchKind::CamelCaseNonContiguousSubstring;
  if (punctuation_stripped) m.Flags.Add(TPatternMatchFlag::PunctuationStripped);
  match = std::move(m);
  return true;
}

// Writes match only on success.
bool match_word(std::u16string_view text, std::u16string_view word, std::u16string_view word_lower,
                TPatternMatch& match) {
  // Each character of the word uses up one of the text, so a shorter text cannot match in any way.
  if (text.empty() || text.size() < word.size()) return false;
  const size_t pos = find_folded(text, word_lower, 0);
  if (pos == 0) {
    TPatternMatch m;
    if (text.size() == word.size()) {
      m.Kind = TPatternMatchKind::Exact;
      if (text == word) m.Flags.Add(TPatternMatchFlag::CaseSensitive);
    } else {
      m.Kind = TPatternMatchKind::Prefix;
      if (text.substr(0, word.size()) == word) m.Flags.Add(TPatternMatchFlag::CaseSensitive);
    }
    m.MatchedSpans.push_back({0, int(word.size())});
    match = std::move(m);
    return true;
  }
  thread_local std::vector<TTextSpan> humps;  // reused: this runs once per candidate
  split_humps(text, humps);
  // Without a folded occurrence there is no substring to test, but the humps may still match, as
  // they do for "fb" in "FooBar".
  if (pos != npos && match_substring(text, word, word_lower, pos, humps, match)) return true;
  return match_camel_humps(text, word, humps, match);
}

}  // namespace

std::string_view PatternMatchKindName(TPatternMatchKind kind) {
  switch (kind) {
    case TPatternMatchKind::Exact: return "Exact";
    case TPatternMatchKind::Prefix: return "Prefix";
    case TPatternMatchKind::Substring: return "Substring";
    case TPatternMatchKind::CamelCaseExact: return "CamelCaseExact";
    case TPatternMatchKind::CamelCasePrefix: return "CamelCasePrefix";
    case TPatternMatchKind::CamelCaseNonContiguousPrefix: return "CamelCaseNonContiguousPrefix";
    case TPatternMatchKind::CamelCaseSubstring: return "CamelCaseSubstring";
    case TPatternMatchKind::CamelCaseNonContiguousSubstring: return "CamelCaseNonContiguousSubstring";
  }
  return "?";
}

std::string_view PatternMatchFlagName(TPatternMatchFlag flag) {
  switch (flag) {
    case TPatternMatchFlag::CaseSensitive: return "CaseSensitive";
    case TPatternMatchFlag::PunctuationStripped: return "PunctuationStripped";
    case TPatternMatchFlag::AfterSeparator: return "AfterSeparator";
  }
  return "?";
}

bool CharsMatch(char16_t patternChar, char16_t textChar) { return lower(patternChar) == lower(textChar); }

std::vector<TTextSpan> SplitHumps(std::u16string_view text) {
  std::vector<TTextSpan> humps;
  split_humps(text, humps);
  return humps;
}

void split_humps(std::u16string_view text, std::vector<TTextSpan>& humps) {
  humps.clear();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    const char16_t c = text[i];
    if (is_digit(c)) {
      while (i < n && is_digit(text[i])) ++i;
    } else if (is_upper(c)) {
      ++i;
      // A capital followed by a lower-case letter starts the next hump, so "HTMLParser" gives
      // "HTML" and "Parser", and "TFoo" gives "T" and "Foo". A run at the end of the text keeps
      // its last capital.
      if (i < n && is_upper(text[i])) {
        while (i < n && is_upper(text[i]) && !(i + 1 < n && is_lower(text[i + 1]))) ++i;
      } else {
        while (i < n && is_lower(text[i])) ++i;
      }
    } else if (is_lower(c)) {
      while (i < n && is_lower(text[i])) ++i;
    } else if (c == u'_') {
      while (i < n && text[i] == u'_') ++i;
    } else {
      ++i;
    }
    humps.push_back({int(start), int(i - start)});
  }
}

// Characters from 128 up are left out of the table, which has 128 entries. Carriage return and
// line feed separate words whatever the caller passes.
TPatternMatcher::TPatternMatcher(std::u16string pattern, std::string_view separators)
    : fPattern(std::move(pattern)), fPatternLowerCase(lowered(fPattern)) {
  for (char s : separators)
    if (static_cast<unsigned char>(s) < 128) fSeparators[static_cast<unsigned char>(s)] = true;
  auto separates = [&](char16_t c) { return c == u'\r' || c == u'\n' || (c < 128 && fSeparators[c]); };

  // Words: leading spaces skipped, quoted text kept together with its quotes.
  const size_t n = fPattern.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && fPattern[i] == u' ') ++i;
    std::u16string word;
    while (i < n && !separates(fPattern[i])) {
      const char16_t c = fPattern[i++];
      word += c;
      // Separators between quotes do not split the word. A quote that is never closed takes the
      // rest of the pattern.
      if (c == u'\'' || c == u'"') {
        while (i < n && fPattern[i] != c) word += fPattern[i++];
        if (i < n) word += fPattern[i++];
      }
    }
    if (!word.empty()) fWords.push_back(std::move(word));
    if (i < n) ++i;  // the separator
  }
  // A trailing space adds an empty last word. With a space as separator, "foo " becomes "foo" and
  // "", which tells MatchWords that the second word has been started but not typed.
  if (!fPattern.empty() && fPattern.back() == u' ') fWords.emplace_back();
  for (const auto& w : fWords) fWordsLowerCase.push_back(lowered(w));
}

bool TPatternMatcher::Match(std::u16string_view text, TPatternMatch& match) const {
  if (text.empty() || fPattern.empty() || text.size() < fPattern.size()) return false;
  // A hit on the first character needs neither a search nor humps. It is reported as Prefix, also
  // when the text is just that one character.
  if (fPattern.size() == 1 && CharsMatch(fPattern[0], text[0])) {
    TPatternMatch m;
    m.Kind = TPatternMatchKind::Prefix;
    if (fPattern[0] == text[0]) m.Flags.Add(TPatternMatchFlag::CaseSensitive);
    m.MatchedSpans.push_back({0, 1});
    match = std::move(m);
    return true;
  }
  return match_word(text, fPattern, fPatternLowerCase, match);
}

bool TPatternMatcher::MatchWords(std::u16string_view text1, std::u16string_view text2,
                                 std::optional<TPatternMatch>& match1, std::optional<TPatternMatch>& match2) const {
  match1.reset();
  match2.reset();
  TPatternMatch m1, m2;
  // With a single word or no second text, the whole pattern is matched against text1, separators
  // and quotes included.
  if (text2.empty() || fWords.size() < 2) {
    if (!Match(text1, m1)) return false;
    match1 = std::move(m1);
    return true;
  }
  const std::u16string &w1 = fWords[0], &w2 = fWords[1];
  const std::u16string &l1 = fWordsLowerCase[0], &l2 = fWordsLowerCase[1];
  // While the second word is still empty, the first may match either text, and text1 is preferred.
  if (w2.empty()) {
    if (match_word(text1, w1, l1, m1)) {
      match1 = std::move(m1);
      return true;
    }
    if (match_word(text2, w1, l1, m2)) {
      match2 = std::move(m2);
      return true;
    }
    return false;
  }
  // m1 always describes text1 and m2 text2, whichever word matched them. If the first order fails
  // halfway, the m1 it left behind is overwritten when the second order succeeds.
  if ((match_word(text1, w1, l1, m1) && match_word(text2, w2, l2, m2)) ||
      (match_word(text2, w1, l1, m2) && match_word(text1, w2, l2, m1))) {
    match1 = std::move(m1);
    match2 = std::move(m2);
    return true;
  }
  return false;
}

}  // namespace halvik
