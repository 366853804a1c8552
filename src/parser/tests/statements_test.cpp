/*
 * Tests the parser's statements on short bodies of a procedure P wrapped in a complete unit. One
 * group stops a completion run at a marker and resolves a name against the scopes captured there,
 * which shows what a declaration means and how far it reaches. The other group flattens the syntax
 * tree into a line of node names, optionally with token counts, or compares the diagnostics of
 * broken input. The tables hold the expectations and the helpers build and parse the text, so a
 * change to the wrapper text can alter many expectations at once.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parser/tests/test_support.h"
#include "sema/lookup.h"
#include "types/display.h"

namespace parser {
namespace {

using sema::KibitzMode;

// Ends inside P's open "begin", so AtCursor supplies the two closing "end"s. List, Arr, S and Bits
// feed different kinds of for-in: List goes through GetEnumerator and Current to Double, Arr gives
// Word, S gives Char and Bits gives Byte. The local X is a string while TRec.X is an Integer, so
// the type found for X tells whether a "with R" scope is in force.
const char* const kDeclarations = R"(unit U;
interface
type
  Exception = class end;
  EFoo = class(Exception) end;
  TEnum = class function GetCurrent: Double; property Current: Double read GetCurrent; end;
  TBox = class function GetEnumerator: TEnum; end;
  TRec = record X: Integer; end;
  TBits = set of Byte;
implementation
procedure P(List: TBox; Arr: array of Word; S: string; R: TRec; Bits: TBits);
var
  X: string;
  L: Byte;
begin
)";

// A completion run stopped at "|" in the body of P, and what names mean there.
struct AtCursor {
  // Must exist before the constructor body runs, since the parse fills it, and must live as long
  // as type_of reads symbols and types from it.
  testing::FrontEndDb db{test::default_options()};
  std::optional<sema::KibitzResult> result;
  std::vector<std::string> messages;

  explicit AtCursor(const std::string& body) {
    std::string text = kDeclarations + body + "\nend;\nend.\n";
    // kDeclarations holds no "|", so the first one found is the body's own; a body without one
    // makes erase throw. Once it is erased, the same offset names the character that followed it:
    // with "for var I := 0 to 9 do |" the cursor stands on the newline before the closing "end".
    std::size_t marker = text.find('|');
    text.erase(marker, 1);
    test::Run run =
        test::parse_text(db, "U.pas", text, test::cursor_at(static_cast<std::uint32_t>(marker), KibitzMode::Completion));
    // The Run is local to the constructor, so what type_of and the test need later is taken out of
    // it here.
    result = run.parsed.kibitz;
    messages = run.messages;
  }

  // The type of the symbol `name` finds at the cursor, or why there is none.
  std::string type_of(std::string_view name) {
    if (!result) return "no stop";
    // Feeds the scopes captured at the stop to the ordinary name lookup, which leaves the symbol
    // in the request. Failures come back as plain words, so a case can expect "not found" just as
    // it expects a type name.
    sema::lookup::LookupRequest r;
    r.db = &db;
    r.scopes = &result->scopes;
    r.scope_count = result->current_scope;
    r.name = name;
    if (!sema::lookup::lookup_name(r, {}, 0)) return "not found";
    types::Ty ty = db.Sym_data(r.sym).ty;
    return ty ? types::fmt::display_ty_text(db, ty) : "untyped";
  }
};

TEST(Statements, DeclarationsAndScopesSeenAtTheCursor) {
  struct Case {
    const char* body;
    const char* name;
    const char* type;
  };
  const Case cases[] = {
      {"for var I := 0 to 9 do |", "I", "Integer"},
      {"for var I: Int64 := 0 to 9 do |", "I", "Int64"},
      {"for var I := 0 to 9 do ; |", "I", "not found"},
      {"for var E in List do |", "E", "Double"},
      {"for var E in Arr do |", "E", "Word"},
      {"for var E in S do |", "E", "Char"},
      {"for var E in Bits do |", "E", "Byte"},
      {"try except on E: EFoo do |", "E", "EFoo"},
      {"try except on E: EFoo do ; else | end", "E", "not found"},
      {"try except on E: EFoo do try except on E: Exception do |", "E", "Exception"},
      {"try except on E: EFoo do begin try except on E: Exception do ; end; | end end", "E", "EFoo"},
      {"var A, B: Integer := 5; |", "A", "Integer"},
      {"var A, B: Integer := 5; |", "B", "Integer"},
      {"var V := 'ab'; |", "V", "string"},
      {"var V := L; |", "V", "Byte"},
      {"const C = 'x'; |", "C", "Char"},
      {"begin var T: Word; end; |", "T", "not found"},
      {"if True then begin var T: Word; | end", "T", "Word"},
      {"var F := procedure(N: Int64) begin | end;", "N", "Int64"},
      {"var F := procedure(N: Int64) begin | end;", "L", "Byte"},
      {"var G := function: Boolean begin | end;", "Result", "Boolean"},
      {"with R do |", "X", "Integer"},
      {"with R do ; |", "X", "string"},
      {"with R do begin var X: Word; end; with R do |", "X", "Integer"},
  };
  for (const Case& c : cases) {
    AtCursor at(c.body);
    // The next expectation dereferences the result, so a case without a stop has to end here.
    ASSERT_TRUE(at.result) << c.body;
    EXPECT_EQ(at.result->context.completion_kind, sema::CompletionContext::of(sema::CompletionTag::Statement))
        << c.body;
    EXPECT_EQ(at.type_of(c.name), c.type) << c.body;
    // The streamed operands are evaluated only when the expectation fails, so front() is reached
    // only with at least one message.
    EXPECT_TRUE(at.messages.empty()) << c.body << ": " << at.messages.front();
  }
}

// The statement nodes of P's body, in order, and the diagnostics.
struct Shape {
  std::string nodes;
  std::vector<std::string> messages;
};

// Parses P with `body` and names each statement node of it (and each
// anonymous method), in order, with what `describe` adds for the node at
// its index; the nodes are "no tree" without a tree.
template <class Describe>
Shape describe_body(const std::string& body, Describe describe) {
  // P's body is a block of its own, which is why the first node that qualifies is skipped below.
  // An "end" named in a diagnostic may be the one added here, as for the body "X :=".
  std::string text = "unit U; interface implementation procedure P; begin " + body + " end; end.";
  test::Run run = test::parse_text("U.pas", text, test::tree_cursor());
  Shape out{"", run.messages};
  if (!run.parsed.tree) return {"no tree", run.messages};
  const std::vector<syntax::TreeEntry>& tree = *run.parsed.tree;
  bool body_seen = false;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (!tree[i].is_node()) continue;
    auto number = static_cast<unsigned>(tree[i].node_kind());
    // The bounds compare raw enum values, so they hold only while the statement kinds, along with
    // clauses such as ElseClause and CaseItem, stay numbered inside them. A renumbered NodeKind
    // has to be matched here.
    bool statement = number >= 147 && number <= 178;
    if (!statement && tree[i].node_kind() != syntax::NodeKind::AnonymousMethod) continue;
    if (!body_seen) {  // P's own block
      body_seen = true;
      continue;
    }
    if (!out.nodes.empty()) out.nodes += ' ';
    out.nodes += syntax::node_kind_name(tree[i].node_kind());
    // The addition follows the name without a space, so closed_shape yields entries such as
    // "IfStatement:6".
    out.nodes += describe(tree, i);
  }
  return out;
}

Shape body_shape(const std::string& body) {
  return describe_body(body, [](const std::vector<syntax::TreeEntry>&, std::size_t) { return std::string(); });
}

TEST(Statements, EveryFormMakesItsNodes) {
  struct Case {
    const char* body;
    const char* nodes;
  };
  // Empty statements leave no node, so "begin ; ; end" is a lone CompoundStatement and "4: ;" a
  // CaseItem with nothing of its own after it. "X : Integer" reads X as a label and Integer as an
  // expression statement. The line of names is flat: nesting shows only through the order.
  const Case cases[] = {
      {"", ""},
      {"begin end", "CompoundStatement"},
      {"begin ; ; end", "CompoundStatement"},
      {"L1: X := 1; 10: Exit", "LabelledStatement AssignmentStatement LabelledStatement ExpressionStatement"},
      {"X : Integer", "LabelledStatement ExpressionStatement"},
      {"if A then B else C", "IfStatement ExpressionStatement ElseClause ExpressionStatement"},
      {"case X of 1, 2..3: A; 4: ; else B; C end",
       "CaseStatement CaseItem ExpressionStatement CaseItem CaseElse ExpressionStatement ExpressionStatement"},
      {"repeat A; B until C", "RepeatStatement ExpressionStatement ExpressionStatement"},
      {"while A do begin end", "WhileStatement CompoundStatement"},
      {"for I := 1 10 do ;", "ForToStatement"},
      {"for I := 10 downto 1 do A", "ForToStatement ExpressionStatement"},
      {"for var I := 0 to 9 do ;", "ForToStatement ForVarDeclaration"},
      {"for var X in L do A", "ForInStatement ForVarDeclaration ExpressionStatement"},
      {"with A, B do C", "WithStatement ExpressionStatement"},
      {"try A finally B end", "TryFinallyStatement ExpressionStatement FinallySection ExpressionStatement"},
      {"try except end", "TryExceptStatement ExceptSection"},
      {"try A except B end", "TryExceptStatement ExpressionStatement ExceptSection ExpressionStatement"},
      {"try except on E: Exception do A; on EFoo do ; else B end",
       "TryExceptStatement ExceptSection ExpressionStatement ExceptElse ExpressionStatement"},
      {"raise;", "ReraiseStatement"},
      {"raise", "ReraiseStatement"},
      {"raise E at ReturnAddress", "RaiseStatement RaiseAt"},
      {"raise E.Create('x')", "RaiseStatement"},
      {"goto L1", "GotoStatement"},
      {"asm mov eax, 1\n end", "AsmStatement"},
      {"var A, B: Integer := 5", "VarStatement"},
      {"var [Attr] A := 1", "VarStatement"},
      {"const C = 'x'", "ConstStatement"},
      {"const C: Integer = 1", "ConstStatement"},
      {"F := procedure begin end", "AssignmentStatement AnonymousMethod CompoundStatement"},
      {"G(function(A: Integer): Integer begin Result := A end)",
       "ExpressionStatement AnonymousMethod CompoundStatement AssignmentStatement"},
  };
  for (const Case& c : cases) {
    Shape shape = body_shape(c.body);
    EXPECT_EQ(shape.nodes, c.nodes) << c.body;
    EXPECT_TRUE(shape.messages.empty()) << c.body << ": " << shape.messages.front();
  }
}

// Each statement node of P's body with the number of tokens it spans (no
// trivia): a node closed too early or too late spans another count.
std::string closed_shape(const std::string& body) {
  return describe_body(body, [](const std::vector<syntax::TreeEntry>& tree, std::size_t i) {
    std::size_t tokens = 0;
    // subtree_length() counts the node itself, so its contents run from i + 1 to i +
    // subtree_length() - 1. Tokens of nested nodes are included, and one token may count for
    // several ancestors.
    for (std::size_t j = i + 1; j < i + tree[i].subtree_length(); ++j) {
      auto kind = static_cast<std::uint8_t>(tree[j].token_kind());
      // This needs the trivia kinds to be numbered below Comma in TokenKind and the tokens to be
      // counted from Comma on.
      if (tree[j].is_token() && kind >= static_cast<std::uint8_t>(TokenKind::Comma)) ++tokens;
    }
    return ":" + std::to_string(tokens);
  }).nodes;
}

TEST(Statements, EveryFormClosesItsNodesAfterItsLastToken) {
  struct Case {
    const char* body;
    const char* shape;
  };
  // The ";" between statements is no part of the statement before it: "X := 1; F(2)" gives 3 and
  // 4. A case item does take its ";", so "1: A;" counts 4 while the A inside counts 1. An else
  // clause includes its keyword, so "else C" counts 2.
  const Case cases[] = {
      {"X := 1; F(2)", "AssignmentStatement:3 ExpressionStatement:4"},
      {"L1: X := 1", "LabelledStatement:5 AssignmentStatement:3"},
      {"if A then B else C", "IfStatement:6 ExpressionStatement:1 ElseClause:2 ExpressionStatement:1"},
      {"case X of 1: A; else B end",
       "CaseStatement:10 CaseItem:4 ExpressionStatement:1 CaseElse:2 ExpressionStatement:1"},
      {"repeat A; B until C", "RepeatStatement:6 ExpressionStatement:1 ExpressionStatement:1"},
      {"while A do begin X end", "WhileStatement:6 CompoundStatement:3 ExpressionStatement:1"},
      {"for I := 1 to 2 do A", "ForToStatement:8 ExpressionStatement:1"},
      {"for var X in L do A", "ForInStatement:7 ForVarDeclaration:2 ExpressionStatement:1"},
      {"begin A; begin end end", "CompoundStatement:6 ExpressionStatement:1 CompoundStatement:2"},
  };
  for (const Case& c : cases) EXPECT_EQ(closed_shape(c.body), c.shape) << c.body;
}

TEST(Statements, ErrorsAreReportedWhereTheyStandAndTheParseGoesOn) {
  struct Case {
    const char* body;
    std::vector<std::string> messages;
  };
  // The whole list must match, follow-up messages included. "repeat A" is reported twice at the
  // same "end", because a missing token is reported without consuming the one found. In the last
  // case the ")" is named by six messages in a row before one names "end".
  const Case cases[] = {
      {"while A begin end", {"E2029 'Do' expected but 'begin' found"}},
      {"if A B", {"E2029 'Then' expected but identifier 'B' found"}},
      {"X :=", {"E2029 Expression expected but 'end' found"}},
      {"repeat A", {"E2029 'Until' expected but 'end' found", "E2029 Expression expected but 'end' found"}},
      {"case X of 1 A end", {"E2029 'Colon' expected but identifier 'A' found"}},
      // B starts the next item, which lacks its ":".
      {"case X of 1: A B end",
       {"E2029 'Semicolon' expected but identifier 'B' found", "E2029 'Colon' expected but 'end' found"}},
      {"with do A", {"E2029 Expression expected but 'do' found"}},
      {"try A end", {"E2029 'Finally' expected but 'end' found"}},
      {"for I 1 to 2 do", {"E2029 'Assign' expected but number found"}},
      // An item that reads no token ends the items, so these terminate.
      {"repeat case X of 1: ; until B", {"E2029 'End' expected but 'until' found"}},
      {"case X of ) end",
       {"E2029 Expression expected but ')' found", "E2029 'Colon' expected but ')' found",
        "E2029 Expression expected but ')' found", "E2029 'End' expected but ')' found",
        "E2029 'End' expected but ')' found", "E2029 'Semicolon' expected but ')' found",
        "E2029 'Dot' expected but 'end' found"}},
  };
  for (const Case& c : cases) EXPECT_EQ(body_shape(c.body).messages, c.messages) << c.body;
}

TEST(Statements, DeepNestingGivesOneDiagnosticAndNoStackOverflow) {
  constexpr int kDepth = 50000;
  std::string ifs;
  for (int i = 0; i < kDepth; ++i) ifs += "if A then ";
  std::string blocks;
  for (int i = 0; i < kDepth; ++i) blocks += "begin ";
  for (int i = 0; i < kDepth; ++i) blocks += "end ";
  for (const std::string& body : {ifs + "B", blocks}) {
    // The nesting has to be bounded both without and with a tree. The ifs have no closing tokens,
    // while the blocks leave a long run of "end"s to get past.
    for (bool tree : {false, true}) {
      testing::FrontEndDb db(test::default_options());
      // Q stands behind the deep body, so the count of one diagnostic also covers how the parse
      // gets from the abandoned nesting to the next routine.
      test::Run run = test::parse_text(db, "U.pas",
                                       "unit U; interface implementation procedure P; begin " + body +
                                           " end; procedure Q; begin end; end.",
                                       tree ? test::tree_cursor() : ParseCursor{});
      ASSERT_EQ(run.messages.size(), 1u) << run.messages.front();
      // Only the code is compared, not the wording after it.
      EXPECT_EQ(run.messages[0].substr(0, 5), "x1028");
      ASSERT_TRUE(run.parsed.result);
    }
  }
}

}  // namespace
}  // namespace parser
