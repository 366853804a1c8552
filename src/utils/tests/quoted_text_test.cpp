/*
 * Checks that quoted_text wraps a text in double quotes with escapes, and that append_quoted adds
 * the same form after what the string already holds.
 */
#include <gtest/gtest.h>

#include "utils/quoted_text.h"

namespace utils {
namespace {

TEST(QuotedText, EscapesQuotesBackslashesAndControlBytes) {
  struct Case {
    std::string_view text, want;
  };
  // The NUL case gives its length, since a view made from a bare literal would end at the first
  // NUL.
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\Dev\x.pas)", R"("C:\\Dev\\x.pas")"},
      {"a\nb\r\tc", R"("a\nb\r\tc")"},
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},  // UTF-8 stays as it is
      {"\xFF", "\"\xFF\""},
      {"'", R"("'")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quoted_text(c.text), c.want) << c.want;
    std::string out = "x=";
    append_quoted(out, c.text);
    EXPECT_EQ(out, "x=" + std::string(c.want));
  }
}

}  // namespace
}  // namespace utils
