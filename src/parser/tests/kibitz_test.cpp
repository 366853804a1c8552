/*
 * Checks what the parser records when a cursor is placed in Pascal source text. Apart from the
 * last two tests, which call the stop functions directly, each run goes through parse_text with a
 * cursor made of an offset and a KibitzMode, and the result is read from run.parsed.kibitz: the
 * mode, plus a context holding a completion kind or a target symbol with its type and container.
 * Offsets come from searching the text for a marker, so editing a sample text can move a cursor to
 * another occurrence. Tests that resolve symbols pass in their own FrontEndDb and must query that
 * same db afterwards. How far a run went is judged by side effects: which units were imported,
 * which types were declared, and where a routine's latest declaration lies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parser/tests/test_support.h"
#include "sema/kibitz_queries.h"
#include "sema/lookup.h"
#include "types/unit.h"
#include "utils/panic_testing.h"

namespace parser {
namespace {

using sema::CompletionContext;
using sema::CompletionTag;
using sema::KibitzMode;
using test::cursor_at;
using test::parse_text;

// Finds the first occurrence only and returns the position where it starts; callers add a length
// to stand behind it. The marker has to occur in the text. Punctuation is often part of a marker
// to make it unique or to place the cursor, as in "Sys," or ".;".
std::uint32_t offset_of(const std::string& text, std::string_view marker) {
  return static_cast<std::uint32_t>(text.find(marker));
}

// One row for each place the cursor can stand in a file's outer structure: before a heading, in a
// uses clause, in a directive, between declarations or in a comment.
TEST(KibitzStops, CompletionContextsOfTheFrame) {
  struct Case {
    // At offset 0 the expected context differs with the extension: .pas wants the unit keyword,
    // .dpk the package directive, and .dpr the class of program or library.
    const char* path;
    std::string text;
    // Zero-based; the cursor stands before the character at this offset. In "program P; uses Fo;
    // begin end." offset 18 is the semicolon, so the cursor is right behind "Fo".
    std::uint32_t offset;
    CompletionContext context;
  };
  // Here "interface" starts at 8, "Sys," at 23 and "Cl;" at 35. The rows using 23 and 23 + 3 = 26
  // put the cursor at both ends of the same name, and both must give the uses clause context.
  const std::string unit = "unit A;\ninterface\nuses Sys, System.Cl;\nimplementation\nend.\n";
  // Neighbouring rows show where a context changes. Offset 30 is right behind "procedure P;" on
  // the same line, where a procedure directive may still follow; offset 32 is past a line break,
  // so a new declaration is expected. Among the directives, 20 is just behind the opening "{$", 23
  // is behind the comma in "{$R+,B-}", and 38 is behind "and " in a condition, which wants an
  // expression instead of a directive name. Offsets 44 and 45 lie inside comments, where nothing
  // is offered.
  const Case cases[] = {
      {"P.dpr", "program P; begin end.", 0, CompletionContext::token_class(sema::TokenClass::ProgramOrLibrary)},
      {"A.pas", unit, 0, CompletionContext::token(TokenKind::Unit)},
      {"A.pas", unit, offset_of(unit, "interface"), CompletionContext::token(TokenKind::Interface)},
      {"K.dpk", "package K; end.", 0,
       CompletionContext::token(TokenKind::Directive, std::uint8_t(lexer::DirectiveKind::Package))},
      {"K.dpk", "package K;\n requires x; end.", 12, CompletionContext::token_class(sema::TokenClass::PackageBody)},
      {"A.pas", unit, offset_of(unit, "Sys,") + 3, CompletionContext::unit_ref(sema::UsesKind::InterfaceUses)},
      {"A.pas", unit, offset_of(unit, "Sys,"), CompletionContext::unit_ref(sema::UsesKind::InterfaceUses)},
      {"A.pas", unit, offset_of(unit, "Cl;"), CompletionContext::unit_ref(sema::UsesKind::InterfaceUses)},
      {"P.dpr", "program P; uses Fo; begin end.", 18, CompletionContext::unit_ref(sema::UsesKind::Uses)},
      {"A.pas", "unit A; interface {$ifdef X} {$endif} implementation end.", 20,
       CompletionContext::of(CompletionTag::CompilerDirective)},
      {"A.pas", "unit A; interface {$R+,B-} implementation end.", 23,
       CompletionContext::of(CompletionTag::CompilerDirective)},
      {"A.pas", "unit A; interface {$IF DEFINED(X) and } {$IFEND} implementation end.", 38,
       CompletionContext::expr(sema::ExprKind::Conditional)},
      {"A.pas", "unit A; interface procedure P; implementation end.", 30,
       CompletionContext::token_class(sema::TokenClass::ProcedureDirective)},
      {"A.pas", "unit A; interface procedure P;\n implementation end.", 32,
       CompletionContext::of(CompletionTag::Decl, std::uint8_t(sema::KibitzSite::Interface))},
      {"A.pas", "unit A; interface implementation begin { a comment } end.", 44,
       CompletionContext::of(CompletionTag::None)},
      {"A.pas", "unit A; interface implementation begin // a comment\n end.", 45,
       CompletionContext::of(CompletionTag::None)},
  };
  for (const auto& c : cases) {
    auto run = parse_text(c.path, c.text, cursor_at(c.offset, KibitzMode::Completion));
    // Asserted, not merely expected, because the next lines dereference the result. A failure here
    // ends the whole test, so the text and offset are printed to identify the row.
    ASSERT_TRUE(run.parsed.kibitz) << c.text << " @" << c.offset;
    EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::Completion);
    EXPECT_EQ(run.parsed.kibitz->context.completion_kind, c.context) << c.text << " @" << c.offset;
    // Several texts are incomplete at the cursor, such as "DEFINED(X) and }". The run has to stop
    // without reporting that as an error.
    EXPECT_TRUE(run.messages.empty()) << c.text;
  }
}

TEST(KibitzStops, QualifiedPrefixIsStoredBeforeTheStop) {
  std::string text = "unit A; interface uses System.; implementation end.";
  // The marker ".;" starts at the dot, 29, so adding 1 puts the cursor at 30, between the dot and
  // the semicolon, where the unit name is still unfinished.
  auto run = parse_text("A.pas", text, cursor_at(offset_of(text, ".;") + 1, KibitzMode::Completion));
  ASSERT_TRUE(run.parsed.kibitz);
  // The prefix keeps its trailing dot, which tells "System." from a completed name "System".
  EXPECT_EQ(run.parsed.kibitz->context.qualified_ident_prefix.view(), "System.");
  EXPECT_EQ(run.parsed.kibitz->context.completion_kind, CompletionContext::unit_ref(sema::UsesKind::InterfaceUses));
}

TEST(KibitzStops, CursorOnTheUnitNameStopsAfterTheHeading) {
  // The db is created here and not left to parse_text, because the unit's symbol and import list
  // are looked up in it after the run.
  testing::FrontEndDb db(test::default_options());
  std::string text = "unit Alpha;\ninterface\nuses Beta;\nimplementation\nend.\n";
  // "unit Alpha" is 10 characters long, so the cursor stands directly behind the name, on the
  // semicolon. That position still counts as being on the name.
  auto run = parse_text(db, "Alpha.pas", text, cursor_at(10, KibitzMode::Definition));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::Definition);
  EXPECT_EQ(run.parsed.kibitz->context.sym, db.Unit_data(run.parsed.unit).sym);
  // Stopped before the interface: only the implicit units were imported.
  EXPECT_EQ(db.Unit_data(run.parsed.unit).used_units.size(), 1u);  // System (SysInit is not found)
}

// Names inside a class body at the cursor: accessors designate the member
// they name, a redeclared property the inherited one.
TEST(KibitzStops, PropertyAccessorsAndRedeclarationsInClassBodies) {
  // FCount is a field and is complete where it is declared, while GetItem is a method whose body
  // follows in the implementation. That difference decides whether a Definition run may stop
  // inside the class body.
  const std::string text =
      "unit A; interface type TBase = class FCount: Integer; function GetItem(I: Integer): string;"
      " property Count: Integer read FCount; property Items[I: Integer]: string read GetItem; end;"
      " TDerived = class(TBase) published property Count; end; implementation"
      " function TBase.GetItem(I: Integer): string; begin end; end.";
  struct Case {
    const char* marker;  // the cursor stands at its end
    KibitzMode mode;
    const char* owner;   // the type whose member the record designates
    const char* member;
    bool parsed_on;      // the run went on past the class body
  };
  // A Definition on FCount stops at once, so TDerived is never declared. GetItem makes the run
  // continue to look for the body, and Hover continues in either case. In the last row the cursor
  // is already inside TDerived, yet the target is the Count of TBase, because "property Count;"
  // without a type redeclares the inherited one.
  const Case cases[] = {
      {"read FCount", KibitzMode::Definition, "TBase", "FCount", false},
      {"read GetItem", KibitzMode::Definition, "TBase", "GetItem", true},
      {"read FCount", KibitzMode::Hover, "TBase", "FCount", true},
      {"published property Count", KibitzMode::Definition, "TBase", "Count", true},
  };
  for (const Case& c : cases) {
    // A fresh db for each row keeps declarations of an earlier run from answering the lookups
    // below, above all the one for TDerived.
    testing::FrontEndDb db(test::default_options());
    // Start of the marker plus its length: the cursor stands right behind the accessor or property
    // name, not at the beginning of the marker.
    std::uint32_t offset = offset_of(text, c.marker) + static_cast<std::uint32_t>(std::string_view(c.marker).size());
    auto run = parse_text(db, "A.pas", text, cursor_at(offset, c.mode));
    ASSERT_TRUE(run.parsed.kibitz) << c.marker;
    EXPECT_EQ(run.parsed.kibitz->mode, c.mode) << c.marker;
    types::Sym owner = db.Unit_data(run.parsed.unit).symbols.get(c.owner, 0);
    ASSERT_TRUE(owner) << c.marker;
    types::Ty owner_ty = db.Sym_data(owner).ty;
    // The expected symbol is looked up independently of the cursor: from the owner's symbol to its
    // type, from there to the object definition, and then by name among that definition's members.
    types::Sym expected =
        db.ObjectDef_data(db.Ty_data(owner_ty).data.get<types::TyObject>()->def).members.get(c.member, 0);
    ASSERT_TRUE(expected) << c.marker;
    EXPECT_EQ(run.parsed.kibitz->context.sym, expected) << c.marker;
    // TDerived is declared after TBase, so its presence in the unit's symbols shows that parsing
    // continued past the body of TBase. A symbol value of 0 means the name was not found.
    EXPECT_EQ(db.Unit_data(run.parsed.unit).symbols.get("TDerived", 0).value != 0, c.parsed_on) << c.marker;
  }
  // Completion after "read" lists members of the type being declared.
  std::uint32_t offset = offset_of(text, "read FCount") + 5;
  // Adding 5 skips "read ", and dropping the next 6 characters removes "FCount". The text becomes
  // "read ; property Items..." with the cursor where the accessor name would go.
  auto run = parse_text("A.pas", text.substr(0, offset) + text.substr(offset + 6), cursor_at(offset, KibitzMode::Completion));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->context.completion_kind.completion_tag(), CompletionTag::Member);
  EXPECT_EQ(run.parsed.kibitz->context.completion_kind.payload[0], 2);
  // The class is still being declared at this point, so the container has to be set before its
  // body is complete.
  EXPECT_TRUE(run.parsed.kibitz->context.container);
}

TEST(KibitzStops, HoverOnTheUnitNameParsesOnIntoTheInterface) {
  testing::FrontEndDb db(test::default_options());
  // Beta has to be registered before the run, since this test parses on into the uses clause and
  // expects the import to succeed without messages.
  db.add_main(db.add_text("Beta.pas", "unit Beta; interface implementation end."), types::ModuleKind::Unit);
  std::string text = "unit Alpha;\ninterface\nuses Beta;\nimplementation\nend.\n";
  auto run = parse_text(db, "Alpha.pas", text, cursor_at(10, KibitzMode::Hover, 2));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::Hover);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(run.parsed.kibitz->context.sym, db.Unit_data(run.parsed.unit).sym);
  const auto& used = db.Unit_data(run.parsed.unit).used_units;
  // One implicit unit comes first and Beta second, so index 1 is the entry from the uses clause.
  // The same cursor in Definition mode stops before that clause and leaves only the implicit one.
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(types::unit_name(db, used[1]), "Beta");
}

TEST(KibitzStops, CursorOnAUsesEntryTargetsThatUnit) {
  testing::FrontEndDb db(test::default_options());
  // The handle is kept so that the expected symbol can be taken from Beta itself and compared with
  // what the cursor recorded.
  types::UnitInfo beta =
      db.add_main(db.add_text("Beta.pas", "unit Beta; interface implementation end."), types::ModuleKind::Unit);
  std::string text = "unit Alpha; interface uses Beta, Gamma; implementation end.";
  // Adding the 4 characters of "Beta" puts the cursor on the comma, which still belongs to the
  // entry before it and not to Gamma.
  auto run = parse_text(db, "Alpha.pas", text, cursor_at(offset_of(text, "Beta") + 4, KibitzMode::Definition, 2));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::Definition);
  EXPECT_EQ(run.parsed.kibitz->context.sym, db.Unit_data(db.unit(beta)).sym);
}

TEST(KibitzStops, ProgramUsesEntryEndsTheRunAtTheImplementationPart) {
  testing::FrontEndDb db(test::default_options());
  std::string text = "program P; uses Beta, Gamma; begin end.";
  auto run = parse_text(db, "P.dpr", text, cursor_at(offset_of(text, "Beta") + 4, KibitzMode::Definition));
  ASSERT_TRUE(run.parsed.kibitz);
  // No text for Beta is registered in this db, so the target is checked through the recorded uses
  // entry and its name, not through a unit symbol.
  ASSERT_TRUE(run.parsed.kibitz->context.main_used_unit);
  EXPECT_EQ(run.parsed.kibitz->context.main_used_unit->name.view(), "Beta");
}

TEST(KibitzStops, CursorInSkippedTextUnwindsWithTheMode) {
  std::string text = "unit A; interface const X = 1; implementation procedure P; begin end; end.";
  for (KibitzMode mode : {KibitzMode::Definition, KibitzMode::Hover, KibitzMode::Completion}) {
    // The marker is "1;" so that the cursor stands in front of the constant's value. The mode
    // given here has to come back unchanged for each of the three.
    auto run = parse_text("A.pas", text, cursor_at(offset_of(text, "1;"), mode));
    ASSERT_TRUE(run.parsed.kibitz);
    EXPECT_EQ(run.parsed.kibitz->mode, mode);
    EXPECT_GE(run.parsed.kibitz->current_scope, 1u);
  }
}

// Classes with members, an ancestor, a helper and a nested type; constants
// whose values name them; a routine whose body comes in the implementation.
const std::string kExprUnit =
    "unit A;\n"
    "interface\n"
    "type\n"
    "  TBase = class\n"
    "  public\n"
    "    const Limit = 4;\n"
    "    class function Twice(N, M: Integer): Integer;\n"
    "  end;\n"
    "  TFoo = class(TBase)\n"
    "  public\n"
    "    type TInner = class\n"
    "      const Deep = 2;\n"
    "    end;\n"
    "    const Max = 10;\n"
    "      Twin = inherited Limit;\n"
    "    procedure Run;\n"
    "  end;\n"
    "  TFooHelper = class helper for TFoo\n"
    "    const Extra = 1;\n"
    "  end;\n"
    "function Make: Integer;\n"
    "var\n"
    "  V: TFoo;\n"
    "const\n"
    "  Local1 = 3;\n"
    "  C1 = TFoo.Max + Local1;\n"
    "  C2 = TFoo.TInner.Deep;\n"
    "  C3 = TBase.Twice(1, 2);\n"
    "  C4 = Make;\n"
    "  C5 = SizeOf(V.Max);\n"
    "implementation\n"
    "class function TBase.Twice(N, M: Integer): Integer; begin end;\n"
    "procedure TFoo.Run; begin end;\n"
    "function Make: Integer; begin end;\n"
    "end.\n";

// The offset just past the n-th (1-based) occurrence of `word`.
std::uint32_t after(const std::string& text, std::string_view word, int n = 1) {
  std::size_t at = std::string::npos;
  // The first search starts at 0 and each later one a single character behind the previous hit.
  // With "Local1" and n = 2 this passes the declaration "Local1 = 3" and lands in "C1 = TFoo.Max +
  // Local1".
  for (int i = 0; i < n; ++i) at = text.find(word, at == std::string::npos ? 0 : at + 1);
  // An EXPECT is used because ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_NE(at, std::string::npos) << word;
  return static_cast<std::uint32_t>(at + word.size());
}

// A null symbol gives an empty string, so a missing target shows up as a readable mismatch in
// EXPECT_EQ.
std::string sym_name(types::Db& db, types::Sym sym) { return sym ? std::string(sym.name_text(db)) : ""; }
std::string ty_name(types::Db& db, types::Ty ty) { return ty ? sym_name(db, ty.sym(db)) : ""; }

// The offset in the main file of the name of `sym`'s latest declaration.
std::int64_t latest_name_offset(testing::FrontEndDb& db, types::Unit unit, types::Sym sym) {
  const types::loc::UnitSourceMap& decls = db.Unit_data(unit).decl_map;
  // The map entry leads to the most recent declaration of the symbol. For a routine that moves
  // from the interface heading to the implementation once the latter has been parsed, which is how
  // tests see how far a run went.
  const types::loc::DeclEntry* entry = sym ? decls.find(sym) : nullptr;
  // The result is signed so that -1 can stand for a symbol that is null, has no entry or has no
  // last declaration.
  if (!entry || !entry->last) return -1;
  // Recorded positions are counted from the base of the main file; subtracting it gives an offset
  // comparable with std::string::find on the source text.
  return static_cast<std::int64_t>(decls.get(entry->last).name_start.value) - source::kMainFileBase;
}

TEST(KibitzTargets, ANameInAnExpressionDesignatesItsSymbol) {
  struct Case {
    KibitzMode mode;
    std::string_view word;  // the cursor right after it
    // Counts occurrences of the whole word string from 1, so a longer string such as "TInner.Deep"
    // can pick a use without counting the declarations before it.
    int occurrence;
    const char* sym;
    // For a name that denotes a type this is the type itself, as with TInner; for constants it is
    // the type of the value.
    const char* type;
    // The type or unit in which the name under the cursor was found. With TypeDefinition it stays
    // with that name: on TBase.Twice the symbol becomes Integer, but the container is still TBase.
    const char* container;
  };
  const Case cases[] = {
      {KibitzMode::Definition, "Local1", 2, "Local1", "Integer", "A"},
      {KibitzMode::Definition, "TFoo.Max", 1, "Max", "Integer", "TFoo"},
      // A designator chain: each step is reached through the one before.
      {KibitzMode::Definition, "TFoo.TInner", 1, "TInner", "TInner", "TFoo"},
      {KibitzMode::Definition, "TInner.Deep", 1, "Deep", "Integer", "TInner"},
      {KibitzMode::Implementation, "C1 = TFoo", 1, "TFoo", "TFoo", "A"},
      // On "inherited" and on the name after it: the ancestor's member.
      {KibitzMode::Definition, "inherited", 1, "Limit", "Integer", "TBase"},
      {KibitzMode::Definition, "inherited Limit", 1, "Limit", "Integer", "TBase"},
      // A function's type definition is its result type.
      {KibitzMode::TypeDefinition, "TBase.Twice", 1, "Integer", "Integer", "TBase"},
      {KibitzMode::TypeDefinition, "TFoo.Max", 1, "Integer", "Integer", "TFoo"},
      // Hover records the target and parses on to the end.
      {KibitzMode::Hover, "Local1", 2, "Local1", "Integer", "A"},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "A.pas", kExprUnit, cursor_at(after(kExprUnit, c.word, c.occurrence), c.mode));
    ASSERT_TRUE(run.parsed.kibitz) << c.word;
    const sema::KibitzContext& k = run.parsed.kibitz->context;
    EXPECT_EQ(run.parsed.kibitz->mode, c.mode) << c.word;
    EXPECT_EQ(sym_name(db, k.sym), c.sym) << c.word;
    EXPECT_EQ(ty_name(db, k.expr_ty), c.type) << c.word;
    EXPECT_EQ(ty_name(db, k.container), c.container) << c.word;
    EXPECT_TRUE(run.messages.empty()) << c.word;
  }
}

const std::string kTypeArgsUnit =
    "unit A;\n"
    "interface\n"
    "type\n"
    "  TFoo = class end;\n"
    "  TBar = class end;\n"
    "  TPair<K, V> = record Key: K; Value: V; end;\n"
    "  TMap<K, V> = class\n"
    "    class function Make: TMap<K, V>;\n"
    "    procedure Go<X, Y>; virtual;\n"
    "  end;\n"
    "  TSub = class(TMap<TFoo, TBar>)\n"
    "    procedure Go<X, Y>; override;\n"
    "  end;\n"
    "  TUtil = class\n"
    "    class function Conv<X, Y>(N: Integer): Integer;\n"
    "  end;\n"
    "procedure Use(O: TObject; N: Integer);\n"
    "procedure Flags(P, Q: Boolean);\n"
    "implementation\n"
    "class function TMap<K, V>.Make: TMap<K, V>; begin Result := nil; end;\n"
    "procedure TMap<K, V>.Go<X, Y>; begin end;\n"
    "procedure TSub.Go<X, Y>; begin inherited Go<TBar, TFoo>; end;\n"
    "class function TUtil.Conv<X, Y>(N: Integer): Integer; begin Result := N; end;\n"
    "procedure Use(O: TObject; N: Integer); begin end;\n"
    "procedure Flags(P, Q: Boolean); begin end;\n"
    "procedure Run;\n"
    "var O: TObject; N, Al, Be, Ga, De: Integer; P: TPair<TFoo, TBar>; Q: Boolean; Ptr: Pointer;\n"
    "begin\n"
    "  O := TMap<TFoo, TBar>.Make;\n"
    "  N := TUtil.Conv<TFoo, TBar>(1);\n"
    "  O := TMap<TFoo, TMap<TBar, TFoo>>.Make;\n"
    "  Use(TMap<TBar, TFoo>.Make, TUtil.Conv<TBar, TFoo>(2));\n"
    "  Q := O is TMap<TFoo, TBar>;\n"
    "  O := O as TMap<TBar, TFoo>;\n"
    "  P := Default(TPair<TFoo, TBar>);\n"
    "  N := SizeOf(TPair<TBar, TFoo>);\n"
    "  Ptr := TypeInfo(TPair<TFoo, TBar>);\n"
    "  with TMap<TBar, TFoo>.Make do Free;\n"
    "  if Al < Be then N := 1;\n"
    "  Flags(Al < Be, Ga > De);\n"
    "  if (Al < Be) or (Ga > De) then N := 2;\n"
    "end;\n"
    "end.\n";

// Every type argument of a name in an expression designates its type, as
// in a type position, whatever the form the name stands in; "<" between
// values stays a comparison.
TEST(KibitzTargets, EveryTypeArgumentInAnExpressionDesignatesItsType) {
  struct Case {
    std::string_view word;  // the cursor right after it
    int occurrence;
    const char* sym;
  };
  // The hard part is telling "<" as a type argument list from "<" as a comparison. "Flags(Al < Be,
  // Ga > De)" has the same token pattern as a generic name with two arguments followed by De, but
  // these are variables, so it has to be read as two Boolean arguments. Nested lists are covered
  // too: in "TMap<TFoo, TMap<TBar, TFoo>>" the closing ">>" ends two lists.
  const Case cases[] = {
      {"O := TMap", 1, "TMap"},
      {"O := TMap<TFoo", 1, "TFoo"},
      {"O := TMap<TFoo, TBar", 1, "TBar"},
      {"TBar>.Make", 1, "Make"},
      {"Conv<TFoo", 1, "TFoo"},
      {"Conv<TFoo, TBar", 1, "TBar"},
      {"TMap<TFoo, TMap", 1, "TMap"},
      {"TMap<TFoo, TMap<TBar", 1, "TBar"},
      {"TMap<TFoo, TMap<TBar, TFoo", 1, "TFoo"},
      {"Use(TMap<TBar, TFoo", 1, "TFoo"},
      {"Conv<TBar, TFoo", 1, "TFoo"},
      {"is TMap<TFoo, TBar", 1, "TBar"},
      {"as TMap<TBar, TFoo", 1, "TFoo"},
      {"Default(TPair<TFoo, TBar", 1, "TBar"},
      {"SizeOf(TPair<TBar, TFoo", 1, "TFoo"},
      {"TypeInfo(TPair<TFoo, TBar", 1, "TBar"},
      {"with TMap<TBar, TFoo", 1, "TFoo"},
      {"inherited Go<TBar, TFoo", 1, "TFoo"},
      // Comparisons, also two in one argument list.
      {"if Al < Be", 1, "Be"},
      {"Flags(Al < Be", 1, "Be"},
      {"Flags(Al < Be, Ga", 1, "Ga"},
      {"Flags(Al < Be, Ga > De", 1, "De"},
      {"(Ga > De", 1, "De"},
  };
  // Definition may stop at the target while Hover parses on, so the second pass also checks that
  // the rest of the unit is read correctly after the cursor was met.
  for (KibitzMode mode : {KibitzMode::Definition, KibitzMode::Hover}) {
    for (const Case& c : cases) {
      testing::FrontEndDb db(test::default_options());
      auto run = parse_text(db, "A.pas", kTypeArgsUnit, cursor_at(after(kTypeArgsUnit, c.word, c.occurrence), mode));
      ASSERT_TRUE(run.parsed.kibitz) << c.word;
      EXPECT_EQ(sym_name(db, run.parsed.kibitz->context.sym), c.sym) << c.word;
      // The streamed operands are evaluated only when the expectation fails, that is when there is
      // at least one message, so front() is not called on an empty list.
      EXPECT_TRUE(run.messages.empty()) << c.word << ": " << run.messages.front();
    }
  }
}

// The first name of a subrange's low bound: what follows the cursor makes
// the type a subrange, so the name is a value.
TEST(KibitzTargets, ANameThatStartsASubrangeDesignatesItsValue) {
  const std::string text =
      "unit A;\n"
      "interface\n"
      "const Lo = 1; Hi = 5;\n"
      "type\n"
      "  TE = (eA, eB, eC);\n"
      "  TRange = Lo..Hi;\n"
      "  TArr = array[Lo..Hi] of TE;\n"
      "  TDotted = A.Lo..A.Hi;\n"
      "  TCast = TE(1)..eC;\n"
      "  TAlias = TE;\n"
      "implementation\n"
      "end.\n";
  struct Case {
    std::string_view word;  // the cursor right after it
    const char* sym;
  };
  // In "TRange = Lo" the cursor comes before "..", so the parser has to look past it to know that
  // Lo is a constant and not a type. The two TE rows are the counterpart: in "TE(1)..eC" the
  // subrange starts with a cast, so the name under the cursor is still the type, just as in the
  // plain alias.
  const Case cases[] = {
      {"TRange = Lo", "Lo"}, {"TRange = Lo..Hi", "Hi"},   {"array[Lo", "Lo"},
      {"TDotted = A.Lo", "Lo"}, {"TCast = TE", "TE"}, {"TAlias = TE", "TE"},
  };
  for (KibitzMode mode : {KibitzMode::Definition, KibitzMode::Hover}) {
    for (const Case& c : cases) {
      testing::FrontEndDb db(test::default_options());
      auto run = parse_text(db, "A.pas", text, cursor_at(after(text, c.word), mode));
      ASSERT_TRUE(run.parsed.kibitz) << c.word;
      EXPECT_EQ(sym_name(db, run.parsed.kibitz->context.sym), c.sym) << c.word;
      EXPECT_TRUE(run.messages.empty()) << c.word << ": " << run.messages.front();
    }
  }
}

TEST(KibitzTargets, ARoutineWhoseBodyIsToComeStopsAfterItsImplementation) {
  struct Case {
    std::string_view word;
    int occurrence;
    const char* sym;
    // Includes the "begin" that follows the heading, which the interface declaration lacks. "Make:
    // Integer; begin" therefore matches only the implementation, and "Run; begin" starts at the
    // name behind "TFoo.".
    std::string_view implementation;  // where the latest declaration's name starts
  };
  const Case cases[] = {
      {"C4 = Make", 1, "Make", "Make: Integer; begin"},
      // A method's name in its class body.
      {"procedure Run", 1, "Run", "Run; begin"},
      {"class function Twice", 1, "Twice", "Twice(N, M: Integer): Integer; begin"},
  };
  // The target symbol is known at the cursor, but Definition has to keep parsing until the body
  // appears, so that the symbol's latest declaration is the implementation.
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "A.pas", kExprUnit,
                          cursor_at(after(kExprUnit, c.word, c.occurrence), KibitzMode::Definition));
    ASSERT_TRUE(run.parsed.kibitz) << c.word;
    const sema::KibitzContext& k = run.parsed.kibitz->context;
    EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::Definition) << c.word;
    ASSERT_EQ(sym_name(db, k.sym), c.sym) << c.word;
    EXPECT_EQ(latest_name_offset(db, run.parsed.unit, k.sym),
              static_cast<std::int64_t>(kExprUnit.find(c.implementation))) << c.word;
  }
  // The stop comes right after that implementation: Make's comes later.
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "A.pas", kExprUnit, cursor_at(after(kExprUnit, "procedure Run"), KibitzMode::Definition));
  ASSERT_TRUE(run.parsed.kibitz);
  types::Sym make = db.Unit_data(run.parsed.unit).symbols.get("Make", 0);
  // The first "Make" in the text is the interface heading. Had the run read past the body of
  // TFoo.Run to the end, the latest declaration would be the later one in the implementation.
  EXPECT_EQ(latest_name_offset(db, run.parsed.unit, make), static_cast<std::int64_t>(kExprUnit.find("Make")));
}

TEST(KibitzTargets, HoverOnARoutineWhoseBodyIsToComeParsesOn) {
  testing::FrontEndDb db(test::default_options());
  auto run = parse_text(db, "A.pas", kExprUnit, cursor_at(after(kExprUnit, "C4 = Make"), KibitzMode::Hover));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::Hover);
  EXPECT_EQ(sym_name(db, run.parsed.kibitz->context.sym), "Make");
  // Hover reads the unit to its end, so an empty list means that the cursor left the remaining
  // declarations and bodies undisturbed.
  EXPECT_TRUE(run.messages.empty());
}

TEST(KibitzTargets, TypeDefinitionOfAProcedureHasNoTarget) {
  testing::FrontEndDb db(test::default_options());
  std::string text = "unit A; interface procedure P; const C = SizeOf(P); implementation procedure P; begin end; end.";
  // The cursor stands behind the P inside SizeOf. A procedure has no result type, so unlike a
  // function it gives TypeDefinition nothing to point to.
  auto run = parse_text(db, "A.pas", text, cursor_at(after(text, "SizeOf(P"), KibitzMode::TypeDefinition));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::TypeDefinition);
  EXPECT_FALSE(run.parsed.kibitz->context.sym);
  EXPECT_FALSE(run.parsed.kibitz->context.expr_ty);
  // No target: the run read on through P's implementation.
  types::Sym p = db.Unit_data(run.parsed.unit).symbols.get("P", 0);
  // rfind picks the last "P;", which is the heading in the implementation; the first one is in the
  // interface. Equality shows that the run did not stop at the cursor.
  EXPECT_EQ(latest_name_offset(db, run.parsed.unit, p), static_cast<std::int64_t>(text.rfind("P;")));
}

// The labels of the completion walk at the cursor.
std::vector<std::string> completion_labels(testing::FrontEndDb& db, sema::KibitzResult& result) {
  std::vector<sema::CompletionEntry> items;
  // Runs in two steps: the scopes visible at the cursor are derived from the parse result, then
  // their members are collected into items. The db must be the one the result was parsed with, as
  // the context refers to its symbols and types.
  sema::kibitz::completion_members(sema::kibitz::completion_scopes(result, db, sema::lookup::FullSearch), items, db);
  std::vector<std::string> labels;
  // Each label is copied into a string of its own, so the returned list does not depend on items.
  for (const sema::CompletionEntry& e : items) labels.emplace_back(e.label.view());
  return labels;
}

bool has(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(KibitzCompletion, AfterADotListsTheMembersAncestorsAndHelpersOnly) {
  // After a type's name, which reaches no instance method, and after a
  // variable of that type.
  struct Case {
    std::string_view before;
    sema::MemberQualifier qualifier;
    std::vector<const char*> offered, not_offered;
  };
  // Limit and Twice come from the ancestor TBase and Extra from the class helper. Run is an
  // instance method, so it is offered behind the variable V but not behind the type name TFoo.
  const Case cases[] = {
      {"C1 = TFoo.", sema::MemberQualifier::Type, {"Max", "TInner", "Limit", "Twice", "Extra"}, {"Run"}},
      {"SizeOf(V.", sema::MemberQualifier::Value, {"Max", "Run", "TInner", "Limit", "Twice", "Extra"}, {}},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "A.pas", kExprUnit, cursor_at(after(kExprUnit, c.before), KibitzMode::Completion));
    ASSERT_TRUE(run.parsed.kibitz) << c.before;
    sema::KibitzResult& r = *run.parsed.kibitz;
    EXPECT_EQ(r.context.completion_kind,
              CompletionContext::of(CompletionTag::Member, 0, static_cast<std::uint8_t>(c.qualifier)))
        << c.before;
    EXPECT_EQ(ty_name(db, r.context.container), "TFoo") << c.before;
    std::vector<std::string> labels = completion_labels(db, r);
    for (const char* member : c.offered) EXPECT_TRUE(has(labels, member)) << c.before << member;
    for (const char* outside : c.not_offered) EXPECT_FALSE(has(labels, outside)) << c.before << outside;
    // Names of the unit must not leak into a member list. Deep is excluded as well: it belongs to
    // the nested TInner and is reached only through that type.
    for (const char* outside : {"Local1", "C1", "TBase", "Make", "Deep", "V"}) {
      EXPECT_FALSE(has(labels, outside)) << c.before << outside;
    }
  }
}

TEST(KibitzCompletion, AtAnArgumentStopsWithItsIndex) {
  struct Case {
    std::string_view word;
    std::uint8_t index;
  };
  // The index is zero-based and advances at the comma, not at the next token, so "TBase.Twice(1,"
  // and "TBase.Twice(1, " both mean argument 1.
  const Case cases[] = {{"TBase.Twice(", 0}, {"TBase.Twice(1, ", 1}, {"TBase.Twice(1,", 1}};
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    auto run = parse_text(db, "A.pas", kExprUnit, cursor_at(after(kExprUnit, c.word), KibitzMode::Completion));
    ASSERT_TRUE(run.parsed.kibitz) << c.word;
    sema::KibitzResult& r = *run.parsed.kibitz;
    EXPECT_EQ(r.context.completion_kind, CompletionContext::of(CompletionTag::Argument, c.index)) << c.word;
    // An argument sees the unit's symbols, not a member list.
    EXPECT_FALSE(r.context.container) << c.word;
    std::vector<std::string> labels = completion_labels(db, r);
    EXPECT_TRUE(has(labels, "Local1")) << c.word;
    EXPECT_TRUE(has(labels, "TFoo")) << c.word;
  }
}

TEST(KibitzCompletion, ContextsInExpressions) {
  struct Case {
    std::string text;
    std::string_view before;  // the cursor right after it
    CompletionContext context;
  };
  const std::string conditional = "unit A; interface {$IF Defined(X) and True} {$IFEND} implementation end.";
  // The pair "C1 = TFoo.Max " and "C1 = TFoo.Max + " shows the switch: behind a finished operand
  // an operator is due, and behind the operator an operand is due again, in the context of the
  // surrounding constant. Conditions in directives behave alike but carry the Conditional kind.
  const Case cases[] = {
      // An operand of a constant keeps the constant's context.
      {kExprUnit, "C1 = ", CompletionContext::expr(sema::ExprKind::Constant)},
      {kExprUnit, "C1 = TFoo.Max + ", CompletionContext::expr(sema::ExprKind::Constant)},
      // After a complete operand only a binary operator can follow.
      {kExprUnit, "C1 = TFoo.Max ", CompletionContext::token_class(sema::TokenClass::BinOp)},
      {conditional, "{$IF ", CompletionContext::expr(sema::ExprKind::Conditional)},
      {conditional, "and ", CompletionContext::expr(sema::ExprKind::Conditional)},
  };
  for (const Case& c : cases) {
    auto run = parse_text("A.pas", c.text, cursor_at(after(c.text, c.before), KibitzMode::Completion));
    ASSERT_TRUE(run.parsed.kibitz) << c.before;
    EXPECT_EQ(run.parsed.kibitz->context.completion_kind, c.context) << c.before;
  }
}

TEST(KibitzStops, StopWithCompletionWritesTheContext) {
  testing::FrontEndDb db(test::default_options());
  Parser p = testing::parser_over(db, "A.pas", "X", cursor_at(0, KibitzMode::Completion));
  bool stopped = false;
  try {
    // The stop is delivered as an exception, so the context has to be stored in the parser's sema
    // before the throw. It is read from p below, after the stack has unwound.
    stop_with_expr(p, sema::ExprKind::Constant);
  } catch (const sema::KibitzStop& stop) {
    // Stays false if nothing is thrown or the mode differs. An exception of another type is not
    // caught here and fails the test.
    stopped = stop.mode == KibitzMode::Completion;
  }
  EXPECT_TRUE(stopped);
  // The expected context is built from the raw payload 1 and not through CompletionContext::expr,
  // so the check pins the stored value itself.
  EXPECT_EQ(p.sema.code_insight.completion_kind, CompletionContext::of(CompletionTag::Expr, 1));
}

TEST(KibitzStops, UnwindWithoutACursorIsAnInternalError) {
  // A default ParseCursor carries no mode, and unwinding needs one to report; calling it this way
  // has to panic and not throw an ordinary stop.
  EXPECT_PANIC(kibitz_unwind(ParseCursor{}), "Expect kibitz mode");
}

}  // namespace
}  // namespace parser
