// plugin-match PATTERN TEXT [TEXT2]: prints the match kind, its flags, the
// score and the matched spans (start,length in UTF-16 units); with TEXT2
// the pattern's first two words are matched against the two texts.
#include <cstdio>
#include <optional>
#include <string>

#include "foundation/pattern_matching.h"
#include "foundation/ui_types.h"
#include "foundation/utils.h"

namespace {

using namespace halvik;

constexpr const char* kSeparators = " .\\";

// The label is put in front of each line as it stands, so it brings its own trailing space: "text1
// " gives "text1 kind: ...", and an empty label gives "kind: ...".
void print_match(const char* label, const std::optional<TPatternMatch>& match) {
  if (!match) {
    std::printf("%s: none\n", label);
    return;
  }
  std::string flags;
  // Flags are tested in this fixed order, so the comma-joined list does not depend on how the
  // match was built.
  for (TPatternMatchFlag f : {TPatternMatchFlag::CaseSensitive, TPatternMatchFlag::PunctuationStripped,
                              TPatternMatchFlag::AfterSeparator}) {
    if (!match->Flags.Has(f)) continue;
    if (!flags.empty()) flags += ',';
    flags += PatternMatchFlagName(f);
  }
  std::string spans;
  // Two spans print as "(0,3) (5,2)": start and length, separated by a space.
  for (const TTextSpan& s : match->MatchedSpans) {
    if (!spans.empty()) spans += ' ';
    spans += "(" + std::to_string(s.Start) + "," + std::to_string(s.Length) + ")";
  }
  std::printf("%skind: %s\n", label, std::string(PatternMatchKindName(match->Kind)).c_str());
  std::printf("%sflags: %s\n", label, flags.empty() ? "none" : flags.c_str());
  std::printf("%sscore: %d\n", label, ui::GetMatchScore(*match));
  std::printf("%sspans: %s\n", label, spans.empty() ? "none" : spans.c_str());
}

}  // namespace

// Exit status 0 means a match, 1 no match and 2 wrong usage, so scripts can test the result
// without reading the output.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: plugin-match PATTERN TEXT [TEXT2]\n");
    return 2;
  }
  // Arguments are converted to UTF-16 before matching, which is why the spans count UTF-16 units
  // and not bytes.
  TPatternMatcher matcher(Utf8ToUtf16(argv[1]), kSeparators);
  if (argc == 3) {
    TPatternMatch match;
    if (!matcher.Match(Utf8ToUtf16(argv[2]), match)) {
      std::printf("no match\n");
      return 1;
    }
    print_match("", match);
    return 0;
  }
  // Each text has its own optional match; print_match writes "none" for one left empty.
  std::optional<TPatternMatch> m1, m2;
  if (!matcher.MatchWords(Utf8ToUtf16(argv[2]), Utf8ToUtf16(argv[3]), m1, m2)) {
    std::printf("no match\n");
    return 1;
  }
  print_match("text1 ", m1);
  print_match("text2 ", m2);
  return 0;
}
