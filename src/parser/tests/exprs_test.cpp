/*
 * Checks how expressions are read: the shape of their tree, the type and constant value of the
 * operand, the overload a call picks and the truth of conditions. The tree tests put the
 * expression into a unit, parse it with a tree-building cursor and render the initializer as text.
 * The typing tests use ExprFixture, where over() comes first, then the test's own declarations,
 * then read(), so that the names exist when the expression is read. The last test reads each
 * constant expression in two ways and compares everything they leave behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/decls.h"
#include "parser/exprs.h"
#include "parser/tests/test_support.h"
#include "sema/builtins.h"
#include "sema/decl.h"
#include "sema/main_file.h"
#include "types/const_ops.h"
#include "types/display.h"
#include "utils/log.h"

namespace parser {
namespace {

using test::parse_text;

using test::unit_text;

// The subtree at `i` as "Kind(child child)", tokens as their text, trivia left out.
std::string render(const std::vector<syntax::TreeEntry>& tree, const std::string& text, std::uint32_t& i) {
  // The tree is a flat list in which a node stands before its contents, and its length counts the
  // node itself. The subtree therefore ends at the node's own index plus that length. The index is
  // shared with the recursive calls and is left just past the subtree.
  const syntax::TreeEntry& e = tree[i++];
  // Positions count across all source files, and the main file starts at kMainFileBase, so the
  // difference is an index into the text. This holds only for tokens of the main file.
  if (e.is_token()) return text.substr(e.position().value - source::kMainFileBase, e.length());
  std::string out = std::string(syntax::node_kind_name(e.node_kind())) + "(";
  std::uint32_t end = i - 1 + e.subtree_length();
  bool first = true;
  while (i < end) {
    // Token kinds with a value below 8 are the ones left out. Renumbering the kinds would change
    // what is rendered.
    if (tree[i].is_token() && static_cast<std::uint8_t>(tree[i].token_kind()) < 8) {
      ++i;
      continue;
    }
    if (!first) out += ' ';
    first = false;
    out += render(tree, text, i);
  }
  return out + ")";
}

// The tree of the initializer's value in "const X = EXPR;" (or another
// declaration whose value follows "= ").
std::string const_value_tree(const std::string& expr, std::vector<std::string>* messages = nullptr,
                             const std::string& head = "const X") {
  testing::FrontEndDb db(test::default_options());
  // The same string is parsed and later handed to render, which cuts the token texts out of it by
  // position.
  std::string text = unit_text(head + " = " + expr + ";");
  auto run = parse_text(db, "U.pas", text, test::tree_cursor());
  // Set before the early returns, so the caller gets the messages even when no tree was built. The
  // list is replaced and not added to, so one vector can serve several calls.
  if (messages) *messages = run.messages;
  if (!run.parsed.tree) return "no tree";
  const auto& tree = *run.parsed.tree;
  for (std::uint32_t i = 0; i < tree.size(); ++i) {
    if (!tree[i].is_node() || tree[i].node_kind() != syntax::NodeKind::Initializer) continue;
    // The frame around the value has a fixed size: "Initializer(= " has 14 characters and the
    // closing parenthesis is one more, hence the 14 and 15 below. "Initializer(= Literal(7))"
    // becomes "Literal(7)".
    std::string rendered = render(tree, text, i);
    // "Initializer(= VALUE)"
    return rendered.substr(14, rendered.size() - 15);
  }
  return "no initializer";
}

// Operators of equal strength group to the left, so a - b - c is (a - b) - c. The sign in -a * b
// and the "not" in not a and b belong to the first operand alone, and "as" binds tighter than "+".
TEST(Expressions, TreeShapesFollowBindingPowers) {
  struct Case {
    const char* expr;
    const char* tree;
  };
  // The difficult rows are those with "<". What follows the closing ">" decides: a "(", a "." or
  // the end of the expression makes a type-argument list, while a name, a number or "@" makes
  // comparisons. So A < B > (C) is a call of a generic, but F(A < B, C > D) passes two
  // comparisons. SizeOf holds its argument directly, without an ArgumentList node.
  const Case cases[] = {
      {"a - b - c", "BinaryExpression(BinaryExpression(Name(a) - Name(b)) - Name(c))"},
      {"a = b = c", "BinaryExpression(BinaryExpression(Name(a) = Name(b)) = Name(c))"},
      {"a + b * c", "BinaryExpression(Name(a) + BinaryExpression(Name(b) * Name(c)))"},
      {"-a * b", "BinaryExpression(UnaryExpression(- Name(a)) * Name(b))"},
      {"not a and b", "BinaryExpression(UnaryExpression(not Name(a)) and Name(b))"},
      {"x is not T", "BinaryExpression(Name(x) is not Name(T))"},
      {"x not in S", "BinaryExpression(Name(x) not in Name(S))"},
      {"a as T + b", "BinaryExpression(BinaryExpression(Name(a) as Name(T)) + Name(b))"},
      {"A < B", "BinaryExpression(Name(A) < Name(B))"},
      {"A < B > (C)", "CallExpression(GenericName(A TypeArgumentList(< Name(B) >)) ArgumentList(( Name(C) )))"},
      {"Foo<Integer>(X)", "CallExpression(GenericName(Foo TypeArgumentList(< Name(Integer) >)) ArgumentList(( Name(X) )))"},
      {"TList<TPair<string, Integer>>.Create",
       "MemberAccess(GenericName(TList TypeArgumentList(< GenericName(TPair TypeArgumentList(< "
       "NameReference(string) , Name(Integer) >)) >)) . Name(Create))"},
      {"A < B + C > D", "BinaryExpression(BinaryExpression(Name(A) < BinaryExpression(Name(B) + Name(C))) > Name(D))"},
      // Every argument of a list, nested lists closed by ">>" included.
      {"TMap<TFoo, TMap<TBar, TFoo>>.Make",
       "MemberAccess(GenericName(TMap TypeArgumentList(< Name(TFoo) , GenericName(TMap TypeArgumentList(< Name(TBar) "
       ", Name(TFoo) >)) >)) . Name(Make))"},
      {"TUtil.Conv<TFoo, TBar>(1)",
       "CallExpression(MemberAccess(Name(TUtil) . GenericName(Conv TypeArgumentList(< Name(TFoo) , Name(TBar) >))) "
       "ArgumentList(( Literal(1) )))"},
      {"O is TMap<TFoo, TBar>",
       "BinaryExpression(Name(O) is GenericName(TMap TypeArgumentList(< Name(TFoo) , Name(TBar) >)))"},
      {"SizeOf(TPair<TFoo, TBar>)",
       "CallExpression(Name(SizeOf) ( GenericName(TPair TypeArgumentList(< Name(TFoo) , Name(TBar) >)) ))"},
      // A name or a value after the ">" makes the "<" and ">" comparisons.
      {"F(A < B, C > D)",
       "CallExpression(Name(F) ArgumentList(( BinaryExpression(Name(A) < Name(B)) , BinaryExpression(Name(C) > "
       "Name(D)) )))"},
      {"F(A < B, C > 1)",
       "CallExpression(Name(F) ArgumentList(( BinaryExpression(Name(A) < Name(B)) , BinaryExpression(Name(C) > "
       "Literal(1)) )))"},
      {"F(A < B, C.E > @G)",
       "CallExpression(Name(F) ArgumentList(( BinaryExpression(Name(A) < Name(B)) , BinaryExpression(MemberAccess("
       "Name(C) . Name(E)) > UnaryExpression(@ Name(G))) )))"},
      {"@X.Y^", "UnaryExpression(@ DereferenceExpression(MemberAccess(Name(X) . Name(Y)) ^))"},
      {"F(1, 'a')[2]",
       "IndexExpression(CallExpression(Name(F) ArgumentList(( Literal(1) , Literal('a') ))) "
       "IndexArguments([ Literal(2) ]))"},
      {"Obj.Type", "MemberAccess(Name(Obj) . Name(Type))"},
      // Each postfix step right after a primary that is not a name.
      {"(P)^", "DereferenceExpression(ParenthesizedExpression(( Name(P) )) ^)"},
      {"(P).Q", "MemberAccess(ParenthesizedExpression(( Name(P) )) . Name(Q))"},
      {"'ab'[1]", "IndexExpression(Literal('ab') IndexArguments([ Literal(1) ]))"},
      {"(F)(1)", "CallExpression(ParenthesizedExpression(( Name(F) )) ArgumentList(( Literal(1) )))"},
      {"Obj.F(1).G", "MemberAccess(CallExpression(MemberAccess(Name(Obj) . Name(F)) ArgumentList(( Literal(1) ))) . Name(G))"},
      {"A.B<T>[1]^.C", "MemberAccess(DereferenceExpression(IndexExpression(MemberAccess(Name(A) . GenericName(B "
       "TypeArgumentList(< Name(T) >))) IndexArguments([ Literal(1) ])) ^) . Name(C))"},
      {"-(1) * -2", "BinaryExpression(UnaryExpression(- ParenthesizedExpression(( Literal(1) ))) * UnaryExpression(- Literal(2)))"},
      {"[1, 2..3,]", "SetConstructor([ Literal(1) , Literal(2) .. Literal(3) , ])"},
      {"(1)", "ParenthesizedExpression(( Literal(1) ))"},
      {"if A then B else C + D",
       "IfExpression(if Name(A) then Name(B) else BinaryExpression(Name(C) + Name(D)))"},
      {"string(P)", "CallExpression(NameReference(string) ArgumentList(( Name(P) )))"},
      {"nil", "Literal(nil)"},
      {"^M", "Literal(^M)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> messages;
    EXPECT_EQ(const_value_tree(c.expr, &messages), c.tree) << c.expr;
    EXPECT_TRUE(messages.empty()) << c.expr << ": " << messages.front();
  }
}

// An opening "(" can begin four things. A name with a colon makes a record constant, a comma at
// the outer level an array constant, and nothing inside an empty constant. Otherwise it is a
// parenthesized expression that may go on, as in (5) + 1. The declared type has no say: each value
// gives the same tree after all the heads below.
TEST(TypedConstants, ValueShapesComeFromTheTokensAlone) {
  struct Case {
    const char* value;
    const char* tree;
  };
  const Case cases[] = {
      {"(1, 2, 3)", "ArrayConstant(( Literal(1) , Literal(2) , Literal(3) ))"},
      {"((1, 2), (3, 4))",
       "ArrayConstant(( ArrayConstant(( Literal(1) , Literal(2) )) , ArrayConstant(( Literal(3) , Literal(4) )) ))"},
      {"(X: 1; Y: 2)",
       "RecordConstant(( RecordConstantField(QualifiedName(X) : Literal(1)) ; "
       "RecordConstantField(QualifiedName(Y) : Literal(2)) ))"},
      {"(X: 1; Y: 2;)",
       "RecordConstant(( RecordConstantField(QualifiedName(X) : Literal(1)) ; "
       "RecordConstantField(QualifiedName(Y) : Literal(2)) ; ))"},
      {"(Inner.X: 1)", "RecordConstant(( RecordConstantField(QualifiedName(Inner . X) : Literal(1)) ))"},
      {"()", "EmptyConstant(( ))"},
      {"(5)", "ParenthesizedExpression(( Literal(5) ))"},
      {"(5) + 1", "BinaryExpression(ParenthesizedExpression(( Literal(5) )) + Literal(1))"},
      {"((1 + 2) * 3, 4)",
       "ArrayConstant(( BinaryExpression(ParenthesizedExpression(( BinaryExpression(Literal(1) + Literal(2)) )) * "
       "Literal(3)) , Literal(4) ))"},
      {"(P)^", "DereferenceExpression(ParenthesizedExpression(( Name(P) )) ^)"},
      {"7", "Literal(7)"},
  };
  for (const Case& c : cases) {
    // Types that end in a subrange end before the value too.
    for (const char* head : {"const R: TRec", "var V: TRec", "const S: 0..31", "var W: array[0..1] of set of 1..N"}) {
      std::vector<std::string> messages;
      EXPECT_EQ(const_value_tree(c.value, &messages, head), c.tree) << head << " = " << c.value;
      EXPECT_TRUE(messages.empty()) << c.value << ": " << messages.front();
    }
  }
  std::vector<std::string> messages;
  // Only the diagnostics count here, so the returned tree is dropped. The missing ";" between two
  // fields must give a single error.
  const_value_tree("(X: 1 Y: 2)", &messages, "const R: TRec");
  EXPECT_EQ(messages, (std::vector<std::string>{"E2029 'Semicolon' expected but identifier 'Y' found"}));
}

// A name after a type-argument list's ">" makes it a comparison on the
// same line; on the next line it starts the statement after a generic
// name whose ";" is missing.
TEST(Expressions, ANameAfterTypeArgumentsOnTheNextLineStartsAStatement) {
  struct Case {
    const char* body;
    std::vector<std::string> messages;
  };
  // The first row is the control, the same statements with their ";" in place. In the last row the
  // name after ">" stands on the same line, so the two comparisons must remain without a message.
  const Case cases[] = {
      {"  X := TMap<A, B>;\n  X := 1;", {}},
      {"  X := TMap<A, B>\n  X := 1;", {"E2029 'Semicolon' expected but identifier 'X' found"}},
      {"  TMap<A, B>.Make\n  Make;", {"E2029 'Semicolon' expected but identifier 'Make' found"}},
      {"  F(A < B, C > D);\n  X := 1;", {}},
  };
  for (const Case& c : cases) {
    // The statements become the body of a procedure, passed as the second argument, while the
    // interface stays empty.
    std::string text = unit_text("", std::string("procedure R;\nbegin\n") + c.body + "\nend;\n");
    auto run = parse_text("U.pas", text, test::tree_cursor());
    EXPECT_EQ(run.messages, c.messages) << c.body;
  }
}

// An empty MissingExpression takes the operand's place, and the ";" is left for the declaration to
// use, so no second error follows. For "(1" the tree just lacks the closing token; the last
// parenthesis in the expected text belongs to the rendering.
TEST(Expressions, MissingOperandIsReportedAndNothingConsumed) {
  std::vector<std::string> messages;
  EXPECT_EQ(const_value_tree("1 + ", &messages), "BinaryExpression(Literal(1) + MissingExpression())");
  EXPECT_EQ(messages, (std::vector<std::string>{"E2029 Expression expected but ';' found"}));
  EXPECT_EQ(const_value_tree("(1", &messages), "ParenthesizedExpression(( Literal(1))");
  EXPECT_EQ(messages, (std::vector<std::string>{"E2029 'CloseParen' expected but ';' found"}));
}

// With 100000 open parentheses, recursion without a limit would be likely to use up the stack. The
// parser has to give up at some depth, report it once and find the next declaration again, which
// the lookup of Y proves. Both kinds of parse have to manage this.
TEST(Expressions, DeepNestingGivesOneDiagnosticAndNoStackOverflow) {
  constexpr int kDepth = 100000;
  std::string expr = std::string(kDepth, '(') + "1" + std::string(kDepth, ')');
  for (bool tree : {false, true}) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text("const X = " + expr + "; Y = 2;"),
                          tree ? test::tree_cursor() : ParseCursor{});
    ASSERT_EQ(run.messages.size(), 1u) << run.messages.front();
    EXPECT_EQ(run.messages[0].substr(0, 5), "x1028");
    // The declarations after it are still read.
    EXPECT_TRUE(db.Unit_data(run.parsed.unit).symbols.get("Y", 0));
  }
}

// A parser over the expression text alone, System used, names searched in
// the used units too; declarations may be added before it is read.
options::CompilerOptions options_defining(std::string_view symbol) {
  options::CompilerOptions options = test::default_options();
  options.conditional_defines.emplace_back(symbol);
  return options;
}

// One database and one parser for a single expression. Call over(), then add declarations if the
// expression needs them, then read(). The parser is built over the database, so it is declared
// after it and destroyed before it.
struct ExprFixture {
  // FOO is defined here for the Defined(...) conditions further down.
  testing::FrontEndDb db{options_defining("FOO")};
  // Empty until over() has been called. The other members use it without a check, so over() has to
  // come first.
  std::optional<Parser> p;

  // A second call replaces the parser. Names in the expression are looked up when it is read, so a
  // variable declared between over() and read() is still found.
  void over(const std::string& expr) {
    p.emplace(testing::parser_over(db, "E.pas", expr));
    p->cursor.postfix = 1;
    sema::main_file::add_implicit_uses(p->sema);
  }
  types::Ty builtin(sema::builtins::BuiltinType slot) {
    return sema::builtins::builtin_ty(sema::builtin_types(p->sema), slot);
  }
  // A null type gives "none", so a failed expectation can still be printed.
  std::string ty_name(types::Ty ty) { return ty ? types::fmt::display_ty_text(db, ty) : "none"; }
  // The operand of the whole text read as a constant expression, unfinished.
  sema::expr::Operand read() {
    // The context is set to a constant expression before reading starts. The operand is returned
    // before finish_expression has seen it, so a test can look at the type on both sides of that
    // step: -128 is a ShortInt here and an Integer once finished.
    p->sema.code_insight.completion_kind = sema::CompletionContext::expr(sema::ExprKind::Constant);
    p->expr_context = 1;
    return parse_expression(*p, 0).operand;
  }
  sema::expr::Operand read(const std::string& expr) {
    over(expr);
    return read();
  }
};

// "none" means that there is no constant value at all, as for @MaxInt. It differs from "ERROR",
// the text of a value that could not be computed, as for SizeOf(Nowhere).
std::string value_text(const sema::expr::Operand& o) {
  return o.value ? types::const_value_text(*o.value) : "none";
}

// The third column is the type as read, the fourth the type after finishing. A small literal such
// as 17 starts as ShortInt and is widened to Integer only at the end, while 1 + 2 is Integer at
// once.
TEST(ExpressionTyping, LiteralsAndOperatorsFoldWithTheirTypes) {
  struct Case {
    const char* expr;
    const char* value;
    const char* raw_ty;
    const char* finished_ty;
  };
  // Some rows at the limits: $FFFFFFFFFFFFFFFF is typed UInt64, but its value prints as -1, the
  // signed reading of 64 set bits. $10000000000000000 would need 65 bits, so its value is an
  // error. The sum 1 + $100000000 is 4294967297 and is typed Int64 because of its right operand. 7
  // div 2 * 2 goes from left to right, 3 * 2 = 6.
  const Case cases[] = {
      // Integer arithmetic is typed Integer, as the compiler types it.
      {"1 + 2", "3", "Integer", "Integer"},
      {"-128", "-128", "ShortInt", "Integer"},
      {"-(-2147483647 - 1)", "-2147483648", "Cardinal", "Cardinal"},
      {"$FFFFFFFFFFFFFFFF", "-1", "UInt64", "UInt64"},
      {"$10000000000000000", "ERROR", "Integer", "Integer"},
      {"1_000_000", "1000000", "Integer", "Integer"},
      {"1__0", "10", "ShortInt", "Integer"},
      {"&17", "17", "ShortInt", "Integer"},
      {"&8", "8", "ShortInt", "Integer"},
      {"'A'", "'A'", "Char", "Char"},
      {"#65", "'A'", "Char", "Char"},
      {"'AB'", "'AB'", "string", "string"},
      {"1.5E3", "1500", "Extended", "Extended"},
      {"True = False", "False", "Boolean", "Boolean"},
      {"not True", "False", "Boolean", "Boolean"},
      // An Int64 operand makes the operation Int64, on either side.
      {"1 + $100000000", "4294967297", "Int64", "Int64"},
      {"7 div 2 * 2", "6", "Integer", "Integer"},
      {"(1 shl 4) or 1", "17", "Integer", "Integer"},
      {"1 < 2", "True", "Boolean", "Boolean"},
      {"@MaxInt", "none", "Pointer", "Pointer"},
      {"nil", "0", "Pointer", "Pointer"},
      {"if True then 1 else 'x'", "none", "ShortInt", "ShortInt"},
      {"MaxInt", "2147483647", "Integer", "Integer"},
      {"SizeOf(Integer)", "4", "Integer", "Integer"},
      {"SizeOf(Extended)", "10", "Integer", "Integer"},
      {"SizeOf(Nowhere)", "ERROR", "Integer", "Integer"},
  };
  for (const Case& c : cases) {
    ExprFixture f;
    sema::expr::Operand raw = f.read(c.expr);
    EXPECT_EQ(value_text(raw), c.value) << c.expr;
    EXPECT_EQ(f.ty_name(raw.ty), c.raw_ty) << c.expr;
    sema::expr::Operand done = sema::expr::finish_expression(f.p->sema, raw);
    EXPECT_EQ(f.ty_name(done.ty), c.finished_ty) << c.expr;
  }
}

TEST(ExpressionTyping, SeparatorsOutsideDigitsAreNoNumber) {
  // The texts fail in different ways, so a missing value and an error value both count as "no
  // number".
  for (const char* expr : {"_1", "1_", "1_x"}) {
    ExprFixture f;
    sema::expr::Operand raw = f.read(expr);
    // "_1" is a name; "1_" and "1_x" are literals that do not parse.
    EXPECT_TRUE(!raw.value || raw.value->tag() == types::ConstValue::Tag::Error) << expr;
  }
}

// The operand carries the variable's type but no value, because there is no constant to fold.
// Declaring V has to come after over(), which creates the parser, and before read().
TEST(ExpressionTyping, UnaryMinusOfAVariableKeepsItsTypeAndNoValue) {
  ExprFixture f;
  f.over("-V");
  auto name = [](const char* n) { return sema::decl::DeclName{runestr::RuneStr(n), {}, {}, false}; };
  types::Sym v = sema::decl::declare(f.p->sema, {}, name("V"), sema::decl::DeclKind::Var);
  sema::decl::set_ty(f.p->sema, v, f.builtin(sema::builtins::BuiltinType::Int64));
  sema::expr::Operand raw = f.read();
  EXPECT_FALSE(raw.value);
  EXPECT_EQ(f.ty_name(raw.ty), "Int64");
}

using sema::builtins::BuiltinType;

// Fills in the name alone; the other parts stay empty, as these declarations do not come from a
// source text.
sema::decl::DeclName decl_name(const char* n) { return {runestr::RuneStr(n), {}, {}, false}; }

// Declares the symbol first and gives it its type in a second step. It uses the fixture's parser,
// so over() must have run.
types::Sym declare_var(ExprFixture& f, const char* name, types::Ty ty) {
  types::Sym v = sema::decl::declare(f.p->sema, {}, decl_name(name), sema::decl::DeclKind::Var);
  sema::decl::set_ty(f.p->sema, v, ty);
  return v;
}

// Builds a function heading whose parameters are named A0, A1 and so on, in the order of the given
// types. The parameter list is created even when there are no types, so the heading then has an
// empty list and not a missing one.
sema::decl::RoutineHeading heading(std::vector<types::Ty> params, types::Ty result, bool overload) {
  sema::decl::RoutineHeading h;
  h.params.emplace();
  int i = 0;
  for (types::Ty t : params) {
    sema::decl::ParamEntry e;
    e.name = runestr::RuneStr("A" + std::to_string(i++));
    e.ty = t;
    h.params->push_back(e);
  }
  h.result = result;
  h.kind = types::RoutineKind::Function;
  // The flags are a bit set in which the enum's value is the bit number. The assignment sets the
  // Overload bit alone.
  if (overload) h.routine_flags = 1u << std::uint8_t(types::RoutineFlag::Overload);
  return h;
}

// Declares the symbol, then attaches the heading to it. Calls with the same name and overloading
// on build up a chain of candidates, and the returned symbol lets a test see which of them a call
// has picked.
types::Sym declare_function(ExprFixture& f, const char* name, std::vector<types::Ty> params, types::Ty result,
                            bool overload = true) {
  types::Sym s = sema::decl::declare(f.p->sema, {}, decl_name(name), sema::decl::DeclKind::Method,
                                     std::uint8_t(types::RoutineKind::Function));
  sema::decl::declare_routine(f.p->sema, s, heading(std::move(params), result, overload));
  return s;
}

// Keeps every event it is given, so that a test can look at them afterwards. It accepts all levels
// and targets, so nothing is turned away by the sink itself.
class CapturingSink final : public utils::log::Sink {
 public:
  bool enabled(utils::log::Level, std::string_view) const override { return true; }
  void write(const utils::log::Event& e) override { events.push_back({std::string(e.target), e.message}); }
  // The target comes first in each pair, then the message.
  std::vector<std::pair<std::string, std::string>> events;
};

// The two candidates return different types, ShortInt and Word, so the symbol and the result type
// both show which one was picked. Several pairs appear in both orders, which a resolver that
// simply takes the start of the chain would fail: for a Byte, Integer wins over Int64 whether it
// was declared first or second.
TEST(OverloadResolution, PicksTheClosestFitWhereverItStandsInTheChain) {
  struct Case {
    std::vector<BuiltinType> first, second;  // declared in this order; the chain starts at `second`
    BuiltinType argument;
    bool picks_second;
  };
  const Case cases[] = {
      // A Byte widens to Integer before Int64, in either order.
      {{BuiltinType::Integer}, {BuiltinType::Int64}, BuiltinType::Byte, false},
      {{BuiltinType::Int64}, {BuiltinType::Integer}, BuiltinType::Byte, true},
      // An identical parameter beats a widening one wherever it stands.
      {{BuiltinType::Byte}, {BuiltinType::Integer}, BuiltinType::Byte, false},
      {{BuiltinType::Integer}, {BuiltinType::Byte}, BuiltinType::Byte, true},
      // A widening beats a narrowing.
      {{BuiltinType::ShortInt}, {BuiltinType::SmallInt}, BuiltinType::Byte, true},
      // A string parameter does not take an integer at all.
      {{BuiltinType::Integer}, {BuiltinType::String}, BuiltinType::Byte, false},
      // Arity: one argument never picks the two-parameter candidate.
      {{BuiltinType::Byte}, {BuiltinType::Byte, BuiltinType::Byte}, BuiltinType::Byte, false},
  };
  for (const Case& c : cases) {
    ExprFixture f;
    f.over("P(B)");
    auto tys = [&](const std::vector<BuiltinType>& slots) {
      std::vector<types::Ty> out;
      for (BuiltinType s : slots) out.push_back(f.builtin(s));
      return out;
    };
    // A variable gives the argument exactly the type under test; a literal would get a type from
    // its value.
    declare_var(f, "B", f.builtin(c.argument));
    types::Sym first = declare_function(f, "P", tys(c.first), f.builtin(BuiltinType::ShortInt));
    types::Sym second = declare_function(f, "P", tys(c.second), f.builtin(BuiltinType::Word));
    sema::expr::Operand call = f.read();
    EXPECT_EQ(call.sym, c.picks_second ? second : first) << int(c.argument);
    EXPECT_EQ(call.ty, f.builtin(c.picks_second ? BuiltinType::Word : BuiltinType::ShortInt));
  }
}

TEST(OverloadResolution, NoCandidateLogsAtDebugAndLeavesNoType) {
  CapturingSink sink;
  // The logger holds the address of a local object, so the sink has to be taken out again before
  // this function ends.
  utils::log::set_sink(&sink, utils::log::Level::Debug);
  ExprFixture f;
  f.over("P(1)");
  // Two parameters are declared while the call passes one argument, so the only candidate cannot
  // fit.
  types::Sym p = declare_function(f, "P", {f.builtin(BuiltinType::Integer), f.builtin(BuiltinType::Integer)},
                                  f.builtin(BuiltinType::Integer));
  sema::expr::Operand call = f.read();
  // Removed right after the read, so the events are those of this expression and its setup. The
  // checks below only look at the saved copies.
  utils::log::set_sink(nullptr, utils::log::Level::Error);
  // No target rather than a candidate that does not fit.
  EXPECT_FALSE(call.sym);
  EXPECT_TRUE(p);
  EXPECT_FALSE(call.ty);
  std::size_t found = 0;
  // Other events may be captured at this level as well, so only those with the expected target and
  // beginning are counted. The failure must be logged exactly once.
  for (const auto& [target, message] : sink.events) {
    if (target == "tessit_sema::expr" && message.starts_with("No overload found for ")) ++found;
  }
  EXPECT_EQ(found, 1u);
}

// Neither routine is declared by the test, so both have to be found through the implicitly used
// units. Sqr(2) gives Double although its argument is an integer literal.
TEST(OverloadResolution, SystemRoutinesAreCalledWithAndWithoutParentheses) {
  struct Case {
    const char* expr;
    BuiltinType ty;
  };
  const Case cases[] = {{"Length(S)", BuiltinType::Integer}, {"Sqr(2)", BuiltinType::Double}};
  for (const Case& c : cases) {
    ExprFixture f;
    f.over(c.expr);
    // Declared in both rounds, though only the first expression uses it.
    declare_var(f, "S", f.builtin(BuiltinType::String));
    EXPECT_EQ(f.read().ty, f.builtin(c.ty)) << c.expr;
  }
}

TEST(ExpressionTyping, IndexStepsByTheIndexedType) {
  ExprFixture probe;
  probe.over("0");
  types::Ty wide_char = probe.builtin(BuiltinType::WideChar);
  struct Case {
    const char* expr;
    BuiltinType var_ty;
    BuiltinType result;
  };
  // The element type follows from the variable's type: a string gives WideChar, an AnsiString
  // gives AnsiChar, and a Variant gives a Variant again. Indexing a PAnsiChar and dereferencing it
  // must agree.
  const Case cases[] = {
      {"S[1]", BuiltinType::String, BuiltinType::WideChar},
      {"A[1]", BuiltinType::AnsiString, BuiltinType::AnsiChar},
      {"V[1]", BuiltinType::Variant, BuiltinType::Variant},
      {"P[1]", BuiltinType::PAnsiChar, BuiltinType::AnsiChar},
      {"P^", BuiltinType::PAnsiChar, BuiltinType::AnsiChar},
  };
  for (const Case& c : cases) {
    ExprFixture f;
    f.over(c.expr);
    // The variable takes its name from the first character of the expression, so "S[1]" declares S
    // and "P^" declares P. A new row has to begin with a one-letter variable.
    declare_var(f, std::string(1, c.expr[0]).c_str(), f.builtin(c.var_ty));
    EXPECT_EQ(f.ty_name(f.read().ty), f.ty_name(f.builtin(c.result))) << c.expr;
  }
  EXPECT_TRUE(wide_char);
}

// The property's type is a signature with one Integer parameter and a String result, made without
// a symbol of its own. The 0 must be taken as that parameter, which gives String; indexing the
// String itself would give a character.
TEST(ExpressionTyping, IndexedPropertyTakesTheIndexAsItsParameters) {
  ExprFixture f;
  f.over("Items[0]");
  types::Sym prop = sema::decl::declare(f.p->sema, {}, decl_name("Items"), sema::decl::DeclKind::Property);
  types::Ty sig = sema::decl::declare_routine(
      f.p->sema, {}, heading({f.builtin(BuiltinType::Integer)}, f.builtin(BuiltinType::String), false));
  sema::decl::set_ty(f.p->sema, prop, sig);
  sema::expr::Operand item = f.read();
  EXPECT_EQ(item.ty, f.builtin(BuiltinType::String));
}

// Whatever does not come out as a true condition counts as false: MaxInt is a valid constant but
// no truth value, and an empty text has nothing to evaluate. FOO is the symbol the fixture
// defines; BAR is not defined.
TEST(ConditionalExpressions, DirectiveBuiltinsFoldToTruthValues) {
  struct Case {
    const char* condition;
    bool value;
  };
  const Case cases[] = {
      {"Defined(FOO)", true},
      {"defined(BAR)", false},
      {"not Defined(BAR) and Defined(FOO)", true},
      {"Declared(MaxInt)", true},
      {"Declared(NoSuchName)", false},
      {"SizeOf(Integer) = 4", true},
      {"SizeOf(Int64) > 8", false},
      {"CompilerVersion >= 20.0", true},
      {"MaxInt", false},
      {"", false},
  };
  for (const Case& c : cases) {
    ExprFixture f;
    f.over(c.condition);
    EXPECT_EQ(parse_conditional_expression(*f.p), c.value) << c.condition;
    // The call must leave this state behind whatever the condition gave, the empty text included.
    EXPECT_EQ(f.p->expr_context, 3) << c.condition;
  }
}

// In A = A + 1 the new constant is not yet visible in its own value, so the A on the right is the
// 10 from Other and the result is 11. E uses a constant of the same section, 5 * 2 = 10, and the
// word "deprecated" after it must not disturb the value.
TEST(ConstantDeclarations, ValuesAndTypesThroughTheFinishedExpression) {
  testing::FrontEndDb db(test::default_options());
  db.add_main(db.add_text("Other.pas", unit_text("const A = 10;")), types::ModuleKind::Unit);
  ParseCursor cursor;
  // As in ExprFixture, this lets names be searched in the used units too, which the A on the right
  // side depends on.
  cursor.postfix = 1;
  auto run = parse_text(db, "U.pas",
                        unit_text("uses Other; const A = A + 1; C = 5; D = -(-2147483647 - 1); "
                                  "E = C * 2 deprecated; F = 'AB'; resourcestring S = 'x';"),
                        cursor);
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  auto sym = [&](std::string_view n) { return db.Unit_data(run.parsed.unit).symbols.get(n, 0); };
  struct Case {
    const char* name;
    const char* value;
    const char* ty;
  };
  const Case cases[] = {
      {"A", "11", "Integer"}, {"C", "5", "Integer"}, {"D", "-2147483648", "Cardinal"},
      {"E", "10", "Integer"}, {"F", "'AB'", "string"}, {"S", "'x'", "string"},
  };
  for (const Case& c : cases) {
    types::Sym s = sym(c.name);
    // A missing symbol or value ends the test here, before the lines below use it.
    ASSERT_TRUE(s) << c.name;
    const types::ConstValue* v = s.const_value(db);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(types::const_value_text(*v), c.value) << c.name;
    EXPECT_EQ(types::fmt::display_ty_text(db, s.ty(db)), c.ty) << c.name;
  }
  EXPECT_TRUE(db.Sym_data(sym("E")).flags.has(types::SymFlag::Deprecated));
}


// What reading a constant expression at «: X» leaves: the operand, the tree,
// the diagnostics, where the parse stands, whether code insight stopped and
// what it found.
struct ConstantRead {
  std::optional<types::ConstValue> value;
  // The symbol and the type come from a database that is gone when the result is compared.
  // Comparing them between two runs works because both runs fill their databases by the same
  // steps.
  types::Sym sym;
  types::Ty ty;
  bool callable = false;
  // A copy, because the parser does not outlive read_constant. It stays empty for a parse that
  // builds no tree.
  std::optional<syntax::TreeBuilder> tree;
  std::vector<std::string> messages;
  ParserToken current;
  int nesting = 0;
  std::uint8_t expr_context = 0;
  // Set when code insight ended the parse early. The operand fields then keep their empty
  // defaults, while the fields below and the tree still show how far the parse got.
  bool stopped = false;
  sema::KibitzContext insight;
};

std::string constant_source(const std::string& text) {
  // The declarations give the tested texts names to refer to, and "begin" ends the declaration
  // sections. The " : " after it marks the start of the constant, both for the token loop in
  // read_constant and for the offset search in the test, so no other colon may come before it.
  return "type TFoo = (Bar, Baz); const A = 1; B = 2; begin : " + text + " end.";
}

// `general`: the expression read as parse_constant_operand reads it, then finished as a constant.
ConstantRead read_constant(const std::string& text, ParseCursor cursor, bool general) {
  testing::FrontEndDb db(test::default_options());
  testing::DiagnosticList list;
  Parser p = testing::parser_over(db, "U.pas", constant_source(text), cursor);
  p.sema.observer = &list;
  ConstantRead read;
  // Code insight ends a parse by throwing, and the cursor decides at which step. The declarations
  // and the skipping to the colon are therefore inside the block too.
  try {
    parse_declaration_sections(p, sema::KibitzSite::Interface);
    while (!at(p, TokenKind::Colon) && !at(p, TokenKind::EndOfFile)) bump(p);
    // Steps past the colon, so that the constant's first token is the current one.
    bump(p);
    // Both ways of reading start from the same completion context; otherwise the insight they
    // leave could not be compared.
    p.sema.code_insight.completion_kind = sema::CompletionContext::of(sema::CompletionTag::Argument, 3);
    sema::expr::Operand operand = general ? sema::expr::finish_constant(p.sema, parse_constant_operand(p))
                                          : parse_constant_expression(p);
    read.value = operand.value;
    read.sym = operand.sym;
    read.ty = operand.ty;
    read.callable = operand.callable;
  } catch (const sema::KibitzStop&) {
    read.stopped = true;
  }
  // Collected outside the try block, so a parse that was stopped is compared as well.
  if (p.tree) read.tree = *p.tree;
  read.messages = list.messages();
  read.current = p.current;
  read.nesting = p.nesting;
  read.expr_context = p.expr_context;
  read.insight = p.sema.code_insight;
  return read;
}

// A lone literal takes a short route through parse_constant_expression: what
// it leaves is what the general reader leaves, for every shape around it, in
// a tree-building parse and with the cursor at every place in the text.
TEST(Exprs, AConstantExpressionReadsAsTheGeneralReaderReadsIt) {
  // The texts differ in what follows the literal. A bracket, ";" or "," ends the constant, and a
  // few texts run straight into the "end" of the source. Where more follows, as in "nil + 1)" or
  // the 5 with "+1" in an open $IFNDEF, the short route must not stop at the literal. With $IFDEF
  // NEVER the same "+1" is left out and the 5 stands alone.
  const char* const texts[] = {
      "nil)", "nil;", "nil,", "nil]", "nil )", "nil {note})", "nil", "nil + 1)", "nil(1))", "nil.X)",
      "nil[0])", "nil^)", "0)", "5;", "300,", "$FF]", "-1)", "1 div 2)", "1.5)", "1e400)", "'a')",
      "'abc'#13;", "'')", "2147483648)", "9223372036854775808)", "1..2)", "False)", "True;", "A)",
      "TFoo.Bar)", "TFoo.Bar.Baz)", "A or B)", "Ord(Bar))", "SizeOf(TFoo))", "High(TFoo))", "[])", "[Bar, Baz])", "(1))", "^M)",
      "5{$IFDEF NEVER}+1{$ENDIF})", "5{$IFNDEF NEVER}+1{$ENDIF})", "5 )", "5",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string source = constant_source(text);
    // The marker is three characters long, so this is the offset of the text's first character.
    std::size_t start = source.find(" : ") + 3;
    std::vector<std::size_t> offsets;
    // The upper bound is included, so the place just after the text is tried too: "nil)" has four
    // characters and gives five offsets.
    for (std::size_t at = start; at <= start + std::string_view(text).size(); ++at) offsets.push_back(at);
    for (const ParseCursor& cursor : test::runs_at(offsets)) {
      // Adds the cursor to every failure message, because the checks below are shared by all
      // texts, offsets and modes.
      SCOPED_TRACE(std::to_string(cursor.offset) + " mode " + std::to_string(cursor.mode));
      // Each read builds its own database and parser, so the first cannot influence the second.
      ConstantRead general = read_constant(text, cursor, true);
      ConstantRead read = read_constant(text, cursor, false);
      EXPECT_EQ(read.value, general.value);
      EXPECT_EQ(read.sym, general.sym);
      EXPECT_EQ(read.ty, general.ty);
      EXPECT_EQ(read.callable, general.callable);
      EXPECT_EQ(read.tree, general.tree);
      EXPECT_EQ(read.messages, general.messages);
      EXPECT_EQ(read.current, general.current);
      EXPECT_EQ(read.nesting, general.nesting);
      EXPECT_EQ(read.expr_context, general.expr_context);
      EXPECT_EQ(read.stopped, general.stopped);
      EXPECT_TRUE(read.insight == general.insight);
    }
  }
}

}  // namespace
}  // namespace parser
