/*
 * Checks the matching of a typed pattern against names, from splitting text into humps up to the
 * final scores. A pattern can match whole, as a prefix, as a substring or hump by hump, and the
 * kind found sets the base score. Patterns are also cut into words at separators, which MatchWords
 * spreads over two texts. Match either fills a TPatternMatch and tells whether it matched, or
 * fills span lists and returns a score, 0 for no match. Text is matched as UTF-16, so spans count
 * UTF-16 units.
 */
#include "foundation/pattern_matching.h"

#include <gtest/gtest.h>

#include "foundation/ui_types.h"
#include "foundation/utils.h"

namespace halvik {
namespace {

using K = TPatternMatchKind;
using F = TPatternMatchFlag;
using Spans = std::vector<TTextSpan>;
// Underscore is not listed, yet the x_bar row expects AfterSeparator, so this set isn't the only
// source of that flag.
constexpr std::string_view kSeparators = " .\\";

TPatternMatchFlags flags(std::initializer_list<F> list) {
  TPatternMatchFlags f;
  for (F x : list) f.Add(x);
  return f;
}

// A substring has to start at a hump or a capital: oba sits at index 2 of FooBar, inside Foo, and
// is refused, while mlp may start at the M of XMLParser.
TEST(PatternMatcher, MatchTable) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
    // Hump kinds depend on which humps are used. In TFooBar, tfb takes all three (Exact), tb skips
    // Foo (NonContiguousPrefix) and fb starts at the second (Substring). In TFooBarBaz, tfb stops
    // before the last hump, which makes it a Prefix.
    K kind;
    TPatternMatchFlags flags;
    // The kind sets the base, for instance 80 for Substring and 70 for CamelCaseExact;
    // AfterSeparator adds 5, PunctuationStripped takes off 5 and CaseSensitive changes nothing. So
    // pas in Unit1.pas gets 80 + 5 = 85.
    int score;
    Spans spans;
  } cases[] = {
      {"fb", "FooBar", true, K::CamelCaseExact, {}, 70, {{0, 1}, {3, 1}}},
      {"bar", "FooBar", true, K::Substring, {}, 80, {{3, 3}}},
      {"pas", "Unit1.pas", true, K::Substring, flags({F::AfterSeparator, F::CaseSensitive}), 85, {{6, 3}}},
      {"oba", "FooBar", false},
      {"ob", "FooBar", false},
      {"FB", "FooXBar", true, K::CamelCaseNonContiguousPrefix, {}, 50, {{0, 1}, {4, 1}}},
      {"FB", "Foo_Bar", true, K::CamelCaseExact, flags({F::PunctuationStripped}), 65, {{0, 1}, {4, 1}}},
      {"a", "a", true, K::Prefix, flags({F::CaseSensitive}), 90, {{0, 1}}},
      {"foo", "Foo", true, K::Exact, {}, 100, {{0, 3}}},
      {"foo", "foo", true, K::Exact, flags({F::CaseSensitive}), 100, {{0, 3}}},
      {"FOO", "foo", true, K::Exact, {}, 100, {{0, 3}}},
      {"Foo", "FooBar", true, K::Prefix, flags({F::CaseSensitive}), 90, {{0, 3}}},
      {"foo", "FooBar", true, K::Prefix, {}, 90, {{0, 3}}},
      {"unit", "Unit1.pas", true, K::Prefix, {}, 90, {{0, 4}}},
      {"F", "FooBar", true, K::Prefix, flags({F::CaseSensitive}), 90, {{0, 1}}},
      {"f", "FooBar", true, K::Prefix, {}, 90, {{0, 1}}},
      {"b", "FooBar", true, K::Substring, {}, 80, {{3, 1}}},
      {"foobarbaz", "FooBar", false},
      {"FBX", "FB", false},  // shorter than the pattern, even by humps
      {"xp", "XMLParser", true, K::CamelCaseExact, {}, 70, {{0, 1}, {3, 1}}},
      {"mlp", "XMLParser", true, K::Substring, {}, 80, {{1, 3}}},  // the occurrence starts at a capital
      {"parser", "XMLParser", true, K::Substring, {}, 80, {{3, 6}}},
      {"fb", "TFooBar", true, K::CamelCaseSubstring, {}, 40, {{1, 1}, {4, 1}}},
      {"tb", "TFooBar", true, K::CamelCaseNonContiguousPrefix, {}, 50, {{0, 1}, {4, 1}}},
      {"tfb", "TFooBar", true, K::CamelCaseExact, {}, 70, {{0, 1}, {1, 1}, {4, 1}}},
      {"tfb", "TFooBarBaz", true, K::CamelCasePrefix, {}, 60, {{0, 1}, {1, 1}, {4, 1}}},
      {"fb", "TFooXyBar", true, K::CamelCaseNonContiguousSubstring, {}, 30, {{1, 1}, {6, 1}}},
      {"ab1", "AB1", true, K::Exact, {}, 100, {{0, 3}}},
      {"a1", "AB1", true, K::CamelCaseExact, {}, 70, {{0, 1}, {2, 1}}},
      {"fop", "FoOp", true, K::CamelCaseExact, {}, 70, {{0, 1}, {2, 2}}},  // 'o' given back to the next hump
      {"bar", "foobarBar", true, K::Substring, {}, 80, {{6, 3}}},           // the second occurrence starts a hump
      {"bar", "x_bar", true, K::Substring, flags({F::AfterSeparator, F::CaseSensitive}), 85, {{2, 3}}},
      {"fb", "Foo.Bar", true, K::CamelCaseExact, flags({F::PunctuationStripped}), 65, {{0, 1}, {4, 1}}},
      {"fb", "Foo..Bar", true, K::CamelCaseNonContiguousPrefix, flags({F::PunctuationStripped}), 45, {{0, 1}, {5, 1}}},
      {"\xC3\xA9", "\xC3\x89tat", false},  // only ASCII letters fold
      {"\xC3\xA9", "\xC3\x89t\xC3\xA9", true, K::Substring, flags({F::CaseSensitive}), 80, {{2, 1}}},
      {"x", "", false},
      {"", "Foo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    TPatternMatcher matcher(Utf8ToUtf16(c.pattern), kSeparators);
    TPatternMatch match;
    ASSERT_EQ(matcher.Match(Utf8ToUtf16(c.text), match), c.matches);
    // Rows without a match leave the remaining columns at their defaults, which say nothing about
    // the expected result.
    if (!c.matches) continue;
    EXPECT_EQ(PatternMatchKindName(match.Kind), PatternMatchKindName(c.kind));
    EXPECT_TRUE(match.Flags == c.flags);
    EXPECT_EQ(ui::GetMatchScore(match), c.score);
    EXPECT_EQ(match.MatchedSpans, c.spans);
  }
}

// In a run of capitals the last one belongs to the lower-case letters after it, so ABc gives A and
// Bc. Digits and punctuation form humps of their own, and a run such as __ stays together.
TEST(PatternMatcher, Humps) {
  struct Case {
    const char* text;
    std::vector<std::string> humps;
  } cases[] = {
      {"XMLParser", {"XML", "Parser"}},
      {"TFooBar", {"T", "Foo", "Bar"}},
      {"AB1", {"AB", "1"}},
      {"Unit1.pas", {"Unit", "1", ".", "pas"}},
      {"foo__bar12x", {"foo", "__", "bar", "12", "x"}},
      {"a b\\c", {"a", " ", "b", "\\", "c"}},
      {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9", "t", "\xC3\xA9"}},
      {"ABc", {"A", "Bc"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::u16string text = Utf8ToUtf16(c.text);
    std::vector<std::string> got;
    // Humps must tile the text: each starts where the one before ended, and none is empty.
    int covered = 0;
    for (const TTextSpan& h : SplitHumps(text)) {
      EXPECT_EQ(h.Start, covered) << c.text;
      EXPECT_GT(h.Length, 0) << c.text;
      covered += h.Length;
      got.push_back(Utf16ToUtf8(std::u16string_view(text).substr(size_t(h.Start), size_t(h.Length))));
    }
    EXPECT_EQ(got, c.humps) << c.text;
  }
}

TEST(PatternMatcher, Words) {
  struct Case {
    const char* pattern;
    // Leading separators vanish, but trailing ones, however many, leave a single empty word.
    // Quotes keep the separators between them inside the word. A line break splits as well,
    // although kSeparators doesn't hold it.
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {" ", {""}},
      {"foo ", {"foo", ""}},
      {"foo  ", {"foo", ""}},
      {"foo bar", {"foo", "bar"}},
      {"  foo..bar\\baz", {"foo", "bar", "baz"}},
      {"'a b'.c", {"'a b'", "c"}},
      {"\"x.y\" z", {"\"x.y\"", "z"}},
      {"a'b c'd e", {"a'b c'd", "e"}},
      {"'open", {"'open"}},
      {"a\r\nb", {"a", "b"}},
  };
  for (const Case& c : cases) {
    ui::TPatternMatcher matcher(Utf8ToUtf16(c.pattern), kSeparators);
    std::vector<std::string> got;
    for (const auto& w : matcher.GetWords()) got.push_back(Utf16ToUtf8(w));
    EXPECT_EQ(got, c.words) << "pattern '" << c.pattern << "'";
    // A lone separator still counts as a pattern, because it yields one empty word.
    EXPECT_EQ(matcher.HasPattern(), !c.words.empty()) << c.pattern;
  }
}

TEST(PatternMatcher, MatchWordsAgainstTwoTexts) {
  struct Case {
    const char* pattern;
    const char* text1;
    const char* text2;
    bool matches;
    // No value means that no word was matched to that text. For foo with a trailing space, xfoo is
    // refused, so foo goes to the second text and the first stays unset.
    std::optional<Spans> spans1;
    std::optional<Spans> spans2;
  } cases[] = {
      {"foo bar", "FooThing", "barn", true, Spans{{0, 3}}, Spans{{0, 3}}},
      {"foo bar", "barn", "FooThing", true, Spans{{0, 3}}, Spans{{0, 3}}},  // the words swap texts
      {"fb src", "FooBar", "C:\\src\\", true, Spans{{0, 1}, {3, 1}}, Spans{{3, 3}}},
      {"foo bar baz", "FooX", "BarY", true, Spans{{0, 3}}, Spans{{0, 3}}},  // a third word is ignored
      {"foo ", "xfoo", "Foo", true, std::nullopt, Spans{{0, 3}}},
      {"foo ", "Foo", "Foo", true, Spans{{0, 3}}, std::nullopt},
      {"foo bar", "foo bar thing", "", true, Spans{{0, 7}}, std::nullopt},  // no second text: the whole pattern
      {"foo", "Foo", "Bar", true, Spans{{0, 3}}, std::nullopt},
      {"foo bar", "x", "y", false},
      {"foo bar", "Foo", "Baz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text1 + " / " + c.text2);
    TPatternMatcher matcher(Utf8ToUtf16(c.pattern), kSeparators);
    std::optional<TPatternMatch> m1, m2;
    ASSERT_EQ(matcher.MatchWords(Utf8ToUtf16(c.text1), Utf8ToUtf16(c.text2), m1, m2), c.matches);
    if (!c.matches) continue;
    // An ASSERT leaves the test on a mismatch, so the dereferences below never read an empty
    // optional.
    ASSERT_EQ(m1.has_value(), c.spans1.has_value());
    ASSERT_EQ(m2.has_value(), c.spans2.has_value());
    if (m1) {
      EXPECT_EQ(m1->MatchedSpans, *c.spans1);
    }
    if (m2) {
      EXPECT_EQ(m2->MatchedSpans, *c.spans2);
    }
  }
}

TEST(PatternMatcher, InterfaceScoresAndLists) {
  ui::TPatternMatcher matcher(u"fb src", kSeparators);
  // Starting with spans that the matches can't produce shows whether a list was replaced, emptied
  // or left alone.
  Spans a{{9, 9}}, b{{8, 8}};
  // One text: spans on success, emptied on failure.
  EXPECT_EQ(ui::TPatternMatcher(u"pas", kSeparators).Match(u"Unit1.pas", a), 85);
  EXPECT_EQ(a, (Spans{{6, 3}}));
  EXPECT_EQ(ui::TPatternMatcher(u"oba", kSeparators).Match(u"FooBar", a), 0);
  EXPECT_TRUE(a.empty());
  // Two texts: the higher score; lists untouched on failure.
  EXPECT_EQ(matcher.Match(u"FooBar", u"C:\\src\\", a, b), 85);  // 70 and 85
  EXPECT_EQ(a, (Spans{{0, 1}, {3, 1}}));
  EXPECT_EQ(b, (Spans{{3, 3}}));
  Spans keep1{{1, 1}}, keep2{{2, 2}};
  EXPECT_EQ(matcher.Match(u"Nothing", u"Here", keep1, keep2), 0);
  EXPECT_EQ(keep1, (Spans{{1, 1}}));
  EXPECT_EQ(keep2, (Spans{{2, 2}}));
  // An unfilled record counts 0 and gives an empty list.
  Spans c{{5, 5}}, d{{5, 5}};
  EXPECT_EQ(ui::TPatternMatcher(u"foo ", kSeparators).Match(u"x", u"Foo", c, d), 100);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(d, (Spans{{0, 3}}));
  // The pattern comes back as typed, separator included, not as its words.
  EXPECT_EQ(matcher.GetPattern(), u"fb src");
}

}  // namespace
}  // namespace halvik
