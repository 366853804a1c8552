/*
 * Checks the line table, both directions of lookup and span conversion on short texts with known
 * answers, then compares line_col_of with a slow scan over random texts full of mixed line ends.
 * The generator has a constant seed, so a failing round comes back on the next run.
 */
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "source/line_map.h"

namespace source {
namespace {

// Returns by value because line_starts() refers into a temporary map that is gone after the
// return.
std::vector<std::uint32_t> starts_of(std::string_view text) {
  return LineMap::from_text(text).line_starts();
}

TEST(LineMap, LineStarts) {
  struct Case {
    std::string_view text;
    std::vector<std::uint32_t> starts;
  };
  // CR LF is one line end but LF CR is two, so "a\n\rb" has starts at 2 and 3.
  const Case cases[] = {
      {"", {0}},
      {"a\r\nb", {0, 3}},
      {"a\rb", {0, 2}},
      {"a\n\rb", {0, 2, 3}},
      {"a\r", {0, 2}},
      {"\n", {0, 1}},
      {"\r\n", {0, 2}},
      {"\r\r\n\n", {0, 1, 3, 4}},
      {"abc", {0}},
      {"unit A;\r\ninterface\nimplementation\rend.\r\n", {0, 9, 19, 34, 40}},
      // Line ends on both sides of a 16-byte block boundary.
      {"0123456789abcde\r\n0123456789abcdef\n", {0, 17, 34}},
  };
  for (const Case& c : cases) EXPECT_EQ(starts_of(c.text), c.starts) << testing::PrintToString(c.text);
}

TEST(LineMap, OffsetOf) {
  // Lines start at 0, 3 and 7. The final line end opens an empty third line whose start equals the
  // text's length.
  LineMap map = LineMap::from_text("ab\ncd\r\n");
  ASSERT_EQ(map.line_count(), 3u);
  EXPECT_EQ(map.offset_of(0, 0), 0u);
  EXPECT_EQ(map.offset_of(1, 1), 4u);
  EXPECT_EQ(map.offset_of(2, 0), 7u);
  EXPECT_EQ(map.offset_of(0, 50), 50u);  // the column is not checked against the line
  EXPECT_EQ(map.offset_of(3, 0), std::nullopt);
  EXPECT_EQ(LineMap().offset_of(1, 0), std::nullopt);
}

TEST(LineMap, LineColOf) {
  LineMap map = LineMap::from_text("ab\r\ncd");
  struct Case {
    std::uint32_t offset;
    LineColumn expected;
  };
  const Case cases[] = {
      {0, {0, 0}}, {2, {0, 2}}, {3, {0, 3}},  // the CR and LF of a pair belong to the line they end
      {4, {1, 0}}, {6, {1, 2}}, {100, {1, 96}},
  };
  for (const Case& c : cases) EXPECT_EQ(map.line_col_of(c.offset), c.expected) << c.offset;
  EXPECT_EQ(LineMap::from_text("").line_col_of(0), (LineColumn{0, 0}));
}

// Counts line ends before the offset the slow way.
LineColumn reference_line_col(std::string_view text, std::uint32_t offset) {
  std::uint32_t line = 0, start = 0;
  for (std::uint32_t i = 0; i < text.size(); ++i) {
    std::uint32_t next = i;
    if (text[i] == '\n') next = i + 1;
    else if (text[i] == '\r') next = (i + 1 < text.size() && text[i + 1] == '\n') ? i + 2 : i + 1;
    else continue;
    if (next > offset) break;
    ++line;
    start = next;
    // The loop's own increment then lands on next, stepping over the LF of a pair.
    i = next - 1;
  }
  return {line, offset - start};
}

TEST(LineMap, RoundTripsEveryOffsetOfMixedEndings) {
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', '\r', '\n', ' ', '\t'};
  for (int round = 0; round < 200; ++round) {
    // Lengths 0 to 119 cover texts shorter than one 16-byte block as well as several blocks with a
    // remainder.
    std::string text(rng() % 120, ' ');
    for (char& c : text) c = alphabet[rng() % std::size(alphabet)];
    LineMap map = LineMap::from_text(text);
    // The bound includes text.size(), since the end of the text is a valid offset too.
    for (std::uint32_t offset = 0; offset <= text.size(); ++offset) {
      LineColumn lc = map.line_col_of(offset);
      ASSERT_EQ(lc, reference_line_col(text, offset)) << testing::PrintToString(text) << " @" << offset;
      ASSERT_EQ(map.offset_of(lc.line, lc.column), offset);
    }
    for (std::uint32_t line = 0; line < map.line_count(); ++line) {
      ASSERT_EQ(map.line_col_of(*map.offset_of(line, 0)), (LineColumn{line, 0}));
    }
  }
}

TEST(LineMap, RangeToLineColumns) {
  LineMap map = LineMap::from_text("var\n  x: Integer;\n");
  LineColumnRange r = range_to_line_columns(map, FileSpan{SourceFile{9}, 6, 12});
  EXPECT_EQ(r, (LineColumnRange{SourceFile{9}, 1, 2, 2, 0}));
}

}  // namespace
}  // namespace source
