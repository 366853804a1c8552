/*
 * Pins down when two saved parse states count as equal, the test that decides whether a rerun
 * keeps its old revision. One state is copied, a single field is changed, and the comparison must
 * notice it exactly when the field carries data.
 */
#include <functional>

#include <gtest/gtest.h>

#include "db/query_values.h"
#include "db/schema.h"

namespace db {
namespace {

using parser::ParseState;
using parser::TriviaRecord;
using lexer::TokenKind;

// Position and length are the same in each record, so two records differ only by kind and payload
// unless a case edits more.
TriviaRecord trivia(TokenKind kind, std::uint8_t payload) {
  return TriviaRecord{source::SourcePos{12}, 5, kind, payload};
}

// Each case edits a copy of one saved state; the table says whether the two
// are equal for backdating.
TEST(ParseStateEq, IgnoresOnlyBytesWithoutData) {
  ParseState base;
  // The payload counts for a block comment but not for a line comment or whitespace, so the base
  // state holds one record of each kind.
  base.trivia = {trivia(TokenKind::LineComment, 0), trivia(TokenKind::BlockComment, 1)};
  base.includes.push_back(parser::IncludeFrame{{trivia(TokenKind::Whitespace, 0)}, 4, 9, 0, {}, 0});
  base.defined.insert(runestr::RuneStr("DEBUG"));
  base.cursor.mode = 1;
  struct Case {
    const char* name;
    std::function<void(ParseState&)> edit;
    bool equal;
  };
  // The pairs to compare: payload 7 on the line comment is ignored, payload 0 instead of 1 on the
  // block comment is not. Defines match in any letter case, and the cursor's offset is ignored
  // while its tag marks no code-insight cursor.
  const Case cases[] = {
      {"unchanged", [](ParseState&) {}, true},
      {"line comment flag", [](ParseState& s) { s.trivia[0].payload = 7; }, true},
      {"block comment flag", [](ParseState& s) { s.trivia[1].payload = 0; }, false},
      {"trivia length", [](ParseState& s) { s.trivia[0].length = 6; }, false},
      {"included whitespace flag", [](ParseState& s) { s.includes[0].trivia[0].payload = 3; }, true},
      {"included trivia kind", [](ParseState& s) { s.includes[0].trivia[0].kind = TokenKind::EndOfLine; }, false},
      {"include resume offset", [](ParseState& s) { s.includes[0].resume_offset = 5; }, false},
      {"define in other case", [](ParseState& s) { s.defined = {runestr::RuneStr("debug")}; }, true},
      {"other define", [](ParseState& s) { s.defined = {runestr::RuneStr("RELEASE")}; }, false},
      {"one more define", [](ParseState& s) { s.defined.insert(runestr::RuneStr("RELEASE")); }, false},
      {"plain parse's unused offset", [](ParseState& s) { s.cursor.offset = 40; }, true},
      {"tree asked for", [](ParseState& s) { s.cursor.mode = 0; }, false},
      {"skim flag", [](ParseState& s) { s.cursor.skim = 1; }, false},
      {"code-insight cursor", [](ParseState& s) { s.cursor.tag = 1; }, false},
      {"conditional frame", [](ParseState& s) { s.conditionals.push_back({}); }, false},
      {"expression context", [](ParseState& s) { s.expr_context = 1; }, false},
      {"current token", [](ParseState& s) { s.current_start = source::SourcePos{99}; }, false},
  };
  for (const Case& c : cases) {
    ParseState edited = base;
    c.edit(edited);
    EXPECT_EQ(parse_state_eq(base, edited), c.equal) << c.name;
    // Compared in both directions, since a check that walks only one side's defines or frames
    // could miss an extra entry on the other.
    EXPECT_EQ(parse_state_eq(edited, base), c.equal) << c.name;
    // The query's backdating uses the same equality.
    EXPECT_EQ(queries::parse_state::equal(base, edited), c.equal) << c.name;
  }
}

// With tag 1 the offset is significant, unlike in the plain parse of the table above.
TEST(ParseStateEq, CodeInsightCursorsCompareTheirPosition) {
  ParseState a;
  a.cursor.tag = 1;
  a.cursor.offset = 10;
  ParseState b = a;
  EXPECT_TRUE(parse_state_eq(a, b));
  b.cursor.offset = 11;
  EXPECT_FALSE(parse_state_eq(a, b));
  // Starts again from an equal copy, so that the file alone makes the difference and not the
  // offset changed before.
  b = a;
  b.cursor.file = source::SourceFile{2};
  EXPECT_FALSE(parse_state_eq(a, b));
}

}  // namespace
}  // namespace db
