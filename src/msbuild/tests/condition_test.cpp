/*
 * Checks conditions at three levels: the tokens they are split into, the tree they are parsed
 * into, and whether they hold. Token lists are rendered as one line of text so that a table row
 * can state them. Evaluation runs against an in-memory file tree and a small property map, and the
 * captured log shows whether a false result is a plain answer or comes with a warning.
 */
#include "msbuild/condition.h"

#include <gtest/gtest.h>

#include <string>

#include "msbuild/file_systems.h"
#include "log_capture.h"

namespace msbuild {
namespace {

using condition::ConditionToken;
using condition::TokenKind;

// Renders a token as its kind, followed by its data in parentheses where the kind carries some,
// such as "Number(31)" or a bare "Eq".
std::string describe(const ConditionToken& t) {
  // Indexed by the numeric value of the kind, so the order must follow the enumerators of
  // TokenKind. A kind added in the middle there needs its name at the same place here.
  static constexpr const char* kNames[] = {
      "Ident", "Property", "Str", "Number", "Not", "And", "Or", "Eq", "NotEq",
      "Greater", "GreaterEq", "Less", "LessEq", "LParen", "RParen", "Comma", "Other"};
  std::string out = kNames[int(t.kind)];
  switch (t.kind) {
    case TokenKind::Ident:
    case TokenKind::Property:
    case TokenKind::Other:
      return out + "(" + std::string(t.text) + ")";
    case TokenKind::Str:
      // An unterminated string is marked, as its text alone would look the same: 'abc without the
      // closing quote gives "Str(abc,open)".
      return out + "(" + std::string(t.text) + (t.closed ? ")" : ",open)");
    case TokenKind::Number:
      return out + "(" + std::to_string(t.number) + ")";
    default:
      return out;
  }
}

// Joins the tokens with single spaces; a text without tokens gives an empty string.
std::string describe(std::string_view text) {
  std::string out;
  for (const ConditionToken& t : condition::lex(text)) {
    if (!out.empty()) out += ' ';
    out += describe(t);
  }
  return out;
}

// Hexadecimal is read only without a sign: 0x1F is 1 * 16 + 15 = 31, while -0x10 stops after the 0
// and leaves x10 as an identifier. The decimal rows sit on both ends of the signed 64-bit range,
// and one past the upper end becomes a single Other token. References inside quotes stay
// unexpanded at this stage. The no-break and ideographic spaces separate tokens just as ASCII
// blanks do.
TEST(ConditionLex, Tokens) {
  struct Case {
    std::string_view text, tokens;
  } cases[] = {
      {"'$(Config)'=='Debug'", "Str($(Config)) Eq Str(Debug)"},
      {"$( Config )!=''", "Property(Config) NotEq Str()"},
      {"$(A", "Property(A)"},
      {"$x", "Other($) Ident(x)"},
      {"'abc", "Str(abc,open)"},
      {"0x1F 0X1f 12 -12", "Number(31) Number(31) Number(12) Number(-12)"},
      {"-0x10", "Number(0) Ident(x10)"},
      {"1.5", "Number(1) Other(.) Number(5)"},
      {"0x1G", "Number(1) Ident(G)"},
      {"9223372036854775807 -9223372036854775808",
       "Number(9223372036854775807) Number(-9223372036854775808)"},
      // Literals without digits or out of range are single unreadable tokens.
      {"-", "Other(-)"},
      {"0x", "Other(0x)"},
      {"- 1", "Other(-) Number(1)"},
      {"9223372036854775808", "Other(9223372036854775808)"},
      {"0x10000000000000000", "Other(0x10000000000000000)"},
      {"AND Or not true", "And Or Ident(not) Ident(true)"},
      {"a-b_c9 _x", "Ident(a-b_c9) Ident(_x)"},
      {"<= < >= > = == ! !=", "LessEq Less GreaterEq Greater Other(=) Eq Not NotEq"},
      {"(,)", "LParen Comma RParen"},
      {"\xC2\xA0'a'\xE3\x80\x80\t\r\n", "Str(a)"},
      {"\xC3\xA9", "Other(\xC3\xA9)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.text), c.tokens) << c.text;
}

// Numbers compare by value and not by spelling, so 12 equals 0xC.
TEST(ConditionLex, TokenEqualityComparesKindAndData) {
  auto closed = condition::lex("'x'");
  auto open = condition::lex("'x");
  auto numbers = condition::lex("12 0xC 13");
  auto ident = condition::lex("x");
  EXPECT_FALSE(closed[0] == open[0]);  // same text, one closed and one not
  EXPECT_TRUE(numbers[0] == numbers[1]);
  EXPECT_FALSE(numbers[0] == numbers[2]);
  EXPECT_FALSE(closed[0] == ident[0]);  // same text, other kind
}

// A fresh project at /w/App/App.dproj, so relative paths in conditions start from /w/App.
struct Fixture {
  MemoryFileSystem files;
  PropertyMap properties;
  // Holds references to the two members above, which must therefore be declared first; a copied
  // Fixture would still refer to the members of the original.
  EvalContext context{"/w/App/App.dproj", properties, files};

  Fixture() {
    properties.set("Config", "Debug");
    properties.set("Platform", "Win32");
    properties.set("N", "5");
    // The three folder values end in '\', in '/' and in neither, one for each outcome
    // HasTrailingSlash has to tell apart.
    properties.set("Dir", "C:\\Work\\");
    properties.set("PosixDir", "C:/Work/");
    properties.set("NoSlash", "C:\\Work");
    properties.set("Empty", "");
    // Holds the text of a reference. Expanding '$(Ref)' once gives "$(Config)", which equals the
    // stored value; a second expansion would give "Debug".
    properties.set("Ref", "$(Config)");
    files.add("/w/App/Local.props", "<Project/>");
    // Also makes the folder /w/App/sub exist, which the Exists('sub') row relies on.
    files.add("/w/App/sub/x.txt", "");
    files.add("/w/Common/Shared.props", "");
  }
};

// The log a row expects: no event, a warning that the text could not be parsed, or a warning that
// a parsed condition could not be evaluated.
enum class Warn { None, Parse, Eval };

// Some rows show how operators bind. True or (false and false) holds, while the parenthesised
// (true or false) and false does not. "!" binds tighter than "==", so !'a'=='b' compares a
// negation with a text and fails. Ordering is numeric: '10' > '9' holds although "10" sorts before
// "9" as text. An unknown function is an error only when evaluation reaches it. In 'abc=='abc' the
// first string closes after "abc==", so a lone text is evaluated and is not a boolean.
TEST(ConditionHolds, Table) {
  struct Case {
    std::string_view text;
    // False in every row that expects a warning: a condition that cannot be parsed or evaluated
    // does not hold.
    bool holds;
    Warn warn;
    std::string_view error = "";  // the debug form of an evaluation error
  } cases[] = {
      // Comparison of texts ignores ASCII case.
      {"'$(Config)'=='DEBUG'", true, Warn::None},
      {"'$(Config)'=='Release'", false, Warn::None},
      {"'$(Config)'!='Release'", true, Warn::None},
      {"$(Config)=='Debug'", true, Warn::None},
      {"'$(Undefined)'==''", true, Warn::None},
      {"$(Undefined)==''", true, Warn::None},
      {"'\xC3\x89'=='\xC3\xA9'", false, Warn::None},  // non-ASCII letters are exact
      // A property operand is the stored value, not expanded again.
      {"$(Ref)=='$$(Config)'", false, Warn::None},
      {"$(Ref)=='$(Ref)'", true, Warn::None},
      // Numbers.
      {"'10' > '9'", true, Warn::None},
      {"'10' < '9'", false, Warn::None},
      {"'$(N)' < 0x10", true, Warn::None},
      {"$(N) >= 5 and $(N) <= '+5'", true, Warn::None},
      {"0x10 == '16'", true, Warn::None},
      {"'-3' < -2", true, Warn::None},
      {"'1.0' >= '1'", false, Warn::Eval, "TypeError(\"expected numeric operand\")"},
      {"' 1' > '0'", false, Warn::Eval, "TypeError(\"expected numeric operand\")"},
      {"'0x10' > '1'", false, Warn::Eval, "TypeError(\"expected numeric operand\")"},
      {"'' > '1'", false, Warn::Eval, "TypeError(\"expected numeric operand\")"},
      {"'9223372036854775808' > '1'", false, Warn::Eval,
       "TypeError(\"expected numeric operand\")"},
      // Precedence and short-circuit.
      {"'a'=='a' or 'c'=='d' and 'e'=='f'", true, Warn::None},
      {"('a'=='a' or 'c'=='d') and 'e'=='f'", false, Warn::None},
      {"'a'=='b' and Bogus('x')", false, Warn::None},
      {"'a'=='a' and Bogus('x')", false, Warn::Eval, "UnknownFunction(\"Bogus\")"},
      {"'a'=='a' or Bogus('x')", true, Warn::None},
      {"!('a'=='b')", true, Warn::None},
      {"!!('a'=='a')", true, Warn::None},
      {"!'a'=='b'", false, Warn::Eval, "TypeError(\"expected scalar operand\")"},
      {"('a'=='a')=='a'", false, Warn::Eval, "TypeError(\"expected scalar operand\")"},
      {"'a'=='a' junk", true, Warn::None},
      {"'abc", false, Warn::Eval, "TypeError(\"Expect boolean condition\")"},
      {"'abc=='abc'", false, Warn::Eval, "TypeError(\"Expect boolean condition\")"},
      {"'$(Config)'", false, Warn::Eval, "TypeError(\"Expect boolean condition\")"},
      {"'true'", false, Warn::Eval, "TypeError(\"Expect boolean condition\")"},
      {"5", false, Warn::Eval, "TypeError(\"Expect boolean condition\")"},
      // Functions.
      {"HasTrailingSlash('$(Dir)')", true, Warn::None},
      {"HasTrailingSlash('$(PosixDir)')", true, Warn::None},
      {"HasTrailingSlash('$(NoSlash)')", false, Warn::None},
      {"HasTrailingSlash('$(Empty)')", false, Warn::None},
      {"hastrailingslash($(Dir))", true, Warn::None},
      {"Exists('Local.props')", true, Warn::None},
      {"exists('Local.props')", true, Warn::None},
      {"Exists('sub')", true, Warn::None},
      {"Exists('')", true, Warn::None},
      {"Exists('..\\Common\\Shared.props')", true, Warn::None},
      {"Exists('/w/Common/Shared.props')", true, Warn::None},
      {"Exists('missing.txt')", false, Warn::None},
      {"!Exists('$(MSBuildProjectDirectory)\\missing.txt')", true, Warn::None},
      {"Exists()", false, Warn::Eval, "TypeError(\"Exists expects single argument.\")"},
      {"Exists('a','b')", false, Warn::Eval, "TypeError(\"Exists expects single argument.\")"},
      {"HasTrailingSlash('a', 'b')", false, Warn::Eval,
       "TypeError(\"HasTrailingSlash expects single argument.\")"},
      {"Exists('a'=='a')", false, Warn::Eval, "TypeError(\"expected scalar operand\")"},
      {"Contains('a')", false, Warn::Eval, "UnknownFunction(\"Contains\")"},
      // Malformed conditions.
      {"-", false, Warn::Parse},
      {"0x", false, Warn::Parse},
      {"''==", false, Warn::Parse},
      {"(", false, Warn::Parse},
      {"('a'=='a'", false, Warn::Parse},
      {"", false, Warn::Parse},
      {"   ", false, Warn::Parse},
      {"true", false, Warn::Parse},
      {"!", false, Warn::Parse},
      {"'a'=='a' and", false, Warn::Parse},
      {"Exists('a'", false, Warn::Parse},
      {"Exists('a',)", false, Warn::Parse},
      {"== 'a'", false, Warn::Parse},
      {"9223372036854775808 == 1", false, Warn::Parse},
  };
  for (const Case& c : cases) {
    // Built anew for each row together with the log capture, so that the events of one row are not
    // counted in the next.
    Fixture f;
    testing::LogCapture log;
    EXPECT_EQ(condition_holds(c.text, f.context), c.holds) << c.text;
    if (c.warn == Warn::None) {
      // The streamed message is evaluated only when the check fails, so events[0] is not read
      // while the list is empty.
      EXPECT_TRUE(log.events.empty()) << c.text << ": " << log.events[0].message;
      continue;
    }
    // Must be an ASSERT, since the first event is read right after it; a failure here also ends
    // the remaining rows.
    ASSERT_EQ(log.events.size(), 1u) << c.text;
    const auto& e = log.events[0];
    EXPECT_EQ(e.level, utils::log::Level::Warn);
    EXPECT_EQ(e.target, "tessit_msbuild::property::eval");
    if (c.warn == Warn::Parse) {
      // A parse warning names the condition and the project file in its message and carries no
      // fields.
      EXPECT_EQ(e.message, "Failed to parse condition `" + std::string(c.text) +
                               "` in /w/App/App.dproj");
      EXPECT_TRUE(e.fields.empty());
    } else {
      // An evaluation warning has the error in its message and the condition, as written and
      // unexpanded, in its single field.
      EXPECT_EQ(e.message, "Failed to evaluate the condition. " + std::string(c.error))
          << c.text;
      ASSERT_EQ(e.fields.size(), 1u);
      EXPECT_EQ(e.fields[0].first, "condition");
      EXPECT_EQ(e.fields[0].second, c.text);
    }
  }
}

// The probe counter adds up over the three calls. The last one has a true left side, so the file
// must be looked up; this shows that the counter does move and that the zeros before it mean
// something.
TEST(ConditionHolds, ShortCircuitDoesNotTouchFiles) {
  Fixture f;
  EXPECT_TRUE(condition_holds("'a'=='a' or Exists('x')", f.context));
  EXPECT_EQ(f.files.probes, 0);
  EXPECT_FALSE(condition_holds("'a'=='b' and Exists('x')", f.context));
  EXPECT_EQ(f.files.probes, 0);
  EXPECT_FALSE(condition_holds("'a'=='a' and Exists('x')", f.context));
  EXPECT_EQ(f.files.probes, 1);
}

// Expected grouping: (('a'=='b' or ('c'!='d' and !Exists('e', 1))) or $(X) < 2). The checks
// descend from the outer "or" through its left side to the call, then turn to the comparison on
// its right.
TEST(ConditionParse, TreeShape) {
  // Left-associative, comparisons over "and" over "or".
  auto expr = parse_condition("'a'=='b' or 'c'!='d' and !Exists('e', 1) or $(X) < 2");
  // Stops the test when parsing failed, because the result is dereferenced from here on.
  ASSERT_TRUE(expr);
  const ExprNode& root = (*expr)[expr->root];
  ASSERT_EQ(root.kind, ExprKind::Binary);
  EXPECT_EQ(root.op, BinaryOp::Or);
  const ExprNode& left_or = (*expr)[ExprId{root.first}];
  ASSERT_EQ(left_or.kind, ExprKind::Binary);
  EXPECT_EQ(left_or.op, BinaryOp::Or);
  const ExprNode& and_node = (*expr)[ExprId{left_or.second}];
  ASSERT_EQ(and_node.kind, ExprKind::Binary);
  EXPECT_EQ(and_node.op, BinaryOp::And);
  const ExprNode& not_node = (*expr)[ExprId{and_node.second}];
  ASSERT_EQ(not_node.kind, ExprKind::Not);
  const ExprNode& call = (*expr)[ExprId{not_node.first}];
  ASSERT_EQ(call.kind, ExprKind::Call);
  EXPECT_EQ(call.text, "Exists");
  // In a Call node `second` is the number of arguments and `first` the index in `args` where they
  // start, so first + 1 below is the second argument, the number 1.
  ASSERT_EQ(call.second, 2u);
  EXPECT_EQ((*expr)[expr->args[call.first]].kind, ExprKind::Text);
  EXPECT_EQ((*expr)[expr->args[call.first + 1]].number, 1);
  const ExprNode& less = (*expr)[ExprId{root.second}];
  EXPECT_EQ(less.op, BinaryOp::Less);
  EXPECT_EQ((*expr)[ExprId{less.first}].kind, ExprKind::Property);
  EXPECT_EQ((*expr)[ExprId{less.first}].text, "X");
}

// Each of the three oversized conditions must come back false with one warning.
TEST(ConditionParse, HostileNestingFailsInsteadOfOverflowing) {
  Fixture f;
  testing::LogCapture log;
  std::string deep(100000, '(');
  EXPECT_FALSE(condition_holds(deep, f.context));
  // The count is even, so the negations cancel out and the condition would hold if it were
  // evaluated; false can only mean it was refused.
  std::string nots(100000, '!');
  EXPECT_FALSE(condition_holds(nots + "('a'=='a')", f.context));
  // Has no parentheses, yet 50000 "and" operators in a row are refused too, although every
  // comparison is true.
  std::string chain = "'a'=='a'";
  for (int i = 0; i < 50000; ++i) chain += " and 'a'=='a'";
  EXPECT_FALSE(condition_holds(chain, f.context));
  EXPECT_EQ(log.events.size(), 3u);
  // Nesting of real depth still works.
  std::string moderate = std::string(50, '(') + "'a'=='a'" + std::string(50, ')');
  EXPECT_TRUE(condition_holds(moderate, f.context));
}

}  // namespace
}  // namespace msbuild
