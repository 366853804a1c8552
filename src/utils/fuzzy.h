// A fuzzy matcher: a pattern matches a text when its characters occur in the
// text in order; the score rewards matches at word starts, after separators,
// at camel-case humps and in runs, and charges for gaps.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace utils {

struct FuzzySettings {
  int64_t score_match = 16;
  int64_t gap_start = -3;
  int64_t gap_extension = -1;
  int64_t bonus_first_char_multiplier = 2;
  int64_t bonus_head = 8;         // first character of the text or of a word after a space
  int64_t bonus_break = 7;        // after a separator such as '.', '_' or '/'
  int64_t bonus_camel = 6;        // a capital after a small letter, a digit after a non-digit
  int64_t bonus_consecutive = 4;  // the pattern's previous character matched just before
  int64_t penalty_case_mismatch = -2;
  // Letters match whatever their case; a differing case costs the penalty.
  bool ignore_case = true;
};

struct FuzzyMatch {
  int64_t score = 0;
  std::vector<uint32_t> positions;  // byte offsets in the text, ascending
};

// Keeps its working rows between calls; one matcher per thread.
class FuzzyMatcher {
 public:
  explicit FuzzyMatcher(FuzzySettings settings = {}) : s_(settings) {}

  // The best score of `pattern` in `text`; none when it does not match. The
  // empty pattern matches every text with score 0.
  std::optional<int64_t> score(std::string_view text, std::string_view pattern);
  // The best score and the matched positions of one best alignment.
  std::optional<FuzzyMatch> match(std::string_view text, std::string_view pattern);

 private:
  bool run(std::string_view text, std::string_view pattern, bool keep_rows);
  int64_t bonus(std::string_view text, size_t j) const;
  bool same(char t, char p) const;

  FuzzySettings s_;
  std::vector<int64_t> bonus_;
  std::vector<int64_t> rows_;  // best score with pattern[i] matched at text[j], row-major
  std::vector<int64_t> prev_, cur_;
  int64_t best_ = 0;
};

}  // namespace utils
