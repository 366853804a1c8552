/*
 * Pins down the wording, the position and the number of syntax errors for broken units and
 * programs, and shows that parsing goes on after them. Each test gives a text to parse_text and
 * compares the messages that come back. Where recovery matters, it also looks at the parse result,
 * the declaration map or the token tree to see what was still read.
 */
#include <gtest/gtest.h>

#include "parser/tests/test_support.h"

namespace parser {
namespace {

using test::parse_text;

struct ExpectedCase {
  const char* text;
  const char* message;
};

TEST(ParseErrors, FoundTokenIsDescribedInTheCompilersWords) {
  const ExpectedCase cases[] = {
      {"unit A; interface uses A B; implementation end.",
       "E2029 'Semicolon' expected but identifier 'B' found"},
      {"unit A; interface uses A 'b'; implementation end.",
       "E2029 'Semicolon' expected but string constant found"},
      {"unit A; interface uses A }; implementation end.", "E2029 'Semicolon' expected but Illegal '}' found"},
      {"unit A; interface uses A 12; implementation end.", "E2029 'Semicolon' expected but number found"},
      {"unit A; interface uses A 1.5; implementation end.",
       "E2029 'Semicolon' expected but real constant found"},
      {"unit A; interface uses A =; implementation end.", "E2029 'Semicolon' expected but '=' found"},
      {"unit A; interface uses 12; implementation end.", "E2029 Identifier expected but number found"},
      {"unit A", "E2029 'Semicolon' expected but end-of-file found"},
  };
  for (const auto& c : cases) {
    auto run = parse_text("A.pas", c.text);
    // The line below needs at least one message. Only the first is compared, so later errors in
    // the same text are left open.
    ASSERT_FALSE(run.messages.empty()) << c.text;
    EXPECT_EQ(run.messages.front(), c.message) << c.text;
  }
}

// Lines and columns count from 1 and point at the token that was found, not at the place where the
// semicolon belongs. In "  uses A B;" the A is in column 8 and the B in column 10.
TEST(ParseErrors, DisplayedWithPathLineAndColumn) {
  auto run = parse_text("dir/A.pas", "unit A;\ninterface\n  uses A B;\nimplementation\nend.\n");
  ASSERT_EQ(run.diagnostics.size(), 1u);
  EXPECT_EQ(sema::diagnostic_display(run.diagnostics[0]),
            "[Error] dir/A.pas:3:10: E2029 'Semicolon' expected but identifier 'B' found");
}

TEST(ParseErrors, MissingTokenIsReportedAndTheParseGoesOn) {
  // The missing ";" after the heading does not stop the uses clause from being read.
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "A.pas", "unit A interface uses B; implementation end.");
  EXPECT_EQ(run.messages, (std::vector<std::string>{"E2029 'Semicolon' expected but 'interface' found"}));
  ASSERT_TRUE(run.parsed.result);
  // heading, uses item, clause, interface, implementation, end
  EXPECT_EQ(db.Unit_data(run.parsed.unit).decl_map.items().size(), 6u);
}

// The uses clause and the constant are read without complaint; "end" then stands where the
// implementation should begin and is reported once.
TEST(ParseErrors, UnitWithoutImplementationGivesOneDiagnostic) {
  auto run = parse_text("A.pas", "unit A;\ninterface\nuses B;\nconst X = 1;\nend.\n");
  EXPECT_EQ(run.messages, (std::vector<std::string>{"E2029 'Implementation' expected but 'end' found"}));
}

// Needs a tree-building parse, because the skipped tokens are counted in the tree. The "}" that is
// reported as illegal in a uses clause gives no message once the final "end." has been read.
TEST(ParseErrors, TextAfterFinalEndIsSkippedSilently) {
  std::string text = "unit A; interface implementation end.\nunit B; interface 'x' } 12 implementation end.";
  auto run = parse_text("A.pas", text, test::tree_cursor());
  EXPECT_TRUE(run.messages.empty());
  ASSERT_TRUE(run.parsed.tree);
  int skipped = 0;
  // Adds 1 for each skipped token and 0 otherwise. The token test comes first, so that the token
  // kind is only asked of entries that are tokens.
  for (const auto& e : *run.parsed.tree) skipped += e.is_token() && e.token_kind() == TokenKind::SkippedToken;
  EXPECT_EQ(skipped, 10);  // unit B ; interface 'x' } 12 implementation end .
}

// Text that no declaration section takes is passed over up to the next
// section keyword, the end or the main block; its first token is reported
// once, as standing where what the context goes on with belongs, unless an
// error was just reported there.
TEST(ParseErrors, TextPassedOverAfterTheDeclarationsIsReported) {
  const struct {
    const char* text;
    std::vector<std::string> messages;
  } cases[] = {
      {"unit A; interface const X = 1; ) Y = 2; implementation end.",
       {"E2029 'Implementation' expected but ')' found"}},
      {"unit A; interface begin end; implementation end.", {"E2029 'Implementation' expected but 'begin' found"}},
      {"unit A; interface implementation 12 procedure P; begin end; end.",
       {"E2029 'End' expected but number found"}},
      {"program P; var X: Integer; ) begin end.", {"E2029 'Begin' expected but ')' found"}},
      {"unit A; interface uses B 12 C; implementation end.", {"E2029 'Semicolon' expected but number found"}},
      {"unit A; interface const X = 1; implementation end.", {}},
  };
  for (const auto& c : cases) {
    // Programs are parsed under a .dpr name and units under a .pas name, so the name always agrees
    // with the heading.
    bool program = std::string_view(c.text).starts_with("program");
    auto run = parse_text(program ? "P.dpr" : "A.pas", c.text);
    EXPECT_EQ(run.messages, c.messages) << c.text;
  }
}

TEST(ParseErrors, ProgramWithInitializationWantsEnd) {
  auto run = parse_text("P.dpr", "program P;\nbegin\nend;\ninitialization\nend.\n");
  EXPECT_EQ(run.messages.front(), "E2029 'End' expected but 'initialization' found");
}

// The finalization keyword is reported once, and the parse must still deliver a result.
TEST(ParseErrors, UnitStartingWithFinalizationWantsInitialization) {
  auto run = parse_text("A.pas", "unit A; interface implementation finalization end.");
  EXPECT_EQ(run.messages, (std::vector<std::string>{"E2029 'Initialization' expected but 'finalization' found"}));
  ASSERT_TRUE(run.parsed.result);
}

}  // namespace
}  // namespace parser
