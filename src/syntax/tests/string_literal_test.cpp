#include <gtest/gtest.h>

#include <span>

#include "syntax/string_literal.h"

namespace syntax {
namespace {

struct Case {
  std::string_view text;
  std::optional<std::string_view> value;  // absent: no value
};

void expect_values(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<std::string> got = decode_string_literal(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.value);
    }
  }
}

TEST(DecodeStringLiteral, Values) {
  const Case kCases[] = {
      {"'abc'", "abc"},
      {"'it''s'", "it's"},
      {"''''", "'"},
      {"''", ""},
      {"'a''b''c'", "a'b'c"},
      {"'ab''cd'#13#$0A^M'x'", "ab'cd\r\n\rx"},
      {"'a''b'", "a'b"},
      {"'a''''b'", "a''b"},
      {"'a' 'b'", std::nullopt},
      {"'a''b'", "a'b"},
      {"'ab''", std::nullopt},
      {"'abc", std::nullopt},
      {"#65", "A"},
      {"#$41", "A"},
      {"#$00E9", "\xC3\xA9"},
      {"#233", "\xC3\xA9"},
      {"#$20AC", "\xE2\x82\xAC"},
      {"#0", std::string_view("\0", 1)},
      {"#65535", "\xEF\xBF\xBF"},
      {"#65536", std::nullopt},
      {"#99999999999999999999", std::nullopt},
      {"#$10000", std::nullopt},
      {"#$D800", std::nullopt},
      {"#$DFFF", std::nullopt},
      {"#55296", std::nullopt},
      {"#1_0", std::nullopt},
      {"#$1_0", std::nullopt},
      {"#", std::nullopt},
      {"#$", std::nullopt},
      {"#65#", std::nullopt},
      {"^M", "\r"},
      {"^m", "\r"},
      {"^[", "\x1B"},
      {"^@", std::string_view("\0", 1)},
      {"^?", "\x7F"},
      {"^", std::nullopt},
      {"'a'^", std::nullopt},
      {"^\xC3\xA9", std::nullopt},
      {"", std::nullopt},
      {"x", std::nullopt},
      {"'a'x", std::nullopt},
      {"'caf\xC3\xA9'", "caf\xC3\xA9"},
  };
  expect_values(kCases);
}

TEST(DecodeStringLiteral, TextBlocks) {
  const Case kCases[] = {
      // The closing line's indentation comes off every line; the opening
      // line end and the closing line go.
      {"'''\n    Hello\n      World\n    '''", "Hello\n  World"},
      {"'''\r\n  a\r\n  b\r\n  '''", "a\r\nb"},
      {"'''\n'''", ""},
      {"'''\n  '''", ""},
      {"'''\nab'''", "ab"},
      // A line with less indentation loses only what it has.
      {"'''\n    x\n  y\n    '''", "x\ny"},
      // Quotes inside, shorter than the closing run, stay.
      {"'''\n  it's ''here''\n  '''", "it's ''here''"},
      {"'''''\n  a '''b'''\n  '''''", "a '''b'''"},
      // Text before the closing quotes keeps its line.
      {"'''\n  a\n  b'''", "a\nb"},
      {"'''\n\tx\n\t'''", "x"},
      // Not closed, or text after the close.
      {"'''\nabc", std::nullopt},
      {"'''\nabc''", std::nullopt},
      {"'''\nabc'''x", std::nullopt},
  };
  expect_values(kCases);
  // Three quotes not followed by a line end are an ordinary chain.
  EXPECT_EQ(decode_string_literal("'''a'''"), "'a'");
}

}  // namespace
}  // namespace syntax
