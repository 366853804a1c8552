/*
 * Checks the markdown that hover_text returns for a cursor in small Pascal units: the declaration,
 * its documentation and links, or no text at all. hover_after carries each request: it places a
 * Hover cursor in the database, asks for the text and removes the cursor again. The sources are
 * string constants and the cursor places are found by searching them, so an edit to a constant can
 * move a hover or the expected link positions. HoverFixture serves the tests over Lib and User,
 * while the member and reparse tests build projects of their own. The steps of the reparse test
 * share one database, so their order matters.
 */
#include "analysis/hover.h"

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "analysis/tests/link_bytes.h"
#include "analysis/tests/project_fixture.h"
#include "db/symbols.h"
#include "utils/ascii.h"

namespace analysis {
namespace {

constexpr std::string_view kLib =
    "unit Lib;\n"
    "interface\n"
    "type\n"
    "  /// <summary>A figure; its size is <see cref=\"TShape.Area\"/>.</summary>\n"
    "  /// <remarks>Drawn as <img src=\"pics/shape.png\"/>; <see href=\"command:x\">run</see>.</remarks>\n"
    "  TShape = class\n"
    "  public\n"
    "    /// <summary>The area.</summary>\n"
    "    /// <param name=\"Scale\">the factor</param>\n"
    "    function Area(Scale: Integer): Integer;\n"
    "  end;\n"
    "  /// <summary>Never closed\n"
    "  TBroken = record\n"
    "  end;\n"
    "  ///\n"
    "  TEmpty = record\n"
    "  end;\n"
    "  TPlain = record\n"
    "  end;\n"
    "const\n"
    "  Limit = 42;\n"
    "implementation\n"
    "\n"
    "function TShape.Area(Scale: Integer): Integer;\n"
    "begin\n"
    "  // a comment\n"
    "  Result := Limit * Scale;\n"
    "end;\n"
    "\n"
    "end.\n";

// Each variable has a type from Lib, so a hover on the type name must fetch declaration and
// documentation from another unit.
constexpr std::string_view kUser =
    "unit User;\n"
    "interface\n"
    "uses Lib;\n"
    "var\n"
    "  A: TBroken;\n"
    "  B: TEmpty;\n"
    "  C: TPlain;\n"
    "  D: TShape;\n"
    "implementation\n"
    "end.\n";

using test::link_bytes;

// The hover of `file` just after the `occurrence`-th `needle` of its text.
std::optional<std::string> hover_after(test::ProjectFixture& f, types::SourceFile file, std::string_view needle,
                                       int occurrence) {
  // The cursor is an input of the database, so it must be set before hover_text runs. The position
  // comes from the current text of the file, which lets a caller change the text between two
  // hovers.
  f.db.set_kibitz(db::Kibitz{f.unit_of(file), {file, f.offset_of(file, needle, occurrence)}, db::KibitzMode::Hover});
  std::optional<std::string> out = hover_text(f.db, f.project, file, &link_bytes);
  // Without this, whatever the caller runs next, such as a whole analysis, would still see the
  // cursor.
  f.db.set_kibitz(std::nullopt);
  return out;
}

// The base class is built first, so its files are ready when lib and user are taken from them. The
// indexes follow the order of the file list: 0 is Lib.pas and 1 is User.pas.
struct HoverFixture : test::ProjectFixture {
  types::SourceFile lib, user;

  HoverFixture()
      : ProjectFixture("analysis_hover", "Lib in 'Lib.pas', User in 'User.pas'", {{"Lib.pas", kLib}, {"User.pas", kUser}}),
        lib(files[0]),
        user(files[1]) {}

  std::optional<std::string> hover(types::SourceFile file, std::string_view needle, int occurrence = 1) {
    return hover_after(*this, file, needle, occurrence);
  }
};

// The fenced block that opens a hover. The newlines before and after the fences count, because the
// tests compare whole strings.
std::string code_block(std::string_view declaration) { return "\n```pascal\n" + std::string(declaration) + "\n```\n"; }

TEST(HoverText, CodeBlockRuleAndMarkdown) {
  HoverFixture f;
  struct Case {
    const char* what;
    // A pointer to member lets the table name a file by its role; the loop applies it to the
    // fixture with f.*c.file.
    types::SourceFile HoverFixture::*file;
    std::string_view needle;
    int occurrence;
    std::string declaration;
    // No value and an empty string differ: TPlain has no comment and gets the block alone, while
    // the bare comment line above TEmpty gives an empty string, which still brings the rule.
    std::optional<std::string> markdown;  // none: the code block alone
  };
  const Case cases[] = {
      {"a documented method at its implementation", &HoverFixture::lib, "function TShape.Area", 1,
       "function TShape.Area(Scale: Integer): Integer",
       "The area.\n#### Parameters\n- `Scale`: the factor\n"},
      {"a constant shows its value", &HoverFixture::lib, "Result := Limit", 1, "const Limit = 42", std::nullopt},
      {"an unclosed summary leaves the code block", &HoverFixture::user, "A: TBroken", 1, "type TBroken = record",
       std::nullopt},
      {"an empty comment still gets the rule", &HoverFixture::user, "B: TEmpty", 1, "type TEmpty = record", ""},
      {"an undocumented type", &HoverFixture::user, "C: TPlain", 1, "type TPlain = record", std::nullopt},
      {"a unit name in a uses clause", &HoverFixture::user, "uses Lib", 1, "unit Lib", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> text = f.hover(f.*c.file, c.needle, c.occurrence);
    // A fatal check, since the text is dereferenced below; it ends the test at the first case
    // without a hover.
    ASSERT_TRUE(text);
    std::string want = code_block(c.declaration);
    // With an empty markdown this adds the rule followed by one blank line; with the text for
    // Area, the final newline comes on top of the one that ends the parameter list.
    if (c.markdown) want += "---\n" + *c.markdown + "\n";
    EXPECT_EQ(*text, want);
  }
}

// The arguments of the first go-to-locations link of a hover, decoded.
nlohmann::json first_link_arguments(const std::string& text) {
  const std::string command = "](command:corvane.goToLocations?";
  std::size_t at = text.find(command);
  // A null value is no array, so the caller's is_array check reports the missing link and prints
  // the hover.
  if (at == std::string::npos) return nullptr;
  at += command.size();
  std::string json;
  // The arguments end at the first space, where the link's title starts; a space inside them has
  // to be percent-encoded.
  for (std::size_t i = at; i < text.size() && text[i] != ' '; ++i) {
    // Two more characters must follow the percent sign, otherwise it is copied as it stands. For
    // %22 the sum is 2 * 16 + 2 = 34, a double quote.
    if (text[i] == '%' && i + 2 < text.size()) {
      json += char(utils::ascii::hex_value(text[i + 1]) * 16 + utils::ascii::hex_value(text[i + 2]));
      i += 2;
    } else {
      json += text[i];
    }
  }
  // With exceptions turned off, malformed JSON yields a discarded value, which fails the caller's
  // is_array check instead of throwing.
  return nlohmann::json::parse(json, nullptr, false);
}

// A cross-reference links to the method's implementation; hovered inside
// the unit's interface, whose parse stops before the implementation, to
// its declaration in the class. A command link the comment writes itself
// stays text; a relative image is made absolute under the hovered file's
// folder.
TEST(HoverText, DocumentationLinksAndImages) {
  HoverFixture f;
  struct Case {
    const char* what;
    types::SourceFile HoverFixture::*file;
    std::string_view needle;
    uint32_t line, character;  // of the link's target name
  };
  const Case cases[] = {
      {"from another unit: the implementation", &HoverFixture::user, "D: TShape", 23, 16},
      {"from the interface: the declaration", &HoverFixture::lib, "  TShape", 9, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> text = f.hover(f.*c.file, c.needle);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("its size is [TShape.Area](command:corvane.goToLocations?"), std::string::npos) << *text;
    nlohmann::json args = first_link_arguments(*text);
    ASSERT_TRUE(args.is_array()) << *text;
    ASSERT_EQ(args.size(), 1u);
    // The target is Lib.pas in both cases, also when the hover was asked in User.
    EXPECT_EQ(args[0]["targetUri"], "file://" + (f.dir.root / "Lib.pas").native());
    EXPECT_EQ(args[0]["targetSelectionRange"]["start"]["line"], c.line);
    EXPECT_EQ(args[0]["targetSelectionRange"]["start"]["character"], c.character);
    // The link's title is the signature of the target, with its parentheses escaped by
    // backslashes. The full stop after the link belongs to the summary.
    EXPECT_NE(text->find(" \"function TShape.Area\\(Scale: Integer\\): Integer\")."), std::string::npos) << *text;
    EXPECT_EQ(text->find("command:x"), std::string::npos) << *text;
    EXPECT_NE(text->find("Drawn as ![](" + (f.dir.root / "pics" / "shape.png").native() + "); run."),
              std::string::npos)
        << *text;
  }
}

TEST(HoverText, NothingOnKeywordsWhitespaceAndComments) {
  HoverFixture f;
  struct Case {
    const char* what;
    // Some needles end inside a token on purpose: "Limit = 4" stops between the digits of 42. The
    // keyword needle spans a blank line to pick the function in the implementation section rather
    // than the one in the class.
    std::string_view needle;  // the hover is asked just after it
  };
  const Case cases[] = {
      {"a keyword", "implementation\n\nfunction"},
      {"whitespace", "begin\n "},
      {"a comment", "// a com"},
      {"a literal", "Limit = 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.hover(f.lib, c.needle), std::nullopt);
  }
}

// The calls in Use come in pairs, with and without parentheses, where both forms must show the
// same text. TSpecial declares nothing itself, and TIntBox gets its members from TBox<Integer>, so
// their hovers must name another type.
constexpr std::string_view kMembers =
    "unit Members;\n"
    "interface\n"
    "type\n"
    "  TBox<T> = class\n"
    "    Item: T;\n"
    "    function Get: T;\n"
    "  end;\n"
    "  TItem = class\n"
    "    Size: Integer;\n"
    "    function Twice: Integer;\n"
    "    function Pick(A: Integer): Integer; overload;\n"
    "    function Pick: string; overload;\n"
    "    class function Wrap<T>: TBox<T>;\n"
    "    procedure Clear;\n"
    "  end;\n"
    "  TSpecial = class(TItem)\n"
    "  end;\n"
    "  TIntBox = class(TBox<Integer>)\n"
    "  end;\n"
    "  TItemHelper = class helper for TItem\n"
    "    function Half: Integer;\n"
    "  end;\n"
    "implementation\n"
    "function TBox<T>.Get: T; begin Result := Item; end;\n"
    "function TItem.Twice: Integer; begin Result := 2; end;\n"
    "function TItem.Pick(A: Integer): Integer; begin Result := A; end;\n"
    "function TItem.Pick: string; begin Result := ''; end;\n"
    "class function TItem.Wrap<T>: TBox<T>; begin Result := nil; end;\n"
    "procedure TItem.Clear; begin end;\n"
    "function TItemHelper.Half: Integer; begin Result := 1; end;\n"
    "procedure Use(I: TItem; S: TSpecial; B: TBox<Integer>; N: TIntBox);\n"
    "begin\n"
    "  I.Twice;\n"
    "  I.Twice();\n"
    "  I.Pick;\n"
    "  I.Pick();\n"
    "  TItem.Wrap<Integer>;\n"
    "  TItem.Wrap<Integer>();\n"
    "  I.Clear;\n"
    "  S.Twice;\n"
    "  S.Twice();\n"
    "  S.Size;\n"
    "  S.Half;\n"
    "  B.Item;\n"
    "  B.Get;\n"
    "  N.Get;\n"
    "  N.Item;\n"
    "end;\n"
    "end.\n";

// The declaration that hover shows for a member: the routine's own
// signature whether it is called with "()" or without, qualified by the
// type in which the lookup found it, as reached from the cursor (an
// ancestor, with the type arguments of the instance it was reached through).
TEST(HoverText, AMemberShowsItsSignatureInTheTypeItWasReachedThrough) {
  test::ProjectFixture f("analysis_hover_members", "Members in 'Members.pas'", {{"Members.pas", kMembers}});
  types::SourceFile file = f.files[0];
  struct Case {
    std::string_view needle;  // hovered just after it, in the routine Use
    std::string_view shown;
  };
  // I.Pick passes no argument, so the overload without parameters is shown. Wrap keeps its own <T>
  // in the heading while its result is already TBox<Integer>.
  const Case cases[] = {
      {"  I.Twice", "function TItem.Twice: Integer"},
      {"  I.Twice", "function TItem.Twice: Integer"},
      {"  I.Pick", "function TItem.Pick: string"},
      {"  I.Pick", "function TItem.Pick: string"},
      {"  TItem.Wrap", "class function TItem.Wrap<T>: TBox<Integer>"},
      {"  TItem.Wrap", "class function TItem.Wrap<T>: TBox<Integer>"},
      {"  I.Clear", "procedure TItem.Clear"},
      {"  S.Twice", "function TItem.Twice: Integer"},
      {"  S.Twice", "function TItem.Twice: Integer"},
      {"  S.Size", "var TItem.Size: Integer"},
      {"  S.Half", "function TItemHelper.Half: Integer"},
      {"  B.Item", "var TBox<Integer>.Item: Integer"},
      {"  B.Get", "function TBox<Integer>.Get: Integer"},
      {"  N.Get", "function TBox<Integer>.Get: Integer"},
      {"  N.Item", "var TBox<Integer>.Item: Integer"},
  };
  const std::string& text = f.db.SourceFile_text(file);
  const std::size_t body = text.find("begin\n  I.Twice");
  std::map<std::string_view, int> seen;
  for (const Case& c : cases) {
    // The n-th case of a needle is its n-th place in the body.
    int occurrence = ++seen[c.needle];
    // Places before the body of Use are skipped by adding them to the count. The second "
    // I.Twice" case has seen = 2 and no earlier place, so it hovers occurrence 2, the call with
    // parentheses.
    for (std::size_t at = text.find(c.needle); at < body; at = text.find(c.needle, at + 1)) ++occurrence;
    SCOPED_TRACE(testing::Message() << c.needle << " #" << occurrence);
    EXPECT_EQ(hover_after(f, file, c.needle, occurrence), code_block(c.shown));
  }
}

// The variables and the field have four different types, so a hover that mixed up two of them
// would show a wrong declaration.
constexpr std::string_view kRoutines =
    "unit Routines;\n"
    "interface\n"
    "procedure First;\n"
    "procedure Second;\n"
    "type\n"
    "  TLater = class\n"
    "    FWidth: Double;\n"
    "  end;\n"
    "implementation\n"
    "procedure First;\n"
    "var\n"
    "  Alpha: Integer;\n"
    "  Beta: string;\n"
    "begin\n"
    "  Alpha := 1;\n"
    "  Beta := 'x';\n"
    "end;\n"
    "procedure Second;\n"
    "var\n"
    "  Gamma: Char;\n"
    "begin\n"
    "  Gamma := 'c';\n"
    "end;\n"
    "end.\n";

// Each hover parses the unit again with a cursor, and the entities that parse
// makes take the ids of the last parse's: what a hover shows is what its own
// parse made, whatever ran before it (another hover, a whole analysis, an
// edit).
TEST(HoverText, EveryHoverReadsWhatItsOwnParseMade) {
  test::ProjectFixture f("analysis_hover_routines", "Routines in 'Routines.pas'", {{"Routines.pas", kRoutines}});
  types::SourceFile file = f.files[0];
  enum class Before { Nothing, Analyse, Rename };
  struct Step {
    Before before;
    std::string_view needle;  // hovered at its second place, the use in the body
    std::string_view shown;
  };
  const std::string renamed = [] {
    std::string t(kRoutines);
    // The loop ends because the new name does not contain the old one. Both places lie in First
    // and each grows by one character, so everything in Second moves by two.
    for (std::size_t at; (at = t.find("Beta")) != std::string::npos;) t.replace(at, 4, "Delta");
    return t;
  }();
  // The steps go back and forth between the two routines, with and without an analysis in between.
  // The renamed text stays in place for the last step, which finds Gamma at its new offset.
  const Step steps[] = {
      {Before::Nothing, "Alpha", "var Alpha: Integer"},
      {Before::Nothing, "Beta", "var Beta: string"},
      {Before::Nothing, "Gamma", "var Gamma: Char"},
      {Before::Analyse, "Gamma", "var Gamma: Char"},
      {Before::Analyse, "Alpha", "var Alpha: Integer"},
      {Before::Nothing, "Gamma", "var Gamma: Char"},
      {Before::Rename, "Delta", "var Delta: string"},
      {Before::Nothing, "Gamma", "var Gamma: Char"},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i << ": " << s.needle);
    // Run for its effect on the database alone. No cursor is set at this point, as hover_after
    // removed it.
    if (s.before == Before::Analyse) db::module_unit(f.db, f.db.unit(f.unit_of(file)));
    // Must come before the hover, whose needle "Delta" exists only in the new text.
    if (s.before == Before::Rename) f.db.set<db::queries::SourceFile_text>(file, renamed);
    EXPECT_EQ(hover_after(f, file, s.needle, 2), code_block(s.shown));
  }
}

}  // namespace
}  // namespace analysis
