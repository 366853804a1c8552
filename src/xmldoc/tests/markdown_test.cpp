/*
 * Checks the Markdown produced from documentation XML, from a whole fixture file down to single
 * escapes. Most tests pass a small text to `render_doc_sections` and compare the complete output,
 * so a stray space or newline fails them. `fixture_links` and `location` supply the resolved
 * targets that cross-references are looked up in; tables that pass `{}` instead run without any
 * target. `escape_markdown`, `render_cref_link` and `note_title` are also called directly, where
 * the exact form matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "xmldoc/markdown.h"

namespace xmldoc::markdown {
namespace {

// Binary mode keeps line endings as stored, so the comparison is byte for byte. A file that can't
// be opened gives an empty string rather than an error, which is why the fixture test asserts that
// its input isn't empty.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both ranges derive from `line`: 7 gives a target range from 7:0 to 9:4 and a selection from 7:10
// to 7:13. The differing numbers make swapped ranges or fields show up in the output.
DocLocationLink location(std::string uri, std::uint32_t line) {
  return {std::nullopt, std::move(uri), {{line, 0}, {line + 2, 4}}, {{line, 10}, {line, 13}}};
}

CrefLinks fixture_links() {
  CrefLinks links;
  links["M:Main.TFoo.Bar"] = {"TFoo.Bar", "M:Main.TFoo.Bar", "procedure TFoo.Bar<T>(const A: string)",
                              location("file:///src/Main.pas", 7)};
  // This entry is resolved but has no location, so the fixture also covers a known target with
  // nowhere to jump to.
  links["T:Main.TList`1"] = {"TList<T>", "T:Main.TList`1", "type TList<T> = class", std::nullopt};
  links["T:System.SysUtils.EListError"] = {"System.SysUtils.EListError", "T:System.SysUtils.EListError",
                                           "type EListError = class(Exception)",
                                           location("file:///rtl/System.SysUtils.pas", 100)};
  return links;
}

// Every element, section and list form, with the expected Markdown beside it.
TEST(DocMarkdown, GoldenFixture) {
  std::string dir = CORVANE_FIXTURES_DIR;
  std::string xml = read_file(dir + "/all_elements.xml");
  ASSERT_FALSE(xml.empty());
  utils::Result<std::string> md = render_doc_sections(xml, fixture_links());
  ASSERT_TRUE(md.ok()) << md.error().message;
  EXPECT_EQ(*md, read_file(dir + "/all_elements.md"));
}

struct RenderCase {
  const char* xml;
  const char* markdown;
};

TEST(DocMarkdown, Sections) {
  // The expected strings fix several rules: content outside a known section is dropped, the
  // summary comes first wherever it was written, and a second summary replaces the first. An empty
  // `param` still gives its heading. Trimming covers U+00A0 and U+3000 as well as ASCII blanks,
  // while inner runs of spaces stay.
  const RenderCase cases[] = {
      {"<foo>x</foo>plain text", ""},
      {"<summary>  a *b*   c  </summary>", "a \\*b\\*   c"},
      {"<remarks>r</remarks><summary>s</summary>", "s\n#### Remarks\nr"},
      {"<summary>1</summary><summary>2</summary>", "2"},
      {"<param>x</param>", "#### Parameters\n"},
      {"<preliminary/>", "> **Note:** \n"},
      {"<summary><list type=\"number\"><item><description>a</description></item>"
       "<item><description>b</description></item></list></summary>",
       "\n1. a\n2. b\n"},
      {"<summary><code>X := 1;</code></summary>", "```pascal\nX := 1;\n```\n"},
      {"<summary><code lang=\"sql\"></code></summary>", "```sql\n```\n"},
      {"<summary><note type=\"Warning\">w</note><note type=\"odd\">o</note></summary>",
       "> **Warning:** w\n> **odd:** o\n"},
      {"<summary><see langword=\"nil\"/> <see href=\"http://x/a_b\">a_b</see></summary>", "`nil` [a_b](http://x/a_b)"},
      {"<summary>Caf\xc3\xa9_\xc3\xbc</summary>", "Caf\xc3\xa9\\_\xc3\xbc"},
      {"<summary>\xc2\xa0 x\xe3\x80\x80</summary>", "x"},
      {"<exception cref=\"!:TNope\">n</exception>", "#### Exceptions\n- `\\!:TNope`: n\n"},
      {"<summary><![CDATA[a<b]]></summary>", "a\\<b"},
  };
  for (const RenderCase& c : cases) {
    utils::Result<std::string> md = render_doc_sections(c.xml, {});
    ASSERT_TRUE(md.ok()) << c.xml << ": " << md.error().message;
    EXPECT_EQ(*md, c.markdown) << c.xml;
  }
}

TEST(DocMarkdown, MalformedXmlFailsTheRendering) {
  // The `</doc><doc>` row would balance if pasted between a pair of `doc` tags, but that would
  // make two roots, and it has to fail too.
  const char* const cases[] = {
      "<summary>never closed",
      "<summary>a</remarks>",
      "<summary>a&nbsp;b</summary>",
      "<summary>a < b</summary>",
      "<!DOCTYPE doc><summary>a</summary>",
      "<summary a=\"1\" a=\"2\">x</summary>",
      "<summary>x</summary></doc><doc>",
      "<summary>&#0;</summary>",
  };
  for (const char* xml : cases) EXPECT_FALSE(render_doc_sections(xml, {}).ok()) << xml;
  std::string deep;
  // The first text fails with its tags left open. The loop after it appends the end tags to the
  // same string, so the second text is well formed and has nothing but its depth against it. The
  // last text, 400 levels deep, must pass; `kMaxDepth` in the XML reader, 512, lies between the
  // two sizes.
  for (int i = 0; i < 100000; ++i) deep += "<b>";
  EXPECT_FALSE(render_doc_sections("<summary>" + deep, {}).ok());
  for (int i = 0; i < 100000; ++i) deep += "</b>";
  EXPECT_FALSE(render_doc_sections("<summary>" + deep + "</summary>", {}).ok());
  std::string nested = "<summary>";
  for (int i = 0; i < 400; ++i) nested += "<b>";
  for (int i = 0; i < 400; ++i) nested += "</b>";
  EXPECT_TRUE(render_doc_sections(nested + "</summary>", {}).ok());
}

TEST(DocMarkdown, EscapingTable) {
  // The `xml` field holds plain text here, not XML. A dot is escaped when it follows digits at the
  // start of a line, after optional blanks, and a blank comes next. So `12. item` changes, while
  // `1.5 x`, a bare `1.` and `x 1. y` do not.
  const RenderCase cases[] = {
      {"plain words", "plain words"},
      {"\\`*_{}[]()#+-!", "\\\\\\`\\*\\_\\{\\}\\[\\]\\(\\)\\#\\+\\-\\!"},
      {"12. item", "12\\. item"},
      {"  3.\tx", "  3\\.\tx"},
      {"a\n7. b", "a\n7\\. b"},
      {"a. b", "a. b"},
      {"1.5 x", "1.5 x"},
      {"  . x", "  . x"},
      {"1.", "1."},
      {"x 1. y", "x 1. y"},
  };
  for (const RenderCase& c : cases) EXPECT_EQ(escape_markdown(c.xml), c.markdown) << c.xml;
}

TEST(DocMarkdown, CrefLinkHasTheExactForm) {
  CrefLinks links;
  links["M:U.F"] = {"U.F<T>", "M:U.F", "function F<T>: \"x\"", location("file:///a b/U.pas", 3)};
  std::string out;
  render_cref_link(out, links, "M:U.F", nullptr);
  EXPECT_EQ(out,
            "[U.F\\<T\\>](command:corvane.goToLocations?"
            "%5B%7B%22targetUri%22%3A%22file%3A%2F%2F%2Fa%20b%2FU.pas%22%2C%22targetRange%22%3A%7B%22start%22%3A"
            "%7B%22line%22%3A3%2C%22character%22%3A0%7D%2C%22end%22%3A%7B%22line%22%3A5%2C%22character%22%3A4%7D%7D"
            "%2C%22targetSelectionRange%22%3A%7B%22start%22%3A%7B%22line%22%3A3%2C%22character%22%3A10%7D%2C%22end"
            "%22%3A%7B%22line%22%3A3%2C%22character%22%3A13%7D%7D%7D%5D \"function F\\<T\\>: \\\"x\\\"\")");
  out.clear();
  std::string label = "the_f";
  // No entry exists for this id, so the label comes out as code instead of a link.
  render_cref_link(out, links, "M:U.Other", &label);
  EXPECT_EQ(out, "`the\\_f`");
}

// Untrusted links: only http, https and file become links, and nothing
// written in a comment can form a link of its own.
TEST(DocMarkdown, UnsafeLinksStayText) {
  // Schemes match in any case, and `HTTPS` is kept as written. Spaces, line breaks and parentheses
  // in a target are percent-encoded, because a bare `)` would end the Markdown destination. Code
  // is fenced with one backtick more than its longest inner run: content with three gets four. A
  // code span that starts with a backtick is padded with spaces, and a fence language ends at the
  // first whitespace.
  const RenderCase cases[] = {
      {"<summary><see href=\"command:x\">run</see></summary>", "run"},
      {"<summary><see href=\"command:corvane.goToLocations?%5B%5D\"/></summary>", "command:corvane.goToLocations?%5B%5D"},
      {"<summary><see href=\"javascript:alert(1)\">x</see></summary>", "x"},
      {"<summary><see href=\"HTTPS://e.com/a b(c)\">e</see></summary>", "[e](HTTPS://e.com/a%20b%28c%29)"},
      {"<summary><see href=\"file:///C:/x&#10;y\">f</see></summary>", "[f](file:///C:/x%0Ay)"},
      {"<summary><see href=\"http://ok\">a](command:x) [b</see></summary>", "[a\\](command:x) \\[b](http://ok)"},
      {"<summary><img src=\"command:x\" alt=\"i\"/></summary>", "i"},
      {"<summary>&lt;command:x&gt; &lt;a href=\"command:y\"&gt;z&lt;/a&gt;</summary>",
       "\\<command:x> \\<a href=\"command:y\">z\\</a>"},
      {"<summary><img src=\"/abs/my pic.png\" alt=\"a]\"/></summary>", "![a\\]](/abs/my%20pic.png)"},
      {"<summary><see langword=\"a` [x](command:y) `b\"/></summary>", "``a` [x](command:y) `b``"},
      {"<summary><see langword=\"`x\"/></summary>", "`` `x ``"},
      {"<summary><code lang=\"a&#10;```b c\">X</code></summary>", "```a\nX\n```\n"},
      {"<summary><code>A\n```\n[x](command:y)</code></summary>", "````pascal\nA\n```\n[x](command:y)\n````\n"},
  };
  for (const RenderCase& c : cases) {
    utils::Result<std::string> md = render_doc_sections(c.xml, {});
    ASSERT_TRUE(md.ok()) << c.xml << ": " << md.error().message;
    EXPECT_EQ(*md, c.markdown) << c.xml;
  }
}

TEST(DocMarkdown, NoteTitles) {
  // Known types map to a title of their own; the last two rows expect the argument back unchanged.
  EXPECT_EQ(note_title("important"), "Important Note");
  EXPECT_EQ(note_title("bcb"), "C++ Builder Note");
  EXPECT_EQ(note_title("implement"), "Notes to Implementers");
  EXPECT_EQ(note_title("Tip"), "Tip");
  EXPECT_EQ(note_title("other"), "other");
}

}  // namespace
}  // namespace xmldoc::markdown
