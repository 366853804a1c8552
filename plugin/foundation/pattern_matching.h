#pragma once
// Fuzzy matching of a typed pattern against candidate names: whether it
// matches, how well, and which characters matched. Texts are UTF-16 and
// positions are code-unit indexes; only ASCII letters fold case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvik {

struct TTextSpan {
  int Start = 0;
  int Length = 0;
  friend bool operator==(const TTextSpan&, const TTextSpan&) = default;
};

enum class TPatternMatchKind : uint8_t {
  Exact,
  Prefix,
  Substring,
  CamelCaseExact,
  CamelCasePrefix,
  CamelCaseNonContiguousPrefix,
  CamelCaseSubstring,
  CamelCaseNonContiguousSubstring,
};

enum class TPatternMatchFlag : uint8_t { CaseSensitive, PunctuationStripped, AfterSeparator };

class TPatternMatchFlags {
public:
  bool Has(TPatternMatchFlag f) const { return bits_ & bit(f); }
  void Add(TPatternMatchFlag f) { bits_ |= bit(f); }
  bool Empty() const { return bits_ == 0; }
  friend bool operator==(TPatternMatchFlags, TPatternMatchFlags) = default;

private:
  static uint8_t bit(TPatternMatchFlag f) { return uint8_t(1u << static_cast<unsigned>(f)); }
  uint8_t bits_ = 0;
};

struct TPatternMatch {
  TPatternMatchKind Kind = TPatternMatchKind::Exact;
  TPatternMatchFlags Flags;
  std::vector<TTextSpan> MatchedSpans;
};

struct THumpMatchSpan {
  int HumpIndex = 0;
  int Length = 0;
};

std::string_view PatternMatchKindName(TPatternMatchKind kind);
std::string_view PatternMatchFlagName(TPatternMatchFlag flag);

// Equal, or the same ASCII letter in either case.
bool CharsMatch(char16_t patternChar, char16_t textChar);
// Cuts the text into humps covering it without gaps: digit runs, an upper-
// case letter with its lower-case run (or an upper-case run that leaves the
// last capital to a following word), lower-case runs, underscore runs, and
// any other single character.
std::vector<TTextSpan> SplitHumps(std::u16string_view text);

class TPatternMatcher {
public:
  // Separators are ASCII characters that split the pattern into words.
  TPatternMatcher(std::u16string pattern, std::string_view separators);

  const std::u16string& Pattern() const { return fPattern; }
  const std::vector<std::u16string>& Words() const { return fWords; }

  bool Match(std::u16string_view text, TPatternMatch& match) const;
  // Matches the first two words against two texts (say a name and its
  // folder), in either order. A match left unset was not needed.
  bool MatchWords(std::u16string_view text1, std::u16string_view text2, std::optional<TPatternMatch>& match1,
                  std::optional<TPatternMatch>& match2) const;

private:
  std::u16string fPattern;
  std::u16string fPatternLowerCase;
  bool fSeparators[128] = {};
  std::vector<std::u16string> fWords;
  std::vector<std::u16string> fWordsLowerCase;
};

}  // namespace halvik
