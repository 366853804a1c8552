/*
 * Checks how the parser turns Pascal parameter lists, routine headings and method implementations
 * into symbols, signatures and diagnostics. Most tests wrap a fragment in a unit, parse it into a
 * fresh database and read the outcome back through Sym_data, ProcDef_data and the unit's decl_map;
 * others put a Parser straight on a fragment and call a single parse function. The pending set is
 * the main witness for implementations: a declared routine waits in it until a body is bound to
 * it. The fixture tests depend on order: the object type is declared, its headings are read into
 * it, and then the implementations are parsed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/decls.h"
#include "parser/params.h"
#include "parser/routines.h"
#include "parser/tests/test_support.h"
#include "sema/builtins.h"
#include "sema/decl.h"
#include "sema/main_file.h"
#include "sema/scope.h"
#include "sema/signature.h"
#include "types/display.h"
#include "types/unit.h"

namespace parser {
namespace {

using test::parse_text;
using types::RoutineFlag;

using test::unit_text;

using test::own_sym;

// The type must be a procedural one, because the result of get<TyProc>() is followed directly.
// Indexed properties qualify too, since their type is a function signature.
const types::ProcDefData& proc_of_ty(types::Db& db, types::Ty ty) {
  return db.ProcDef_data(db.Ty_data(ty).data.get<types::TyProc>()->def);
}

// The helper returns a reference, and gtest's ASSERT macros work only in functions returning void,
// so an empty type is recorded with EXPECT and the lookup still follows.
const types::ProcDefData& proc_of(types::Db& db, types::Sym sym) {
  types::Ty ty = db.Sym_data(sym).ty;
  EXPECT_TRUE(ty);
  return proc_of_ty(db, ty);
}

// The methods of a chain of overloads, newest first.
std::vector<types::Sym> overloads(types::Db& db, types::Sym sym) {
  std::vector<types::Sym> out;
  // The limit of 16 ends the walk even if next_overload ever formed a loop; the longest chain
  // expected by these tests has three links. An empty symbol gives an empty list, while a symbol
  // that is not a SymMethod makes std::get throw.
  while (sym && out.size() < 16) {
    out.push_back(sym);
    sym = std::get<types::SymMethod>(db.Sym_data(sym).kind.v).next_overload;
  }
  return out;
}

TEST(Parameters, EntriesCarryModifiersTypesAndDefaults) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas",
                        unit_text("procedure P(const A, B: Integer; var C; out D: string = 'x');"
                                  " function F(A: Integer; B: Integer = 0): Integer;"));
  // The text behind << is evaluated only when the assertion fails, so front() is not called on an
  // empty list. The same pattern is used throughout these tests.
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  const types::ProcDefData& p = proc_of(db, own_sym(db, run.parsed.unit, "P"));
  struct Expected {
    const char* name;
    types::ParamModifier modifier;
    const char* type;
  };
  // A modifier written once covers its whole group, so B is Const like A. An untyped parameter
  // still has an entry, and its type displays as an empty string.
  const Expected expected[] = {
      {"A", types::ParamModifier::Const, "Integer"},
      {"B", types::ParamModifier::Const, "Integer"},
      {"C", types::ParamModifier::Var, ""},  // untyped
      {"D", types::ParamModifier::Out, "string"},
  };
  ASSERT_EQ(p.params.size(), std::size(expected));
  for (std::size_t i = 0; i < p.params.size(); ++i) {
    const types::SymData& param = db.Sym_data(p.params[i]);
    EXPECT_EQ(p.params[i].name_text(db), expected[i].name);
    const auto& kind = std::get<types::SymParam>(param.kind.v);
    EXPECT_EQ(kind.modifier, expected[i].modifier) << expected[i].name;
    EXPECT_EQ(types::fmt::display_ty_text(db, param.ty), expected[i].type) << expected[i].name;
    EXPECT_EQ(param.parent, own_sym(db, run.parsed.unit, "P"));
    // D, at index 3, is the single parameter written with a default.
    EXPECT_EQ(kind.default_value.has_value(), i == 3) << expected[i].name;
  }
  const auto& d = std::get<types::SymParam>(db.Sym_data(p.params[3]).kind.v);
  EXPECT_EQ(d.default_value, types::ConstValue::string(runestr::RuneStr("x")));
  // The packed counts hold the number of parameters from bit 16 and the number without a default
  // from bit 8. P has A, B, C and D, of which D has a default, so the halves are 4 and 3 and the
  // low byte is 0.
  EXPECT_EQ(p.counts.packed(), (4u << 16) | (3u << 8));
  const types::ProcDefData& f = proc_of(db, own_sym(db, run.parsed.unit, "F"));
  // Two parameters, of which B has a default, leave one required.
  EXPECT_EQ(f.counts.packed(), (2u << 16) | (1u << 8));
  EXPECT_EQ(types::fmt::display_ty_text(db, f.result), "Integer");
}

// Plain names are read past parse_ident; escaped ones and directive words
// through it. Each parameter's declaration is its written name.
TEST(Parameters, NamesKeepTheirWrittenSpans) {
  const std::string text = unit_text("procedure P(A, &Begin: Integer; Index, Name: Cardinal; var Bc; const Dd: string);");
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas", text);
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  struct Expected {
    const char* name;
    const char* written;  // unique in the text, followed by one more byte
  };
  // The escaped name shows the difference between the two columns: its symbol is called Begin,
  // while its written form includes the ampersand.
  const Expected expected[] = {{"A", "A,"},          {"Begin", "&Begin:"}, {"Index", "Index,"},
                               {"Name", "Name:"},    {"Bc", "Bc;"},        {"Dd", "Dd:"}};
  const types::ProcDefData& p = proc_of(db, own_sym(db, run.parsed.unit, "P"));
  ASSERT_EQ(p.params.size(), std::size(expected));
  const types::loc::UnitSourceMap& decls = db.Unit_data(run.parsed.unit).decl_map;
  for (std::size_t i = 0; i < p.params.size(); ++i) {
    const std::string_view written = expected[i].written;
    EXPECT_EQ(p.params[i].name_text(db), expected[i].name);
    const types::loc::DeclEntry* entry = decls.find(p.params[i]);
    ASSERT_NE(entry, nullptr) << expected[i].name;
    // An entry can hold several places of one symbol, and last is the newest. No implementation
    // follows here, so that is the declaration itself.
    const types::loc::Span& span = decls.get(entry->last);
    // Positions count from 1 in this file and find() counts from 0, hence the subtraction.
    EXPECT_EQ(span.name_start.value - 1, text.find(written)) << expected[i].name;
    // The search text carries one extra byte that makes it unique, so it is taken off again:
    // "&Begin:" has 7 bytes and the name span has 6, ampersand included.
    EXPECT_EQ(span.name_len, written.size() - 1) << expected[i].name;
    // The declaration's span is no wider than its name: a modifier before it or a type after it
    // stays outside.
    EXPECT_EQ(span.start, span.name_start) << expected[i].name;
    EXPECT_EQ(span.end.value, span.name_start.value + span.name_len) << expected[i].name;
  }
}

TEST(Parameters, DefaultsAreConstantExpressions) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas",
                        unit_text("const C = 7; procedure Q(A: Integer = 2 * 3; P: Integer = Unknown;"
                                  " S: string = 'a' + 'b'; K, M: Integer = C - 1; L: Integer);"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  const types::ProcDefData& q = proc_of(db, own_sym(db, run.parsed.unit, "Q"));
  // 2 * 3 folds to 6 and 'a' + 'b' to "ab". The unresolved name gives an error value without a
  // message, which is not the same as having no default. K and M share one default, C - 1 with C =
  // 7, so both hold 6. L alone has nullopt.
  const std::optional<types::ConstValue> expected[] = {
      types::ConstValue::integer(6), types::ConstValue::error(), types::ConstValue::string(runestr::RuneStr("ab")),
      types::ConstValue::integer(6), types::ConstValue::integer(6), std::nullopt};
  ASSERT_EQ(q.params.size(), std::size(expected));
  for (std::size_t i = 0; i < q.params.size(); ++i) {
    EXPECT_EQ(std::get<types::SymParam>(db.Sym_data(q.params[i]).kind.v).default_value, expected[i]) << i;
  }
  // Required counts the parameters without a default wherever they stand: L comes last of six and
  // is still the one counted. P counts as having a default although its value is an error.
  EXPECT_EQ(q.counts.required, 1);
}

TEST(Parameters, ListShapesAndTheirErrors) {
  struct Case {
    const char* params;
    std::vector<const char*> names;
    std::vector<std::string> messages;
  };
  // A comma right before the closing parenthesis is dropped silently, but a comma before a colon
  // leaves a third parameter with an empty name and a message. When the semicolon between two
  // groups is left out, the list ends at the unexpected name, so Y gets no entry.
  const Case cases[] = {
      {"()", {}, {}},
      {"(X: Integer;)", {"X"}, {}},
      {"(A, B,)", {"A", "B"}, {}},
      {"(A, B, : Integer)", {"A", "B", ""}, {"E2029 Identifier expected but ':' found"}},
      {"(const [Ref] X: TRec; [Weak] Y: array of const)", {"X", "Y"}, {}},
      {"(X: Integer Y: Integer)", {"X"}, {"E2029 'CloseParen' expected but identifier 'Y' found"}},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(std::string("procedure P") + c.params + ";"));
    types::Sym p = own_sym(db, run.parsed.unit, "P");
    // The routine must be declared even when its list is malformed, since the names read so far
    // are checked through its signature.
    ASSERT_TRUE(p) << c.params;
    std::vector<std::string> names;
    for (types::Sym s : proc_of(db, p).params) names.emplace_back(s.name_text(db));
    EXPECT_EQ(names, std::vector<std::string>(c.names.begin(), c.names.end())) << c.params;
    if (c.messages.empty()) {
      EXPECT_TRUE(run.messages.empty()) << c.params << ": " << run.messages.front();
    } else {
      ASSERT_FALSE(run.messages.empty()) << c.params;
      // Comparing just the first message keeps the case independent of what is reported afterwards
      // while the parser recovers.
      EXPECT_EQ(run.messages.front(), c.messages.front()) << c.params;
    }
  }
}

// A list makes one cancellation check per pass of its loop and one per name
// of each group: as many before a plain name as before a modifier or an
// attribute.
TEST(Parameters, ListsCheckForCancellationOncePerPassAndName) {
  struct Case {
    const char* params;
    int checks;
  };
  // For "(A, B: Integer; C: string)" there are two passes, one per group, and three names, which
  // makes 5. "(A; B: Integer = 1;)" has two names and three passes, because the trailing semicolon
  // starts one more pass that finds the closing parenthesis, so it is 5 as well. An empty list
  // still costs the one pass that sees its end.
  const Case cases[] = {
      {"()", 1},
      {"(A: Integer)", 2},
      {"(const A: Integer)", 2},
      {"([Ref] A: Integer)", 3},  // the attribute list's pass too
      {"(A, B: Integer; C: string)", 5},
      {"(const A, B: Integer; var C: string)", 5},
      {"(A; B: Integer = 1;)", 5},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    Parser p = testing::parser_over(db, "A.pas", c.params);
    std::optional<std::vector<sema::decl::ParamEntry>> params;
    // The count is taken after the parser is set up, so checks made while building it are not
    // charged to the list.
    int before = db.cancel_checks;
    parse_formal_parameters(p, params);
    EXPECT_EQ(db.cancel_checks - before, c.checks) << c.params;
    // The closing parenthesis must be consumed too, or the count would belong to a list that was
    // read halfway.
    EXPECT_TRUE(at(p, TokenKind::EndOfFile)) << c.params;
  }
}

TEST(Parameters, PropertyIndexParametersEndAtTheBracket) {
  testing::FrontEndDb db(test::default_options());
  Parser p = testing::parser_over(db, "A.pas", "Index: Integer; const Name: string]");
  std::vector<sema::decl::ParamEntry> list;
  // A group ends before its semicolon, which is left for the caller to step over. The last
  // argument names the token that closes the list, here a bracket instead of a parenthesis; that
  // token is not consumed either.
  parse_parameter_group(p, list, TokenKind::CloseBracket);
  ASSERT_TRUE(at(p, TokenKind::Semicolon));
  bump(p);
  parse_parameter_group(p, list, TokenKind::CloseBracket);
  EXPECT_TRUE(at(p, TokenKind::CloseBracket));
  // Both calls append to the same list, so the second group follows the first.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name.view(), "Name");
  EXPECT_EQ(list[1].modifier, types::ParamModifier::Const);
  EXPECT_EQ(list[1].ty, sema::builtins_of::string(p.sema));
}

TEST(Parameters, IndexedPropertiesGetAFunctionSignature) {
  testing::FrontEndDb db(test::default_options());
  Parser p = testing::parser_over(db, "A.pas", "Row, Column: Integer; const Name: string]");
  // The parser starts on a bare fragment with no unit heading, so the implicit uses are added by
  // hand before a name such as Integer is looked up.
  sema::main_file::add_implicit_uses(p.sema);
  std::vector<sema::decl::ParamEntry> list;
  parse_parameter_group(p, list, TokenKind::CloseBracket);
  // Steps over the semicolon that the first group left behind.
  bump(p);
  parse_parameter_group(p, list, TokenKind::CloseBracket);
  sema::decl::DeclName name{runestr::RuneStr("Items"), {}, {}, false};
  // The property's symbol has to exist before its signature is made, because the signature's
  // parameters take it as their parent and its type is set to the result.
  types::Sym items = sema::decl::declare(p.sema, {}, name, sema::decl::DeclKind::Property);
  types::Ty result = sema::builtins_of::string(p.sema);
  types::Ty ty = sema::decl::declare_property(p.sema, items, list, result);
  EXPECT_EQ(db.Sym_data(items).ty, ty);
  const types::ProcDefData& def = proc_of(db, items);
  // Flag values are bit positions, so the mask is 1 shifted by the value. Comparing the whole word
  // also proves that no other flag is set.
  EXPECT_EQ(def.flags, 1u << std::uint8_t(RoutineFlag::Indexed));
  EXPECT_EQ(def.routine_kind, types::RoutineKind::Function);
  EXPECT_EQ(def.result, result);
  // Row, Column and Name make three parameters, all without a default, so the total and the
  // required count are both 3.
  EXPECT_EQ(def.counts.packed(), (3u << 16) | (3u << 8));
  ASSERT_EQ(def.params.size(), 3u);
  for (types::Sym param : def.params) EXPECT_EQ(db.Sym_data(param).parent, items);
  // Index 1 is Column, which has its type from the group it shares with Row.
  EXPECT_EQ(types::fmt::display_ty_text(db, db.Sym_data(def.params[1]).ty), "Integer");
}

// Without a tree a parameter, result, field, property, variable or typed
// constant type of one identifier is resolved past the reader of type
// annotations; with one the reader reads every annotation. Both runs must
// make the same symbols and types, id by id, and report alike.
TEST(Parameters, ParameterTypesResolveAsTheAnnotationReaderResolvesThem) {
  // Valid, unknown and malformed types are mixed on purpose. The test does not say what each
  // should produce, only that both ways of reading agree on it, so a new entry needs no expected
  // value.
  const char* const lists[] = {
      "(A: Integer)",
      "(A, B: TFoo; const C: Integer = 3; var D: Unknown)",
      "(A: string; out B: Unknown; C: Cardinal)",
      "(A: TList<Integer>; B: System.Integer; C: U.TFoo)",
      "(A: array of Integer; var B; C: array of const)",
      "(A: ; B: Integer)",
      "(A: Integer B: Integer)",
      "(A: Integer.)",
      "(A: TFoo = nil)",
      "(A: Index; B: Name)",
  };
  // After the ":" of a result, up to the ";" that ends the heading.
  const char* const results[] = {
      "Integer;",
      "TFoo;",
      "Unknown;",
      "string;",
      "TList<Integer>;",
      "System.Integer;",
      "TFoo.",
      "Index;",
      "Integer stdcall;",
      "Integer; stdcall;",
      ";",
      "Integer",
  };
  // After the ":" of a field, up to the field's end.
  const char* const fields[] = {
      "Integer;", "TFoo;", "Unknown;", "string;", "TList<Integer>;", "System.Integer;", "TFoo.",
      "Index;", "Integer deprecated;", "Integer", "Index..Name;", "Low(Integer)..High(Integer);", ";",
  };
  // After the ":" of a property, up to its end.
  const char* const properties[] = {
      "Integer read F;", "TFoo read F write F;", "Unknown read F;", "string read F;", "TList<Integer> read F;",
      "System.Integer read F;", "TFoo.", "Index index 1 read F default 2;", "Integer;", "Integer", "TFoo read;",
      "Integer stored False default 0 read F;", "Read read F;",
  };
  // After the ":" of a variable or a typed constant.
  const char* const declared[] = {
      "Integer;", "Integer = 1;", "TFoo = nil;", "Unknown = 2;", "string = '';", "TList<Integer> = nil;",
      "System.Integer = 3;", "Index = 4;", "Integer deprecated;", "Integer absolute V;", "Index..Name = 5;",
      "Integer",
  };
  std::vector<std::string> texts;
  for (const char* field : fields) {
    // One field type is tried as a single field, a group of two names, a class variable, a record
    // field and a field in a variant part. Entries without a closing semicolon make the text after
    // them part of the experiment.
    texts.push_back(unit_text(std::string("type TFoo = class F: ") + field + " G, H: " + field +
                              " class var K: " + field + " end; TR = record A: " + field +
                              " case Integer of 0: (B: " + field + ") end; TList<T> = class end; Index = Integer;"));
  }
  for (const char* property : properties) {
    // The same ending is tried on a plain, an indexed and a class property. Read is also declared
    // as a type, so that "Read read F;" has a type whose name is a directive word.
    texts.push_back(unit_text(std::string("type TFoo = class F: Integer; property P: ") + property +
                              " property Items[I: Integer]: " + property + " class property C: " + property +
                              " end; TList<T> = class end; Index = Integer; Read = Integer;"));
  }
  for (const char* decl : declared) {
    // The ending follows a single variable, a group, a constant and a threadvar. The typed
    // constant D comes in between, so recovery from a malformed ending is compared as well.
    texts.push_back(unit_text(std::string("type TFoo = class end; TList<T> = class end; Index = Integer; var V: ") +
                              decl + " W, X: " + decl + " const C: " + decl + " D: TFoo = nil; threadvar T: " + decl));
  }
  // A field as deep as the nesting allows, which the general reader refuses.
  std::string deep = "var V: ";
  // Both loops start at 1 because the innermost record is written separately. With a limit of 3,
  // two records come from the loop and one from the line after it, and the three are closed by one
  // "end;" there and two from the second loop.
  for (std::uint32_t i = 1; i < sema::kMaxNesting; ++i) deep += "record A: ";
  deep += "record A: Integer; end;";
  for (std::uint32_t i = 1; i < sema::kMaxNesting; ++i) deep += " end;";
  texts.push_back(unit_text(deep));
  for (const char* list : lists) {
    // Each list is used in a method, in a function with a result and in a routine of the unit, so
    // that the parameters are resolved both inside and outside a type.
    texts.push_back(unit_text(std::string("type TFoo = class procedure M") + list +
                              "; function F" + list + ": TFoo; property Items[I: Integer; J: TFoo]: TFoo read F; end; " +
                              "TList<T> = class end; procedure P" + list + ";"));
  }
  for (const char* result : results) {
    // The results are tried in methods, in procedural types with and without "of object", and in
    // plain functions. Q comes last with a well-formed result, so that a disturbed heading before
    // it can be seen to affect what follows in the same way in both runs.
    texts.push_back(unit_text(std::string("type TFoo = class function F: ") + result +
                              " function G(A: Integer): " + result + " end; TList<T> = class end; " +
                              "TF = function: " + result + " TM = function(A: TFoo): " + result + " of object; " +
                              "function P: " + result + " function Q: TFoo;"));
  }
  for (const std::string& text : texts) {
    // The default cursor builds no tree, while tree_cursor() asks for one, and that decides which
    // of the two ways reads the types.
    test::Outcome plain = test::parse_outcome(text, {});
    test::Outcome read = test::parse_outcome(text, test::tree_cursor());
    EXPECT_EQ(plain.syms, read.syms) << text;
    EXPECT_EQ(plain.tys, read.tys) << text;
    EXPECT_EQ(plain.messages, read.messages) << text;
    // Without a lower bound, two runs that both gave up early would compare equal and the test
    // would prove nothing.
    EXPECT_GT(plain.syms.size(), 8u) << text;
  }
}

TEST(RoutineHeadings, DirectivesSetFlagsConventionsAndHints) {
  struct Case {
    const char* text;
    std::vector<RoutineFlag> flags;
    types::CallingConvention convention;
    std::vector<std::string> messages;
  };
  using CC = types::CallingConvention;
  // The last calling convention written wins, and Register stands when none is given. Message
  // makes a method dynamic. A directive after the heading's semicolon may go without its own, as
  // in the second case; in the third, no semicolon was written at all, and that is reported. Words
  // such as inline, far and export are accepted without setting a routine flag.
  const Case cases[] = {
      {"procedure P; cdecl; stdcall;", {}, CC::Stdcall, {}},
      {"procedure P; overload; virtual\nprocedure Q;", {RoutineFlag::Overload, RoutineFlag::Virtual}, CC::Register, {}},
      {"procedure P virtual\nprocedure Q;", {RoutineFlag::Virtual}, CC::Register,
       {"E2029 'Semicolon' expected but 'procedure' found"}},
      {"procedure P; message WM_PAINT;", {RoutineFlag::Dynamic}, CC::Register, {}},
      {"procedure P; message $000F + 1; dynamic; abstract; final; override;",
       {RoutineFlag::Dynamic, RoutineFlag::Abstract, RoutineFlag::Final, RoutineFlag::Override}, CC::Register, {}},
      {"function F(A: Integer): Integer; varargs; cdecl; inline; noreturn; safecall;",
       {RoutineFlag::VarArgs, RoutineFlag::NoReturn}, CC::Safecall, {}},
      {"procedure P; reintroduce; assembler; far; near; export; local; unsafe; winapi; pascal;", {}, CC::Pascal, {}},
      {"procedure P stdcall;", {}, CC::Stdcall, {}},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(c.text));
    EXPECT_EQ(run.messages, c.messages) << c.text;
    // The first letter of the text tells a function from a procedure, so a new case must name its
    // routine F or P accordingly.
    types::Sym sym = own_sym(db, run.parsed.unit, c.text[0] == 'f' ? "F" : "P");
    ASSERT_TRUE(sym) << c.text;
    const types::ProcDefData& def = proc_of(db, sym);
    std::uint16_t bits = 0;
    // Each listed flag adds the bit at its own position; a flag of value 3 would add 8. The full
    // comparison below then also catches flags that were set but not listed.
    for (RoutineFlag f : c.flags) bits |= static_cast<std::uint16_t>(1u << std::uint8_t(f));
    EXPECT_EQ(def.flags, bits) << c.text;
    EXPECT_EQ(def.calling_convention, c.convention) << c.text;
    // Overload and Override are kept twice, on the symbol and in the signature, and the two copies
    // must agree.
    EXPECT_EQ(db.Sym_data(sym).flags.has(types::SymFlag::Overload), def.has_flag(RoutineFlag::Overload)) << c.text;
    EXPECT_EQ(db.Sym_data(sym).flags.has(types::SymFlag::Override), def.has_flag(RoutineFlag::Override)) << c.text;
  }
}

TEST(RoutineHeadings, HintDirectivesMarkTheSymbol) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas", unit_text("procedure P; deprecated 'use Q'; platform; library;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  types::SymFlags flags = db.Sym_data(own_sym(db, run.parsed.unit, "P")).flags;
  EXPECT_TRUE(flags.has(types::SymFlag::Deprecated) && flags.has(types::SymFlag::Platform) &&
              flags.has(types::SymFlag::Library));
  // A hint that was not written stays off, so the directives are told apart and do not set all
  // hint flags at once.
  EXPECT_FALSE(flags.has(types::SymFlag::Experimental));
}

TEST(RoutineHeadings, TailOfProceduralTypes) {
  struct Case {
    HeadingKind kind;
    const char* text;
    std::uint16_t flags;
  };
  const std::uint16_t of_object = 1u << std::uint8_t(RoutineFlag::OfObject);
  const std::uint16_t no_return = 1u << std::uint8_t(RoutineFlag::NoReturn);
  // A later "static" takes back "of object", which leaves the flags at 0. The word noreturn is a
  // directive of a method but not of a procedural type, so the same text gives a flag in one kind
  // and none in the other.
  const Case cases[] = {
      {HeadingKind::ProceduralType, "(A: Integer) of object;", of_object},
      {HeadingKind::ProceduralType, "(A: Integer) of object; static;", 0},
      {HeadingKind::ProceduralType, "; noreturn;", 0},
      {HeadingKind::Method, "; noreturn;", no_return},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    Parser p = testing::parser_over(db, "A.pas", c.text);
    sema::decl::RoutineHeading h =
        parse_heading_tail(p, c.kind, sema::KibitzSite::Interface, types::RoutineKind::Procedure);
    EXPECT_EQ(h.routine_flags, c.flags) << c.text;
    // Without a symbol the parameters belong to no routine.
    types::Ty ty = sema::decl::declare_routine(p.sema, {}, h);
    for (types::Sym param : proc_of_ty(db, ty).params) EXPECT_FALSE(db.Sym_data(param).parent) << c.text;
    // The tail may leave a semicolon to its caller or run to the end of the fragment. Stopping at
    // any other token would mean that part of the heading was left unread.
    EXPECT_TRUE(at(p, TokenKind::Semicolon) || at(p, TokenKind::EndOfFile)) << c.text;
  }
}

// Members of a generic type carry the type's arguments first, then their own.
TEST(RoutineHeadings, SignaturesInGenericTypesCountTheOuterArguments) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas",
                        unit_text("type TList<T> = class function Get(I: Integer): T; procedure M; procedure N<U>(A: U);"
                                  " property Items[I: Integer]: T read Get; end; TPlain = class procedure M; end;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  // Looks a type up by name and number of type parameters, since TList<T> is filed under arity 1
  // and TPlain under 0. The reference points into the database and is valid only for a type that
  // holds a TyObject.
  auto members = [&](std::string_view type, std::uint8_t arity) -> const types::SymTable& {
    types::Ty ty = db.Sym_data(db.Unit_data(run.parsed.unit).symbols.get(type, arity)).ty;
    return db.ObjectDef_data(db.Ty_data(ty).data.get<types::TyObject>()->def).members;
  };
  types::Sym list = db.Unit_data(run.parsed.unit).symbols.get("TList", 1);
  ASSERT_TRUE(list);
  // Comparing type ids later needs the type that T stands for, not the symbol of the parameter.
  types::Ty t = db.Sym_data(list.type_params(db)[0]).ty;
  struct Case {
    const char* member;
    std::size_t args;  // T first, then the member's own
    std::uint8_t outer;
  };
  // N<U> has two arguments, T from TList and then its own U, but just one of them is an outer one.
  // The other members have no type parameters of their own and carry T alone, the indexed property
  // included.
  const Case cases[] = {{"Get", 1, 1}, {"M", 1, 1}, {"N", 2, 1}, {"Items", 1, 1}};
  for (const Case& c : cases) {
    // The arity asked for is 0 even for N<U>: methods are filed by name, whatever type parameters
    // they have.
    types::Sym sym = members("TList", 1).get(c.member, 0);
    ASSERT_TRUE(sym) << c.member;
    const auto* proc = db.Ty_data(db.Sym_data(sym).ty).data.get<types::TyProc>();
    ASSERT_TRUE(proc && proc->args) << c.member;
    ASSERT_EQ(proc->args.len(db), c.args) << c.member;
    EXPECT_EQ(proc->args.items(db)[0], t) << c.member;
    EXPECT_EQ(db.ProcDef_data(proc->def).outer_arg_count, c.outer) << c.member;
  }
  // Outside a generic type nothing is added.
  const auto* plain = db.Ty_data(db.Sym_data(members("TPlain", 0).get("M", 0)).ty).data.get<types::TyProc>();
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->args);
  EXPECT_EQ(db.ProcDef_data(plain->def).outer_arg_count, 0);
}

TEST(RoutineHeadings, ForwardExternalAndImplementationsTakeTheDeclaredSymbol) {
  struct Case {
    const char* interface_part;
    const char* implementation_part;
    std::size_t symbols;  // in the chain of "P"
    bool pending;         // P still waits for a body
  };
  // A heading without parameters takes a single declaration that has some, as long as that one is
  // not marked overload. Marked overload, it stays pending and the short heading becomes a second
  // symbol. A list that fits no overload, such as the Boolean one, adds a third and leaves both
  // declared ones waiting. An external heading in the interface part does not take the routine out
  // of the pending set.
  const Case cases[] = {
      {"", "procedure P; forward; procedure P; begin end;", 1, false},
      {"procedure P; external 'lib' name 'P';", "", 1, true},
      {"procedure P; external 'lib' index 3 delayed;", "", 1, true},
      // Where a body may follow, an external heading is the routine's
      // implementation, short or in full.
      {"procedure P(A: Integer);", "procedure P; external 'lib' name 'P';", 1, false},
      {"procedure P(A: Integer);", "procedure P(A: Integer); external 'lib' index 3 delayed;", 1, false},
      {"", "procedure P; external 'lib';", 1, false},
      {"procedure P(A: Integer); overload;", "procedure P; external 'lib';", 2, true},
      {"procedure P;", "procedure P; var X: Integer; begin end;", 1, false},
      {"procedure P;", "", 1, true},
      {"procedure P(A: Integer);", "procedure P; begin end;", 1, false},
      {"procedure P(A: Integer); overload;", "procedure P; begin end;", 2, true},
      {"procedure P(A: Integer); overload; procedure P(A: string); overload;",
       "procedure P(A: string); begin end; procedure P(A: Integer); begin end;", 2, false},
      {"procedure P(A: Integer); overload; procedure P(A: string); overload;",
       "procedure P(A: Boolean); overload; begin end;", 3, true},
      {"", "procedure P; procedure Inner; begin end; begin end;", 1, false},
      // A nested routine implements nothing outside its own routine.
      {"procedure P;", "procedure Q; procedure P; begin end; begin end;", 1, true},
      {"procedure P; procedure Q;", "procedure Q; procedure P; forward; procedure P; begin end; begin end;", 1, true},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "U.pas", unit_text(c.interface_part, c.implementation_part));
    // No case expects a message, not even where an overload is left without a body: this parse
    // does not report it.
    EXPECT_TRUE(run.messages.empty()) << c.interface_part << c.implementation_part << ": " << run.messages.front();
    types::Sym p = own_sym(db, run.parsed.unit, "P");
    ASSERT_TRUE(p) << c.interface_part << c.implementation_part;
    std::vector<types::Sym> chain = overloads(db, p);
    EXPECT_EQ(chain.size(), c.symbols) << c.interface_part << c.implementation_part;
    bool pending = false;
    // One waiting symbol in the chain is enough to count as pending, so a false expectation means
    // that every overload found its body.
    for (types::Sym s : chain) pending |= run.parsed.result->pending.contains(s);
    EXPECT_EQ(pending, c.pending) << c.interface_part << c.implementation_part;
    // A nested routine belongs to the routine around it and must not turn up among the unit's own
    // symbols.
    EXPECT_FALSE(own_sym(db, run.parsed.unit, "Inner"));
  }
}

TEST(RoutineHeadings, OverloadChainsAndRedeclarations) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "U.pas", unit_text("procedure P(A: Integer); overload; procedure P(A: string); overload;"));
  ASSERT_TRUE(run.messages.empty()) << run.messages.front();
  std::vector<types::Sym> chain = overloads(db, own_sym(db, run.parsed.unit, "P"));
  ASSERT_EQ(chain.size(), 2u);
  auto first_param = [&](types::Sym s) {
    return types::fmt::display_ty_text(db, db.Sym_data(proc_of(db, s).params[0]).ty);
  };
  // The chain runs from the newest, so the string version, declared second, comes first.
  EXPECT_EQ(first_param(chain[0]), "string");
  EXPECT_EQ(first_param(chain[1]), "Integer");

  // Only routines chain with each other. A procedure with the name of a variable is a
  // redeclaration, even in a unit that has no overloads.
  auto clash = parse_text("U.pas", unit_text("var X: Integer; procedure X;"));
  EXPECT_EQ(clash.messages, std::vector<std::string>{"E2004 Identifier redeclared 'X'"});
}

TEST(RoutineHeadings, DefinitionAtAnImplementationNameFindsTheDeclaration) {
  testing::FrontEndDb db(test::default_options());
  std::string text = unit_text("procedure P(A: Integer);", "procedure P(A: Integer); begin end; procedure Q; begin end;");
  // Searching from the end finds the name in the implementation, not the one in the interface.
  // Adding 1 puts the cursor right behind the P.
  std::size_t at_impl = text.rfind("P(A") + 1;
  auto run = parse_text(db, "U.pas", text, test::cursor_at(at_impl, sema::KibitzMode::Definition));
  ASSERT_TRUE(run.parsed.kibitz);
  // The answer is the symbol declared in the interface: the implementation's name resolves to it
  // and makes no second one.
  EXPECT_EQ(run.parsed.kibitz->context.sym, own_sym(db, run.parsed.unit, "P"));
  EXPECT_TRUE(run.parsed.kibitz->context.in_method_impl);
  // Q stands behind the cursor and has no symbol, which shows that the run did not go on to
  // declare what follows the answer.
  EXPECT_FALSE(own_sym(db, run.parsed.unit, "Q"));
}

// Each word of a qualified implementation name: plain identifiers, an
// escaped word and a directive word, the cursor right behind it.
TEST(RoutineHeadings, DefinitionAtEachWordOfAQualifiedName) {
  struct Case {
    const char* heading;  // its last occurrence holds the cursor
    std::size_t cursor;   // into the heading
    const char* member;   // of TFoo; nullptr: TFoo itself
  };
  // Offsets point right behind a word: in "TFoo.&Type;" the type and the dot take 5 bytes and
  // "&Type" another 5, so the cursor is at 10. The first two cases share a heading and differ only
  // in which word the cursor touches.
  const Case cases[] = {
      {"TFoo.Bar;", 4, nullptr},
      {"TFoo.Bar;", 8, "Bar"},
      {"TFoo.&Type;", 10, "Type"},
      {"TFoo.Message;", 12, "Message"},
  };
  const std::string text =
      unit_text("type TFoo = class procedure Bar; procedure &Type; procedure Message; end;",
                "procedure TFoo.Bar; begin end; procedure TFoo.&Type; begin end; "
                "procedure TFoo.Message; begin end; procedure Q; begin end;");
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    // The qualified form is written in the implementation part, and the offset within it is added
    // to where the heading starts.
    std::size_t cursor = text.rfind(c.heading) + c.cursor;
    auto run = parse_text(db, "U.pas", text, test::cursor_at(cursor, sema::KibitzMode::Definition));
    ASSERT_TRUE(run.parsed.kibitz) << c.heading << " @" << c.cursor;
    types::Sym foo = own_sym(db, run.parsed.unit, "TFoo");
    ASSERT_TRUE(foo);
    types::Sym expected = foo;
    if (c.member) {
      types::ObjectDef def = db.Ty_data(db.Sym_data(foo).ty).data.get<types::TyObject>()->def;
      expected = db.ObjectDef_data(def).members.get(c.member, 0);
      ASSERT_TRUE(expected) << c.member;
      // Checked for the member names only; a cursor on the type's own name leaves the flag
      // unchecked here.
      EXPECT_TRUE(run.parsed.kibitz->context.in_method_impl) << c.heading;
    }
    EXPECT_EQ(run.parsed.kibitz->context.sym, expected) << c.heading << " @" << c.cursor;
  }
}

TEST(RoutineHeadings, CompletionContextsInHeadings) {
  struct Case {
    const char* implementation_part;
    const char* cursor_after;
    sema::TokenClass expected;
  };
  // Two blanks are written where the cursor goes, so that it stands between them, behind the blank
  // that ends the search text and before the next one, touching no word.
  const Case cases[] = {
      {"procedure P(A: Integer;  B: Integer); begin end;", "Integer; ", sema::TokenClass::ParamModifier},
      {"procedure P( ); begin end;", "P(", sema::TokenClass::ParamModifier},
      {"class  procedure TX.P; begin end;", "class ", sema::TokenClass::ClassMethod},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    std::string text = unit_text("", c.implementation_part);
    // The cursor goes to the end of the first match, so the search text must not occur earlier in
    // the unit.
    std::size_t offset = text.find(c.cursor_after) + std::string_view(c.cursor_after).size();
    auto run = parse_text(db, "U.pas", text, test::cursor_at(offset, sema::KibitzMode::Completion));
    ASSERT_TRUE(run.parsed.kibitz) << c.implementation_part;
    EXPECT_EQ(run.parsed.kibitz->context.completion_kind, sema::CompletionContext::token_class(c.expected))
        << c.implementation_part;
  }
}

TEST(RoutineHeadings, ClassPrefixWithoutHeadingIsDangling) {
  // The tree is asked for because the result under test is the shape of the syntax, not a symbol
  // or a message.
  auto run = parse_text("U.dpr", "program U; class var X: Integer; begin end.", test::tree_cursor());
  ASSERT_TRUE(run.parsed.tree);
  std::vector<syntax::NodeKind> kinds;
  for (const auto& e : *run.parsed.tree) {
    // Tokens are skipped, which leaves the node kinds in the order in which the tree lists them.
    if (e.is_node()) kinds.push_back(e.node_kind());
  }
  auto dangling = std::find(kinds.begin(), kinds.end(), syntax::NodeKind::DanglingPrefix);
  ASSERT_NE(dangling, kinds.end());
  // The search starts at the dangling node, so it proves that the var section comes after it and
  // was still read as a section of its own.
  EXPECT_NE(std::find(dangling, kinds.end(), syntax::NodeKind::VarSection), kinds.end());
}

// Each heading implements the declaration of its own name and parameter,
// whatever order the headings come in, read or skimmed.
TEST(RoutineHeadings, ImplementationsInAnyOrderTakeTheirOwnDeclaration) {
  struct Heading {
    const char* type;
    const char* name;
    const char* param;  // the parameter's type, "" for none
  };
  struct Case {
    const char* what;
    const char* interface_part;
    std::vector<Heading> headings;
  };
  // The cases keep pointers into these two strings, so both must be declared before the table and
  // live as long as it does.
  const std::string three = "type TFoo = class procedure Alpha; procedure Beta; procedure Gamma; end;";
  const std::string two = "type TFoo = class procedure Alpha; procedure Beta; end;"
                          " TBar = class procedure Alpha; procedure Beta; end;";
  // The orders cover a plain sequence, one that skips ahead and comes back, and a full reversal,
  // so a lookup that only expects the next declared method would bind some of them wrongly. The
  // mixed spellings check that names match without regard to case, and the types in turn that a
  // position in one type is not used for the other.
  const Case cases[] = {
      {"in declared order", three.c_str(), {{"TFoo", "Alpha", ""}, {"TFoo", "Beta", ""}, {"TFoo", "Gamma", ""}}},
      {"one passed over", three.c_str(), {{"TFoo", "Alpha", ""}, {"TFoo", "Gamma", ""}, {"TFoo", "Beta", ""}}},
      {"backwards", three.c_str(), {{"TFoo", "Gamma", ""}, {"TFoo", "Beta", ""}, {"TFoo", "Alpha", ""}}},
      {"in other cases", three.c_str(), {{"tfoo", "ALPHA", ""}, {"TFOO", "beta", ""}, {"TFoo", "gamma", ""}}},
      {"fields between", "type TFoo = class FA: Integer; procedure Alpha; Beta2: Integer; procedure Beta; end;",
       {{"TFoo", "Alpha", ""}, {"TFoo", "Beta", ""}}},
      {"two types in turn", two.c_str(),
       {{"TFoo", "Alpha", ""}, {"TBar", "Beta", ""}, {"TFoo", "Beta", ""}, {"TBar", "Alpha", ""}}},
      {"overloads",
       "type TFoo = class procedure Alpha(X: Integer); overload; procedure Alpha(X: string); overload;"
       " procedure Beta(X: Integer); end;",
       {{"TFoo", "Alpha", "string"}, {"TFoo", "Alpha", "Integer"}, {"TFoo", "Beta", "Integer"}}},
  };
  for (const Case& c : cases) {
    std::string text = "unit U; interface " + std::string(c.interface_part) + " implementation ";
    std::vector<std::size_t> name_at;
    for (const Heading& h : c.headings) {
      text += "procedure " + std::string(h.type) + ".";
      // The offset is noted before the name is added, so it points at the first letter of the
      // method name, behind the dot.
      name_at.push_back(text.size());
      text += h.name;
      if (*h.param) text += "(X: " + std::string(h.param) + ")";
      text += "; var I: Integer; begin I := 0; end; ";
    }
    text += "procedure Last; begin  end; end.";
    // "begin" has 5 letters and one blank follows, so adding 6 puts the cursor between the two
    // blanks in the body of Last, after all the headings under test.
    const std::size_t in_last = text.rfind("begin") + 6;
    // The first run has no cursor and reads everything. In the second the cursor is in the last
    // body, so the bodies before it may be skimmed, and the bindings must come out the same.
    for (ParseCursor cursor : {ParseCursor{}, test::cursor_at(static_cast<std::uint32_t>(in_last), sema::KibitzMode::Hover)}) {
      testing::FrontEndDb db(test::default_options());
      auto run = parse_text(db, "U.pas", text, cursor);
      EXPECT_TRUE(run.messages.empty()) << c.what << ": " << run.messages.front();
      const types::loc::UnitSourceMap& map = db.Unit_data(run.parsed.unit).decl_map;
      for (std::size_t i = 0; i < c.headings.size(); ++i) {
        const Heading& h = c.headings[i];
        types::Ty type = db.Sym_data(own_sym(db, run.parsed.unit, h.type)).ty;
        types::ObjectDef def = db.Ty_data(type).data.get<types::TyObject>()->def;
        types::Sym expected;
        // The overload is identified by how its first parameter's type displays, with an empty
        // string for none, the same form that the table uses.
        for (types::Sym s : overloads(db, db.ObjectDef_data(def).members.get(h.name, 0))) {
          const std::vector<types::Sym>& params = proc_of(db, s).params;
          std::string param = params.empty() ? "" : types::fmt::display_ty_text(db, db.Sym_data(params[0]).ty);
          if (param == h.param) expected = s;
        }
        ASSERT_TRUE(expected) << c.what << ": " << h.name;
        types::Sym implemented;
        // An entry's last place is not enough here, as the question is what stands at one given
        // heading. All spans are searched for the one that starts at the noted offset; if there is
        // none, the empty symbol fails the comparison.
        for (std::uint32_t span : map.iter()) {
          if (map.get(span).name_start.value == source::kMainFileBase + name_at[i]) implemented = map.get(span).sym;
        }
        EXPECT_EQ(implemented, expected) << c.what << ": heading " << i << " " << h.type << "." << h.name;
      }
    }
  }
}

// Each implementation parameter's place goes to the first declared parameter
// of its name, as a search of the declared list finds it: names in place,
// moved, repeated, in another case or missing. Overloads keep the heading
// skim out, so a code-insight run binds them as a full parse does.
TEST(RoutineHeadings, ImplementationParametersTakeTheFirstDeclaredOfTheirName) {
  struct Case {
    std::vector<const char*> declared;
    std::vector<const char*> implemented;
    std::vector<int> binds;  // the declared index each implementation parameter takes, -1 for none
  };
  // With A, B, C declared, the heading (A, C, B) binds to 0, 2 and 1, by name and not by position.
  // A repeated name goes back to its first occurrence, so (X, X) gives 0 twice even when two were
  // declared. A name that was not declared binds to nothing, yet the heading still matches its
  // method, as all types are Integer.
  const Case cases[] = {
      {{"X"}, {"X"}, {0}},
      {{"X"}, {"Y"}, {-1}},
      {{"X", "Y"}, {"X", "Y"}, {0, 1}},
      {{"X", "Y"}, {"Y", "X"}, {1, 0}},
      {{"X", "X"}, {"X", "X"}, {0, 0}},
      {{"X", "Y"}, {"X", "X"}, {0, 0}},
      {{"X", "Y"}, {"x", "Y"}, {0, 1}},
      {{"Value", "Count"}, {"value", "COUNT"}, {0, 1}},
      {{"A", "B"}, {"C", "B"}, {-1, 1}},
      {{"A", "B", "C"}, {"A", "C", "B"}, {0, 2, 1}},
      {{"A", "B", "A"}, {"A", "B", "a"}, {0, 1, 0}},
      {{"A", "B", "C"}, {"A", "B", "A"}, {0, 1, 0}},
      {{"A", "B", "C"}, {"A", "A", "C"}, {0, 0, 2}},
      {{"A", "B", "C"}, {"B", "B", "C"}, {1, 1, 2}},
      {{"A", "B", "C", "D"}, {"A", "B", "D", "D"}, {0, 1, 3, 3}},
  };
  for (const Case& c : cases) {
    // Joins the names with commas, for the declared list and for the failure text.
    auto list = [](const std::vector<const char*>& names) {
      std::string out;
      for (const char* n : names) out += std::string(out.empty() ? "" : ", ") + n;
      return out;
    };
    const std::string declared = list(c.declared);
    std::string text = "unit U; interface type TFoo = class procedure P(" + declared +
                       ": Integer); overload; procedure P; overload; end; implementation procedure TFoo.P(";
    std::vector<std::size_t> name_at;
    for (const char* n : c.implemented) {
      // An empty name_at also means that this is the first name, which takes no comma before it.
      if (!name_at.empty()) text += ", ";
      name_at.push_back(text.size());
      text += n;
    }
    text += ": Integer); begin end; procedure TFoo.P; begin end; procedure Last; begin  end; end.";
    const std::size_t in_last = text.rfind("begin") + 6;
    for (ParseCursor cursor :
         {ParseCursor{}, test::cursor_at(static_cast<std::uint32_t>(in_last), sema::KibitzMode::Hover)}) {
      testing::FrontEndDb db(test::default_options());
      auto run = parse_text(db, "U.pas", text, cursor);
      const std::string what = "(" + declared + ") implemented as (" + list(c.implemented) + ")";
      EXPECT_TRUE(run.messages.empty()) << what << ": " << run.messages.front();
      types::Ty type = db.Sym_data(own_sym(db, run.parsed.unit, "TFoo")).ty;
      types::ObjectDef def = db.Ty_data(type).data.get<types::TyObject>()->def;
      types::Sym method;
      // Of the two overloads of P, the one with parameters is the one under test.
      for (types::Sym s : overloads(db, db.ObjectDef_data(def).members.get("P", 0))) {
        if (!proc_of(db, s).params.empty()) method = s;
      }
      ASSERT_TRUE(method) << what;
      const std::vector<types::Sym>& params = proc_of(db, method).params;
      ASSERT_EQ(params.size(), c.declared.size()) << what;
      const types::loc::UnitSourceMap& map = db.Unit_data(run.parsed.unit).decl_map;
      for (std::size_t i = 0; i < name_at.size(); ++i) {
        types::Sym bound;
        for (std::uint32_t span : map.iter()) {
          if (map.get(span).name_start.value == source::kMainFileBase + name_at[i]) bound = map.get(span).sym;
        }
        // An index of -1 expects the empty symbol: no declared parameter may have a place at that
        // name.
        types::Sym expected = c.binds[i] < 0 ? types::Sym{} : params[static_cast<std::size_t>(c.binds[i])];
        EXPECT_EQ(bound, expected) << what << ", parameter " << i;
      }
    }
  }
}

// Object types made by hand, their bodies' method headings read as the
// object-body reader reads them, then implementations.
class MethodImplementations : public ::testing::Test {
 protected:
  // A database is made for each test. A test that loops over cases can call this again to start
  // over, provided no parser on the old database is still in use.
  void SetUp() override { db = std::make_unique<testing::FrontEndDb>(test::default_options()); }

  // The observer points at the fixture's own list, not into the parser, so it stays valid when the
  // parser is returned by value.
  Parser start(const std::string& text) {
    Parser p = testing::parser_over(*db, "A.pas", text);
    p.sema.observer = &list;
    sema::main_file::add_implicit_uses(p.sema);
    return p;
  }
  // Symbol and type refer to each other, so the symbol is made first, the type is created with it,
  // and set_ty then closes the circle. The type's container is the scope on top at the time, so a
  // nested type needs the outer one pushed before the call.
  static types::Ty declare_object(Parser& p, std::string_view name) {
    types::Db& d = p.sema.database();
    sema::decl::DeclName decl{runestr::RuneStr(name), {}, {}, false};
    types::Sym sym = sema::decl::declare(p.sema, {}, decl, sema::decl::DeclKind::Type);
    types::ObjectDef def = types::ObjectDef::create(d, types::ObjectDefData{});
    types::Ty ty = types::Ty::create(d, sym, types::TyData{types::TyObject{{}, def}},
                                     sema::scope::current_container(p.sema));
    sym.set_ty(d, ty);
    return ty;
  }
  // Method headings up to "end", which is consumed.
  static void read_body(Parser& p, types::Ty ty) {
    // With the object's scope on top, the headings declare members of the type and not of the
    // unit. The pop at the end must match, or later implementations would be read as if still
    // inside the type.
    sema::scope::push_scope(p.sema, sema::scope::ScopeKind::object(ty));
    while (!at(p, TokenKind::End) && !at(p, TokenKind::EndOfFile)) {
      // The node is opened before the optional "class" so that the word becomes part of the
      // method's node.
      Checkpoint node = open_node(p, syntax::NodeKind::None);
      // Stays at its default when no "class" was written, which is how a plain method is told from
      // a class method.
      source::SourcePos class_pos;
      if (at(p, TokenKind::Class)) {
        class_pos = p.current.start;
        bump(p);
      }
      parse_method_declaration(p, sema::KibitzSite(0), node, class_pos);
    }
    sema::scope::pop_scope(p.sema);
    bump(p);
  }
  // Arity 0 is right for generic methods as well: Get<T> is found under its plain name. An unknown
  // name gives an empty symbol, which tests use to show that nothing was declared.
  types::Sym member(types::Ty ty, std::string_view name) {
    types::ObjectDef def = db->Ty_data(ty).data.get<types::TyObject>()->def;
    return db->ObjectDef_data(def).members.get(name, 0);
  }

  std::unique_ptr<testing::FrontEndDb> db;
  testing::DiagnosticList list;
};

TEST_F(MethodImplementations, MatchTheOverloadOfTheirParameterTypes) {
  Parser p = start(
      "procedure Foo(A: Integer); overload; procedure Foo(A: string); overload; function Bar(A: Integer): Integer;"
      " end "
      "procedure TX.Foo(A: string); begin end; procedure TX.Foo(A: Boolean); begin end;"
      " function TX.Bar; begin end;");
  types::Ty tx = declare_object(p, "TX");
  read_body(p, tx);
  std::vector<types::Sym> chain = overloads(*db, member(tx, "Foo"));
  ASSERT_EQ(chain.size(), 2u);
  // Checked before the implementations are read, so that leaving the set later can be put down to
  // them.
  EXPECT_TRUE(p.sema.pending.contains(chain[1]) && p.sema.pending.contains(member(tx, "Bar")));
  parse_declaration_sections(p, sema::KibitzSite::Implementation);
  EXPECT_TRUE(list.items.empty()) << list.messages().front();
  // chain[0] is the string overload, declared last. It has a body, while the Integer one at
  // chain[1] is left waiting because no heading names its type.
  EXPECT_FALSE(p.sema.pending.contains(chain[0]));
  EXPECT_TRUE(p.sema.pending.contains(chain[1]));
  // The implementation's parameter is a second place of the declared one.
  types::Sym declared_a = proc_of(*db, chain[0]).params[0];
  const types::loc::UnitSourceMap& map = db->Unit_data(p.sema.unit).decl_map;
  const std::string& text = db->SourceFile_text(source::SourceFile{1});
  // "TX.Foo(" is 7 bytes long, so adding 7 reaches the A. The first match is the string
  // implementation; the Boolean one comes later in the text.
  std::size_t impl_a = text.find("TX.Foo(A") + 7;
  ASSERT_TRUE(map.find(declared_a));
  EXPECT_EQ(map.get(map.find(declared_a)->last).name_start.value, source::kMainFileBase + impl_a);
  // A heading without parameters implements the single declaration.
  EXPECT_FALSE(p.sema.pending.contains(member(tx, "Bar")));
  // The Boolean one implements nothing and joins neither the object nor the unit.
  EXPECT_EQ(overloads(*db, member(tx, "Foo")).size(), 2u);
  EXPECT_FALSE(own_sym(*db, p.sema.unit, "Foo"));
  EXPECT_TRUE(at(p, TokenKind::EndOfFile));
}

// Aliases of one type are that type: a declaration and its implementation may name either.
TEST_F(MethodImplementations, AliasedParameterTypesMatch) {
  struct Case {
    const char* declared;
    const char* implemented;
  };
  const Case cases[] = {
      {"longint", "Integer"}, {"Integer", "LongInt"}, {"IUnknown", "IInterface"}, {"IInterface", "IUnknown"},
      {"LongWord", "Cardinal"}, {"TMyInt", "Integer"},
  };
  for (const Case& c : cases) {
    // Starts each pair with a new database, so that TX and TMyInt can be declared again without
    // clashing. The parser of the previous round is gone by then.
    SetUp();
    Parser p = start(std::string("procedure Foo(A: ") + c.declared + "); overload; procedure Foo(A: string); overload;"
                     " end procedure TX.Foo(A: " + c.implemented + "); begin end;");
    sema::decl::DeclName alias{runestr::RuneStr("TMyInt"), {}, {}, false};
    types::Sym my_int = sema::decl::declare(p.sema, {}, alias, sema::decl::DeclKind::Type);
    // TMyInt is given the type id of Integer itself, not a new type, which is what makes it an
    // alias.
    sema::decl::set_ty(p.sema, my_int, sema::builtin_types(p.sema).types[std::size_t(sema::builtins::BuiltinType::Integer)]);
    types::Ty tx = declare_object(p, "TX");
    read_body(p, tx);
    std::vector<types::Sym> chain = overloads(*db, member(tx, "Foo"));
    ASSERT_EQ(chain.size(), 2u) << c.declared;
    parse_declaration_sections(p, sema::KibitzSite::Implementation);
    EXPECT_TRUE(list.items.empty()) << c.declared << ": " << list.messages().front();
    // chain[1] is the first declaration, the one with the type under test. The string overload
    // after it makes the match depend on the parameter type, because a lone declaration could be
    // taken without comparing.
    EXPECT_FALSE(p.sema.pending.contains(chain[1])) << c.declared << " / " << c.implemented;
    EXPECT_TRUE(p.sema.pending.contains(chain[0])) << c.declared;
  }
}

// A helper's method of the same name does not hide the type's own from its implementation.
TEST_F(MethodImplementations, TheTypesOwnMethodWinsOverItsHelpers) {
  Parser p = start(
      "type TX = class function Get(A: Boolean): Integer; end;"
      " THelp = class helper for TX function Get(A, B: Integer): Integer; overload; end;"
      " implementation function TX.Get(A: Boolean): Integer; begin end;"
      " function THelp.Get(A, B: Integer): Integer; begin end;");
  parse_declaration_sections(p, sema::KibitzSite::Interface);
  // The interface sections stop before "implementation" without consuming it, so the test steps
  // over the word itself.
  ASSERT_TRUE(at(p, TokenKind::Implementation));
  bump(p);
  types::Sym own = member(db->Sym_data(own_sym(*db, p.sema.unit, "TX")).ty, "Get");
  types::Sym helper = member(db->Sym_data(own_sym(*db, p.sema.unit, "THelp")).ty, "Get");
  ASSERT_TRUE(own && helper);
  EXPECT_TRUE(p.sema.pending.contains(own) && p.sema.pending.contains(helper));
  parse_declaration_sections(p, sema::KibitzSite::Implementation);
  EXPECT_TRUE(list.items.empty()) << list.messages().front();
  // Each body is bound to the method of the type it names, even though the helper extends TX with
  // another Get that has two parameters.
  EXPECT_FALSE(p.sema.pending.contains(own));
  EXPECT_FALSE(p.sema.pending.contains(helper));
}

TEST_F(MethodImplementations, ClassConstructorsFindTheirSpecialName) {
  Parser p = start(
      "class constructor Create; constructor Create; class procedure Make; end "
      "class constructor TX.Create; begin end; constructor TX.Create; begin end;"
      " class procedure TX.Create; begin end;");
  types::Ty tx = declare_object(p, "TX");
  read_body(p, tx);
  // A class constructor is filed under its name with "@" added, so it can stand beside an instance
  // constructor of the same name without the two becoming overloads.
  types::Sym class_ctor = member(tx, "Create@");
  types::Sym ctor = member(tx, "Create");
  ASSERT_TRUE(class_ctor && ctor);
  parse_declaration_sections(p, sema::KibitzSite::Implementation);
  EXPECT_TRUE(list.items.empty()) << list.messages().front();
  EXPECT_FALSE(p.sema.pending.contains(class_ctor));
  EXPECT_FALSE(p.sema.pending.contains(ctor));
  // The class procedure also named Create fits neither constructor. It is passed over without a
  // message and must not be added to the chain, which stays at one.
  EXPECT_EQ(overloads(*db, ctor).size(), 1u);
}

TEST_F(MethodImplementations, NestedContainersAndMethodTypeParameters) {
  Parser p = start("function Get<T>(A: T): T; function Get2<T>(A: T): T; end "
                   "function TOuter.TInner.Get<T>(A: T): T; begin end;"
                   " function TOuter.TInner.Get2<U>(A: T): U; begin end;");
  types::Ty outer = declare_object(p, "TOuter");
  // TInner has to be declared while TOuter's scope is on top, or the path TOuter.TInner in the
  // implementations would not lead to it. The scope is popped again because read_body pushes the
  // inner type by itself.
  sema::scope::push_scope(p.sema, sema::scope::ScopeKind::object(outer));
  types::Ty inner = declare_object(p, "TInner");
  sema::scope::pop_scope(p.sema);
  read_body(p, inner);
  types::Sym get = member(inner, "Get");
  ASSERT_TRUE(get);
  ASSERT_EQ(get.type_params(*db).size(), 1u);
  // The signature carries the method's own type arguments.
  types::TypeArgs args = db->Ty_data(db->Sym_data(get).ty).data.get<types::TyProc>()->args;
  ASSERT_TRUE(args);
  // Neither container is generic, so the single argument is Get's own T and no outer ones come
  // before it.
  ASSERT_EQ(args.len(*db), 1u);
  EXPECT_EQ(args.items(*db)[0], db->Sym_data(get.type_params(*db)[0]).ty);
  parse_declaration_sections(p, sema::KibitzSite::Implementation);
  EXPECT_TRUE(list.items.empty()) << list.messages().front();
  EXPECT_FALSE(p.sema.pending.contains(get));
  // T is no type parameter of the second implementation.
  EXPECT_TRUE(p.sema.pending.contains(member(inner, "Get2")));
}

TEST_F(MethodImplementations, ResolutionClausesAndAbstractMethods) {
  // The second clause lacks its semicolon on purpose: it is reported once, the clause is still
  // kept, and Baz after it is read as a normal method.
  Parser p = start("procedure IFoo.Bar = Baz; function IFoo<T>.Get = GetIt procedure Baz; virtual; abstract; end");
  types::Ty tx = declare_object(p, "TX");
  read_body(p, tx);
  const auto& resolutions = db->ObjectDef_data(db->Ty_data(tx).data.get<types::TyObject>()->def).method_resolutions;
  ASSERT_EQ(resolutions.size(), 2u);
  EXPECT_EQ(resolutions[0].interface_method.view(), "Bar");
  EXPECT_EQ(resolutions[0].implementing_method.view(), "Baz");
  EXPECT_EQ(resolutions[1].interface_method.view(), "Get");
  // IFoo<T> is another type than IFoo.
  EXPECT_TRUE(resolutions[0].interface && resolutions[1].interface);
  EXPECT_NE(resolutions[0].interface, resolutions[1].interface);
  EXPECT_EQ(list.messages(), std::vector<std::string>{"E2029 'Semicolon' expected but 'procedure' found"});
  // An abstract method has no body to wait for, so it is not left in the pending set.
  EXPECT_FALSE(p.sema.pending.contains(member(tx, "Baz")));
  // A resolution clause is recorded on the object and declares nothing, so the interface's name
  // must not appear as a member.
  EXPECT_FALSE(member(tx, "IFoo"));
}

TEST_F(MethodImplementations, RecordInitialisersWithoutParametersAreCalledOnAnInstance) {
  // Operators are filed under names with the prefix "&op_", some of them different from the
  // written word, as Add becomes Addition. Initialize without a parameter gets the OfObject flag,
  // whereas Finalize, which names its record as Dest, does not.
  Parser p = start("class operator Initialize; class operator Finalize(var Dest: TR);"
                   " class operator Add(A, B: TR): TR; end");
  types::Ty tr = declare_object(p, "TR");
  read_body(p, tr);
  EXPECT_TRUE(list.items.empty()) << list.messages().front();
  struct Case {
    const char* member;
    bool of_object;
  };
  for (const Case c : {Case{"&op_Initialize", true}, Case{"&op_Finalize", false}, Case{"&op_Addition", false}}) {
    types::Sym op = member(tr, c.member);
    ASSERT_TRUE(op) << c.member;
    EXPECT_EQ(proc_of(*db, op).has_flag(RoutineFlag::OfObject), c.of_object) << c.member;
  }
}

TEST_F(MethodImplementations, ConversionOperatorsDifferInTheirResultType) {
  Parser p = start("class operator Implicit(A: Integer): TR; class operator Implicit(A: Integer): string; end "
                   "class operator TR.Implicit(A: Integer): TR; begin end;");
  types::Ty tr = declare_object(p, "TR");
  read_body(p, tr);
  // Both operators take an Integer and still form a chain without the word overload, so the result
  // type is all that separates them when the implementation is matched.
  std::vector<types::Sym> chain = overloads(*db, member(tr, "&op_Implicit"));
  ASSERT_EQ(chain.size(), 2u);
  parse_declaration_sections(p, sema::KibitzSite::Implementation);
  EXPECT_TRUE(list.items.empty()) << list.messages().front();
  EXPECT_TRUE(p.sema.pending.contains(chain[0]));   // the string one
  EXPECT_FALSE(p.sema.pending.contains(chain[1]));  // the TR one
}

TEST_F(MethodImplementations, InARecordAQualifiedNameIsAHeading) {
  Parser p = start("procedure IFoo.Bar = Baz; end");
  types::Ty tr = declare_object(p, "TR");
  // The scope is pushed by hand because read_body passes a different site, and the site is what
  // this test varies.
  sema::scope::push_scope(p.sema, sema::scope::ScopeKind::object(tr));
  Checkpoint node = open_node(p, syntax::NodeKind::None);
  // The same clause is accepted as a method resolution when read through read_body. With the site
  // of a record, IFoo becomes the name of a procedure and the dot after it is the unexpected
  // token.
  parse_method_declaration(p, sema::KibitzSite(types::ObjectKind::Record), node, {});
  sema::scope::pop_scope(p.sema);
  EXPECT_TRUE(member(tr, "IFoo"));
  ASSERT_FALSE(list.items.empty());
  EXPECT_EQ(list.messages().front(), "E2029 'Semicolon' expected but '.' found");
}

}  // namespace
}  // namespace parser
