/*
 * Tests the conversion of Markdown release notes to HTML and the page built around them. The first
 * test pins down which Markdown extensions are on or off; the second checks the page's line ends,
 * its placeholder and its size.
 */
#include "update/release_notes.h"

#include <gtest/gtest.h>

namespace update {
namespace {

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ReleaseNotes, TablesAndStrikethroughOnly) {
  struct Case {
    std::string_view markdown;
    std::string_view contains;
    std::string_view lacks;
  };
  // An empty `lacks` skips the second check.
  const Case cases[] = {
      {"| A | B |\n|---|---|\n| 1 | 2 |\n", "<table>", ""},
      {"a ~~gone~~ word", "<del>gone</del>", ""},
      {"raw <b>bold</b> html", "<b>bold</b>", "raw HTML omitted"},
      {"- [ ] task", "<li>[ ] task</li>", "checkbox"},
      {"\"quoted\" -- text", "&quot;quoted&quot; -- text", "\xE2\x80\x9C"},  // no smart punctuation
      {"a[^1]\n\n[^1]: note", "<a href=\"note\">^1</a>", "footnote"},  // a plain link reference
  };
  for (const Case& c : cases) {
    std::string html = markdown_to_html(c.markdown);
    EXPECT_NE(html.find(c.contains), std::string::npos) << c.markdown << " -> " << html;
    if (!c.lacks.empty()) {
      EXPECT_EQ(html.find(c.lacks), std::string::npos) << c.markdown << " -> " << html;
    }
  }
}

TEST(ReleaseNotes, PageWrapsTheNotes) {
  EXPECT_FALSE(render_release_notes_page(std::nullopt));
  auto page = render_release_notes_page(std::string("# Title\n"));
  ASSERT_TRUE(page);
  // Searching backwards from position 0 can match just at the start, so this is a prefix test.
  EXPECT_EQ(page->rfind("<!DOCTYPE html>\r\n<html lang=\"en\">\r\n", 0), 0u);
  EXPECT_NE(page->find("        <h1>Title</h1>\n\r\n    </div>\r\n"), std::string::npos);
  EXPECT_EQ(count(*page, "{{contents}}"), 0u);
  EXPECT_NE(page->find("<title>Release Notes</title>"), std::string::npos);
  EXPECT_NE(page->find("content: \"\xE2\x80\xA2\";"), std::string::npos);
  // The page uses CRLF, while the rendered heading ends in a bare LF, hence one more.
  EXPECT_EQ(count(*page, "\n"), count(*page, "\r\n") + 1);  // the renderer's own line end
  // Empty notes still give a page, unlike absent ones: 2914 less the 12 characters of the
  // placeholder is 2902.
  auto empty = render_release_notes_page(std::string());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 2914u - std::string_view("{{contents}}").size());
}

}  // namespace
}  // namespace update
