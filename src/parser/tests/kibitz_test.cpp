#include <gtest/gtest.h>

#include "parser/tests/test_support.h"
#include "utils/panic_testing.h"

namespace parser {
namespace {

using sema::CompletionContext;
using sema::CompletionTag;
using sema::KibitzMode;
using test::cursor_at;
using test::parse_text;

std::uint32_t offset_of(const std::string& text, std::string_view marker) {
  return static_cast<std::uint32_t>(text.find(marker));
}

TEST(KibitzStops, CompletionContextsOfTheFrame) {
  struct Case {
    const char* path;
    std::string text;
    std::uint32_t offset;
    CompletionContext context;
  };
  const std::string unit = "unit A;\ninterface\nuses Sys, System.Cl;\nimplementation\nend.\n";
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
  };
  for (const auto& c : cases) {
    auto run = parse_text(c.path, c.text, cursor_at(c.offset, KibitzMode::Completion));
    ASSERT_TRUE(run.parsed.kibitz) << c.text << " @" << c.offset;
    EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::Completion);
    EXPECT_EQ(run.parsed.kibitz->context.completion_kind, c.context) << c.text << " @" << c.offset;
    EXPECT_TRUE(run.messages.empty()) << c.text;
  }
}

TEST(KibitzStops, QualifiedPrefixIsStoredBeforeTheStop) {
  std::string text = "unit A; interface uses System.; implementation end.";
  auto run = parse_text("A.pas", text, cursor_at(offset_of(text, ".;") + 1, KibitzMode::Completion));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->context.qualified_ident_prefix.view(), "System.");
  EXPECT_EQ(run.parsed.kibitz->context.completion_kind, CompletionContext::unit_ref(sema::UsesKind::InterfaceUses));
}

TEST(KibitzStops, CursorOnTheUnitNameStopsAfterTheHeading) {
  testing::FrontEndDb db(test::default_options());
  std::string text = "unit Alpha;\ninterface\nuses Beta;\nimplementation\nend.\n";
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
  const Case cases[] = {
      {"read FCount", KibitzMode::Definition, "TBase", "FCount", false},
      {"read GetItem", KibitzMode::Definition, "TBase", "GetItem", true},
      {"read FCount", KibitzMode::Hover, "TBase", "FCount", true},
      {"published property Count", KibitzMode::Definition, "TBase", "Count", true},
  };
  for (const Case& c : cases) {
    testing::FrontEndDb db(test::default_options());
    std::uint32_t offset = offset_of(text, c.marker) + static_cast<std::uint32_t>(std::string_view(c.marker).size());
    auto run = parse_text(db, "A.pas", text, cursor_at(offset, c.mode));
    ASSERT_TRUE(run.parsed.kibitz) << c.marker;
    EXPECT_EQ(run.parsed.kibitz->mode, c.mode) << c.marker;
    types::Sym owner = db.Unit_data(run.parsed.unit).symbols.get(c.owner, 0);
    ASSERT_TRUE(owner) << c.marker;
    types::Ty owner_ty = db.Sym_data(owner).ty;
    types::Sym expected =
        db.ObjectDef_data(db.Ty_data(owner_ty).data.get<types::TyObject>()->def).members.get(c.member, 0);
    ASSERT_TRUE(expected) << c.marker;
    EXPECT_EQ(run.parsed.kibitz->context.sym, expected) << c.marker;
    EXPECT_EQ(db.Unit_data(run.parsed.unit).symbols.get("TDerived", 0).value != 0, c.parsed_on) << c.marker;
  }
  // Completion after "read" lists members of the type being declared.
  std::uint32_t offset = offset_of(text, "read FCount") + 5;
  auto run = parse_text("A.pas", text.substr(0, offset) + text.substr(offset + 6), cursor_at(offset, KibitzMode::Completion));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->context.completion_kind.completion_tag(), CompletionTag::Member);
  EXPECT_EQ(run.parsed.kibitz->context.completion_kind.payload[0], 2);
  EXPECT_TRUE(run.parsed.kibitz->context.container);
}

TEST(KibitzStops, HoverOnTheUnitNameParsesOnIntoTheInterface) {
  testing::FrontEndDb db(test::default_options());
  db.add_main(db.add_text("Beta.pas", "unit Beta; interface implementation end."), types::ModuleKind::Unit);
  std::string text = "unit Alpha;\ninterface\nuses Beta;\nimplementation\nend.\n";
  auto run = parse_text(db, "Alpha.pas", text, cursor_at(10, KibitzMode::Hover, 2));
  ASSERT_TRUE(run.parsed.kibitz);
  EXPECT_EQ(run.parsed.kibitz->mode, KibitzMode::Hover);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(run.parsed.kibitz->context.sym, db.Unit_data(run.parsed.unit).sym);
  const auto& used = db.Unit_data(run.parsed.unit).used_units;
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(types::unit_name(db, used[1]), "Beta");
}

TEST(KibitzStops, CursorOnAUsesEntryTargetsThatUnit) {
  testing::FrontEndDb db(test::default_options());
  types::UnitInfo beta =
      db.add_main(db.add_text("Beta.pas", "unit Beta; interface implementation end."), types::ModuleKind::Unit);
  std::string text = "unit Alpha; interface uses Beta, Gamma; implementation end.";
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
  ASSERT_TRUE(run.parsed.kibitz->context.main_used_unit);
  EXPECT_EQ(run.parsed.kibitz->context.main_used_unit->name.view(), "Beta");
}

TEST(KibitzStops, CursorInSkippedTextUnwindsWithTheMode) {
  std::string text = "unit A; interface const X = 1; implementation procedure P; begin end; end.";
  for (KibitzMode mode : {KibitzMode::Definition, KibitzMode::Hover, KibitzMode::Completion}) {
    auto run = parse_text("A.pas", text, cursor_at(offset_of(text, "1;"), mode));
    ASSERT_TRUE(run.parsed.kibitz);
    EXPECT_EQ(run.parsed.kibitz->mode, mode);
    EXPECT_GE(run.parsed.kibitz->current_scope, 1u);
  }
}

TEST(KibitzStops, StopWithCompletionWritesTheContext) {
  testing::FrontEndDb db(test::default_options());
  Parser p = testing::parser_over(db, "A.pas", "X", cursor_at(0, KibitzMode::Completion));
  bool stopped = false;
  try {
    stop_with_expr(p, sema::ExprKind::Constant);
  } catch (const sema::KibitzStop& stop) {
    stopped = stop.mode == KibitzMode::Completion;
  }
  EXPECT_TRUE(stopped);
  EXPECT_EQ(p.sema.code_insight.completion_kind, CompletionContext::of(CompletionTag::Expr, 1));
}

TEST(KibitzStops, UnwindWithoutACursorIsAnInternalError) {
  EXPECT_PANIC(kibitz_unwind(ParseCursor{}), "Expect kibitz mode");
}

}  // namespace
}  // namespace parser
