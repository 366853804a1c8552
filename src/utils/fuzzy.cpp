/*
 * Scores and aligns a pattern against a text by dynamic programming, one row per pattern
 * character. Both entry points answer the empty pattern themselves and leave the rest to run,
 * which fills bonus_ and best_ and, on request, rows_. A score needs only two rolling rows, while
 * match walks the full table backwards to recover positions, so it relies on the bonus_ and rows_
 * of the run it has just made.
 */
#include "utils/fuzzy.h"

#include <algorithm>
#include <limits>

#include "utils/ascii.h"

namespace utils {
namespace {

// Marks a cell that no alignment reaches. It is compared for before a cost is added, so no score
// builds on it.
constexpr int64_t kNone = std::numeric_limits<int64_t>::min() / 4;

enum class CharClass { Space, Separator, Lower, Upper, Digit };

CharClass class_of(char c) {
  if (ascii::is_lower(c)) return CharClass::Lower;
  if (ascii::is_upper(c)) return CharClass::Upper;
  if (ascii::is_digit(c)) return CharClass::Digit;
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return CharClass::Space;
  // Bytes of UTF-8 sequences count as letters, so no bonus falls inside one.
  if (static_cast<unsigned char>(c) >= 0x80) return CharClass::Lower;
  return CharClass::Separator;
}

bool is_word(CharClass c) { return c != CharClass::Space && c != CharClass::Separator; }

// Taking the earliest fitting character finds a subsequence whenever there is one, so hopeless
// pairs skip the n * m table. The equality rule must stay that of same().
bool is_subsequence(std::string_view text, std::string_view pattern, bool ignore_case) {
  size_t i = 0;
  for (char t : text) {
    if (i == pattern.size()) break;
    char p = pattern[i];
    if (t == p || (ignore_case && ascii::lower(t) == ascii::lower(p))) ++i;
  }
  return i == pattern.size();
}

}  // namespace

// With the default settings, "fooBar_x2" gives 8 to 'f', 6 to 'B', 7 to 'x' and 6 to '2'.
int64_t FuzzyMatcher::bonus(std::string_view text, size_t j) const {
  CharClass cur = class_of(text[j]);
  if (j == 0) return is_word(cur) ? s_.bonus_head : 0;
  CharClass prev = class_of(text[j - 1]);
  if (!is_word(cur)) return 0;
  if (prev == CharClass::Space) return s_.bonus_head;
  if (prev == CharClass::Separator) return s_.bonus_break;
  if (prev == CharClass::Lower && cur == CharClass::Upper) return s_.bonus_camel;
  if (prev != CharClass::Digit && cur == CharClass::Digit) return s_.bonus_camel;
  return 0;
}

bool FuzzyMatcher::same(char t, char p) const {
  return t == p || (s_.ignore_case && ascii::lower(t) == ascii::lower(p));
}

bool FuzzyMatcher::run(std::string_view text, std::string_view pattern, bool keep_rows) {
  const size_t n = pattern.size(), m = text.size();
  if (n > m || !is_subsequence(text, pattern, s_.ignore_case)) return false;
  bonus_.resize(m);
  for (size_t j = 0; j < m; ++j) bonus_[j] = bonus(text, j);
  prev_.assign(m, kNone);
  cur_.assign(m, kNone);
  if (keep_rows) rows_.assign(n * m, kNone);

  auto matched = [&](size_t i, size_t j) {
    int64_t v = s_.score_match + bonus_[j] * (i == 0 ? s_.bonus_first_char_multiplier : 1);
    if (text[j] != pattern[i]) v += s_.penalty_case_mismatch;
    return v;
  };

  for (size_t i = 0; i < n; ++i) {
    int64_t gap = kNone;  // best M[i-1][k] for k <= j-2 plus the gap's cost
    for (size_t j = 0; j < m; ++j) {
      // Carries the best gapped predecessor along the row, so no inner loop over k is needed. With
      // the defaults, "ab" in "axb" scores 16 + 8 * 2 = 32 for 'a', 29 after the gap, and 45 with
      // 'b'; in "ab" it is 32 + 4 + 16 = 52.
      if (i > 0 && j >= 2) gap = std::max(gap == kNone ? kNone : gap + s_.gap_extension,
                                          prev_[j - 2] == kNone ? kNone : prev_[j - 2] + s_.gap_start);
      int64_t v = kNone;
      if (j >= i && same(text[j], pattern[i])) {
        if (i == 0) {
          v = matched(i, j);
        } else {
          int64_t before = std::max(j >= 1 && prev_[j - 1] != kNone ? prev_[j - 1] + s_.bonus_consecutive : kNone, gap);
          if (before != kNone) v = matched(i, j) + before;
        }
      }
      cur_[j] = v;
    }
    if (keep_rows) std::copy(cur_.begin(), cur_.end(), rows_.begin() + i * m);
    // The finished row becomes the previous one; the old contents of cur_ are overwritten cell by
    // cell in the next pass.
    std::swap(prev_, cur_);
  }
  best_ = *std::max_element(prev_.begin(), prev_.end());
  return best_ != kNone;
}

std::optional<int64_t> FuzzyMatcher::score(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return 0;
  if (!run(text, pattern, false)) return std::nullopt;
  return best_;
}

std::optional<FuzzyMatch> FuzzyMatcher::match(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return FuzzyMatch{};
  if (!run(text, pattern, true)) return std::nullopt;
  const size_t n = pattern.size(), m = text.size();
  auto at = [&](size_t i, size_t j) { return rows_[i * m + j]; };
  FuzzyMatch out{best_, std::vector<uint32_t>(n)};
  size_t j = 0;
  while (at(n - 1, j) != best_) ++j;
  for (size_t i = n - 1;; --i) {
    out.positions[i] = uint32_t(j);
    if (i == 0) break;
    // Takes off the cell's own share, leaving what its predecessor gave. The first-character
    // multiplier is absent because i > 0 here.
    int64_t own = at(i, j) - (s_.score_match + bonus_[j] + (text[j] != pattern[i] ? s_.penalty_case_mismatch : 0));
    if (j >= 1 && at(i - 1, j - 1) != kNone && at(i - 1, j - 1) + s_.bonus_consecutive == own) {
      j = j - 1;
      continue;
    }
    // The gap that gave `own`: k <= j - 2 with M[i-1][k] + gap cost == own.
    size_t k = j - 2;
    // Tries the nearest k first; k = 0 needs no test, being the only candidate left.
    while (k > 0) {
      int64_t v = at(i - 1, k);
      if (v != kNone && v + s_.gap_start + int64_t(j - k - 2) * s_.gap_extension == own) break;
      --k;
    }
    j = k;
  }
  return out;
}

}  // namespace utils
