/*
 * Tests FuzzyMatcher, which looks for a pattern's letters in order inside a text, ignoring case
 * for acceptance but not for the score. score gives a number or nothing; match adds the positions
 * of the letters it chose. The ranking tests compare scores with each other, so they fix an order
 * and not exact values.
 */
#include "utils/fuzzy.h"

#include <string>

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(Fuzzy, AcceptsThePatternsLettersInOrder) {
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"TForm1", "tfm", true}, {"tframe", "tfm", true}, {"Frame", "tfm", false}, {"", "a", false},
      {"abc", "abcd", false},  {"abc", "", true},       {"a_b", "ab", true},     {"ba", "ab", false},
  };
  FuzzyMatcher m;
  for (const Case& c : cases) EXPECT_EQ(m.score(c.text, c.pattern).has_value(), c.matches) << c.text << " / " << c.pattern;
  EXPECT_EQ(m.score("anything", ""), 0);
}

TEST(Fuzzy, WordStartsAndRunsRankAboveScatteredLetters) {
  FuzzyMatcher m;
  auto score = [&](const char* text, const char* pattern) { return m.score(text, pattern).value_or(-1000); };
  EXPECT_GT(score("TForm1", "tfm"), score("txxfxxxxxm", "tfm"));
  // The letters lie equally far apart in both texts (0, 1, 4 and 2, 3, 6), so the word starts must
  // decide.
  EXPECT_GT(score("TForm1", "tfm"), score("attfoom", "tfm"));
  EXPECT_GT(score("GetValue", "gv"), score("grove", "gv"));
  EXPECT_GT(score("get_value", "gv"), score("grove", "gv"));
  EXPECT_GT(score("Create", "crea"), score("SecretArea", "crea"));
  // The same letters in the pattern's case score higher.
  EXPECT_GT(score("Foo", "Foo"), score("Foo", "foo"));
}

TEST(Fuzzy, PositionsAreOneBestAlignment) {
  FuzzyMatcher m;
  auto r = m.match("TFormMain", "tfm");
  ASSERT_TRUE(r);
  // The m at 4 is nearer, but the M at 5 starts a word and wins.
  EXPECT_EQ(r->positions, (std::vector<uint32_t>{0, 1, 5}));
  EXPECT_EQ(r->score, m.score("TFormMain", "tfm"));
  auto gap = m.match("a-b--c", "abc");
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->positions, (std::vector<uint32_t>{0, 2, 5}));
  EXPECT_FALSE(m.match("abc", "x"));
}

}  // namespace
}  // namespace utils
