/*
 * Reads the clauses and closing parts of a main file from the parser's tokens, building syntax
 * nodes and passing names and positions to sema::main_file. The clause parsers share one shape:
 * open a node, expect the keyword, run parse_item_list over the items, close the node, then record
 * the clause at the keyword's position. read_interface_uses stands apart: it lexes plain text
 * without a Parser and returns nullopt once the tokens alone cannot settle the answer. Section
 * bodies run inside two nested scopes, which must be popped before the closing "end" is read.
 */
#include "parser/uses.h"

#include <utility>

#include "lexer/compiler_directive.h"

#include "parser/names.h"
#include "parser/statements.h"
#include "sema/main_file.h"
#include "sema/scope.h"
#include "syntax/string_literal.h"

namespace parser {
namespace {

using syntax::NodeKind;

// The kind's numeric value is the index, so the labels must keep the order of sema::UsesKind, and
// a new enumerator needs its label at the same place.
std::string_view uses_label(sema::UsesKind kind) {
  constexpr std::string_view kLabels[] = {"interface uses", "implementation uses", "uses", "contains"};
  return kLabels[static_cast<std::uint8_t>(kind)];
}

// start and length are those of whatever token was current, so they describe the keyword only when
// present is true.
struct Keyword {
  bool present = false;
  source::SourcePos start;
  std::uint32_t length = 0;
};

Keyword expect_keyword(Parser& p, TokenKind kind, std::uint8_t payload = 0) {
  // The position is copied first because expect_token moves p.current on when the keyword is
  // there.
  Keyword k{false, p.current.start, p.current.length};
  k.present = expect_token(p, kind, payload);
  return k;
}

void record_item(Parser& p, const Keyword& k, types::loc::UnitItem item) {
  // A missing keyword has no position of its own, so nothing is recorded for it.
  if (k.present) sema::main_file::record_unit_item(p.sema, std::move(item), k.start, k.length);
}

// Items separated by "," and ended by ";" (a ";" right after a comma ends it too).
template <class Item>
void parse_item_list(Parser& p, Item&& item) {
  check_cancelled(p);
  while (true) {
    item();
    if (at(p, TokenKind::Comma)) {
      bump(p);
      check_cancelled(p);
      // Tested before looping, since item() would otherwise look for a name at the ";".
      if (at(p, TokenKind::Semicolon)) {
        bump(p);
        return;
      }
      continue;
    }
    // Without a comma the list ends here in any case: "A B;" stops after A and leaves the missing
    // ";" to expect_token.
    expect_token(p, TokenKind::Semicolon);
    return;
  }
}

void record_name_item(Parser& p, types::loc::UnitItem item, const QualifiedIdent& name) {
  auto [start, length] = p.sema.source_map.main_file_span(name.range);
  // A zero start is taken as "no position in the main file", and the item is then dropped.
  if (start.value) sema::main_file::record_unit_item(p.sema, std::move(item), start, length);
}

// The statements of an initialization or finalization section.
void parse_section_body(Parser& p, bool finalization) {
  // The block scope sits inside the section scope, so the two pops below close the block first.
  sema::scope::push_scope(p.sema, sema::scope::ScopeKind::section(finalization));
  sema::scope::push_scope(p.sema, sema::scope::ScopeKind::block());
  check_cancelled(p);
  parse_statement_list(p, TokenKind::Semicolon, TokenKind::EndOfFile);
  sema::scope::pop_scope(p.sema);
  sema::scope::pop_scope(p.sema);
}

// What a compiler directive does to a reading of tokens alone.
enum class DirectiveEffect : std::uint8_t { None, Opens, Continues, Closes, Includes };

// The text inside the directive is lexed again just far enough to read its name. Conditions are
// not evaluated: "{$IFDEF X}" gives Opens whatever X is.
DirectiveEffect directive_effect(std::string_view token_text, std::uint8_t payload) {
  using lexer::CompilerDirectiveKind;
  lexer::Lexer body(lexer::directive_body(token_text, payload));
  switch (lexer::read_directive_name(body).kind) {
    case CompilerDirectiveKind::If:
    case CompilerDirectiveKind::IfDef:
    case CompilerDirectiveKind::IfNDef:
    case CompilerDirectiveKind::IfOpt: return DirectiveEffect::Opens;
    case CompilerDirectiveKind::ElseIf:
    case CompilerDirectiveKind::Else: return DirectiveEffect::Continues;
    case CompilerDirectiveKind::EndIf:
    case CompilerDirectiveKind::IfEnd: return DirectiveEffect::Closes;
    case CompilerDirectiveKind::Include: return DirectiveEffect::Includes;  // "{$I+}" too: taken as one
    default: return DirectiveEffect::None;
  }
}

}  // namespace

// Trivia is skipped, directives adjust open, included and boundary, and the remaining tokens drive
// the stage. "unit A; interface uses B, C.D;" passes through Heading, BeforeInterface and
// AfterInterface to Entry, then takes B, and C, "." and D as one name, and returns {"B", "C.D"} at
// the last ";".
std::optional<InterfaceUsesReading> read_interface_uses(std::string_view text) {
  // The order matters: comparisons with Entry below separate the heading stages from those inside
  // the clause.
  enum class Stage : std::uint8_t { BeforeUnit, Heading, BeforeInterface, AfterInterface, Entry, AfterName, AfterDot };
  lexer::Lexer lex(text);
  Stage stage = Stage::BeforeUnit;
  std::uint32_t open = 0;  // conditionals open
  bool included = false;   // an include since the heading's ";"
  bool boundary = false;   // a conditional directive since the last token
  InterfaceUsesReading out;
  for (;;) {
    const std::uint32_t start = lex.position().cursor;
    std::optional<lexer::Token> t = lexer::next_raw_token(lex, lexer::LexMode::Normal);
    if (!t) return std::nullopt;
    // The token's text is cut from the input by the cursor offsets before and after the lexer
    // call.
    const std::string_view token = text.substr(start, lex.position().cursor - start);
    switch (t->kind) {
      case TokenKind::Whitespace:
      case TokenKind::EndOfLine:
      case TokenKind::LineComment:
      case TokenKind::DocComment:
      case TokenKind::BlockComment: continue;
      case TokenKind::CompilerDirective:
        switch (directive_effect(token, t->payload)) {
          case DirectiveEffect::Opens: ++open; break;
          case DirectiveEffect::Continues:
            // An "else" or "end" directive with no conditional open cannot be paired with anything
            // in this text, so the reading is given up.
            if (!open) return std::nullopt;
            break;
          case DirectiveEffect::Closes:
            if (!open) return std::nullopt;
            --open;
            break;
          case DirectiveEffect::Includes:
            // Around the heading an include can hold directives alone (the
            // usual settings file) unless the word expected next is missing.
            if (stage == Stage::Heading || stage >= Stage::Entry) return std::nullopt;
            if (stage != Stage::BeforeUnit) included = true;
            continue;
          case DirectiveEffect::None: continue;
        }
        // Only the conditional directives get this far; the others have continued above and do not
        // separate names.
        boundary = true;
        continue;
      default: break;
    }
    // The flag describes just the gap before this token, so it is taken and cleared together.
    const bool after_boundary = std::exchange(boundary, false);
    // Only entries may depend on conditions; the ";" that ends the clause
    // ends it in every branch.
    if (open && (stage < Stage::Entry || t->kind == TokenKind::Semicolon)) return std::nullopt;
    // The heading stages have been ruled out above, so this marks tokens of the clause itself. A
    // comma is enough: "A {$IFDEF X}, B{$ENDIF};" gives A and B with conditional set.
    if (open) out.conditional = true;
    // Words the lexer tags as Directive, such as "requires", are accepted as parts of unit names
    // too.
    const bool word = t->kind == TokenKind::Ident || t->kind == TokenKind::Directive;
    switch (stage) {
      case Stage::BeforeUnit:
        if (t->kind != TokenKind::Unit) return std::nullopt;
        stage = Stage::Heading;
        break;
      case Stage::Heading:
        // Whatever stands before the ";" is passed over unchecked, the unit's name included.
        if (t->kind == TokenKind::Semicolon) stage = Stage::BeforeInterface;
        break;
      case Stage::BeforeInterface:
        if (t->kind != TokenKind::Interface) return std::nullopt;
        stage = Stage::AfterInterface;
        break;
      case Stage::AfterInterface:
        // Without "uses" the empty list is the answer, unless an include was passed after the
        // heading: the clause might then be inside it.
        if (t->kind != TokenKind::Uses) return included ? std::nullopt : std::optional(std::move(out));
        stage = Stage::Entry;
        break;
      case Stage::Entry:
        // With no name read yet the ";" falls through to the next test, so "uses ;" gives nullopt.
        if (t->kind == TokenKind::Semicolon && !out.names.empty()) return out;  // "A, B,;"
        if (!word) return std::nullopt;
        out.names.emplace_back(token);
        stage = Stage::AfterName;
        break;
      case Stage::AfterName:
        // Two names without a comma are accepted only across a conditional directive, where they
        // may belong to different branches. Plain "A B" ends in nullopt.
        if (word && after_boundary) {  // "{$IFDEF X} A {$ELSE} B {$ENDIF}"
          out.names.emplace_back(token);
        } else if (t->kind == TokenKind::Dot && !after_boundary) {
          out.names.back() += '.';
          stage = Stage::AfterDot;
        } else if (t->kind == TokenKind::Comma) {
          stage = Stage::Entry;
        } else if (t->kind == TokenKind::Semicolon) {
          return out;
        } else {
          return std::nullopt;
        }
        break;
      case Stage::AfterDot:
        // A dotted name must not be split by a conditional, since its second half would then
        // depend on the defines: "A.{$IFDEF X}B" gives nullopt.
        if (!word || after_boundary) return std::nullopt;
        out.names.back() += token;
        stage = Stage::AfterName;
        break;
    }
  }
}

void parse_uses_clause(Parser& p, sema::UsesKind kind) {
  Checkpoint node = open_node(p, NodeKind::UsesClause);
  Keyword k = expect_keyword(p, TokenKind::Uses);
  parse_item_list(p, [&] { parse_uses_item(p, kind); });
  close_node(p, node);
  // The items record themselves while they are parsed, so the clause is recorded after them
  // although its position, kept in k, comes before theirs.
  record_item(p, k, sema::unit_item(sema::UnitItemKind::Clause, runestr::RuneStr(uses_label(kind))));
}

void parse_uses_item(Parser& p, sema::UsesKind kind) {
  completion_stop_at(p, sema::CompletionContext::unit_ref(kind));
  Checkpoint node = open_node(p, NodeKind::UsesItem);
  QualifiedIdent name = parse_qualified_name(p, sema::CompletionContext::unit_ref(kind));
  record_name_item(p, sema::unit_item(sema::UnitItemKind::UnitName, name.value_text), name);
  // The clauses of a unit import the named unit at once and do not read "in" here. For the other
  // kinds the entry is recorded instead, with the path if one is given.
  if (kind == sema::UsesKind::InterfaceUses || kind == sema::UsesKind::ImplementationUses) {
    sema::main_file::import_unit(p.sema, name.entry());
    // When the code-insight cursor is on this name the run is unwound here, after import_unit has
    // been given the name. A Hover run goes on parsing.
    if (name.kibitz && p.cursor.active() && p.cursor.kibitz_mode() != sema::KibitzMode::Hover) {
      kibitz_unwind(p.cursor);
    }
  } else {
    // The path stays absent without "in" and also when the string after "in" is missing; the entry
    // is recorded either way.
    std::optional<std::string> path;
    if (at(p, TokenKind::In)) path = parse_uses_in_file(p);
    sema::main_file::record_uses_entry(p.sema, name.entry(), std::move(path));
  }
  close_node(p, node);
}

std::optional<std::string> parse_uses_in_file(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::UsesInFile);
  expect_token(p, TokenKind::In);
  std::optional<std::string> path;
  if (auto text = parse_string_literal_text(p)) path = syntax::decode_string_literal(*text);
  close_node(p, node);
  return path;
}

void parse_requires_clause(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::RequiresClause);
  // "requires" has no token kind of its own: it comes as a Directive token, and the payload tells
  // it from the other directive words.
  Keyword k = expect_keyword(p, TokenKind::Directive, static_cast<std::uint8_t>(lexer::DirectiveKind::Requires));
  parse_item_list(p, [&] { parse_requires_item(p); });
  close_node(p, node);
  record_item(p, k, sema::unit_item(sema::UnitItemKind::RequiresClause));
}

void parse_requires_item(Parser& p) {
  QualifiedIdent name = parse_qualified_name(p, sema::CompletionContext::of(sema::CompletionTag::PackageRef));
  record_name_item(p, sema::unit_item(sema::UnitItemKind::PackageName, name.value_text), name);
  // Package names are kept by their text alone; unlike "contains" items they take no "in" path.
  sema::main_file::add_required_package(p.sema, name.value_text);
}

void parse_contains_clause(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::ContainsClause);
  Keyword k = expect_keyword(p, TokenKind::Directive, static_cast<std::uint8_t>(lexer::DirectiveKind::Contains));
  // The Contains kind leads parse_uses_item to its recording branch, so "in" paths are accepted
  // here.
  parse_item_list(p, [&] { parse_uses_item(p, sema::UsesKind::Contains); });
  close_node(p, node);
  record_item(p, k, sema::unit_item(sema::UnitItemKind::Clause, runestr::RuneStr(uses_label(sema::UsesKind::Contains))));
}

// The names are parsed and dropped. An identifier is asked for before the first ")" is considered,
// so "()" does not count as an empty list, while "(Input, Output,)" is accepted.
void parse_program_parameters(Parser& p) {
  expect_token(p, TokenKind::OpenParen);
  check_cancelled(p);
  while (true) {
    parse_ident(p, IdentMode::Plain);
    if (at(p, TokenKind::Comma)) {
      bump(p);
      check_cancelled(p);
      if (at(p, TokenKind::CloseParen)) {
        bump(p);
        return;
      }
      continue;
    }
    expect_token(p, TokenKind::CloseParen);
    return;
  }
}

namespace {
// The closing "end." of a unit; a program's is its main block's.
void expect_unit_end(Parser& p, bool unit) {
  Keyword k = expect_keyword(p, TokenKind::End);
  if (unit) record_item(p, k, sema::unit_item(sema::UnitItemKind::End));
  expect_token(p, TokenKind::Dot);
}
}  // namespace

// Picks the ending by the current token: a bare "end", a main block, or, where allowed, the
// sections. sections_not_allowed also keeps the closing "end" from being recorded as a unit's.
void parse_unit_end(Parser& p, bool sections_not_allowed) {
  if (at(p, TokenKind::End)) {
    expect_unit_end(p, !sections_not_allowed);
    return;
  }
  if (at(p, TokenKind::Begin) || at(p, TokenKind::Asm)) {
    // A main block is scoped like an initialization section, for which parse_section_body pushes
    // the same section(false).
    sema::scope::push_scope(p.sema, sema::scope::ScopeKind::section(false));
    if (at(p, TokenKind::Begin)) parse_main_block(p);
    else parse_asm_block(p);
    sema::scope::pop_scope(p.sema);
    // The block's parser has read its own "end", so just the "." is left.
    expect_token(p, TokenKind::Dot);
    return;
  }
  if (!sections_not_allowed && (at(p, TokenKind::Initialization) || at(p, TokenKind::Finalization))) {
    Checkpoint block = open_node(p, NodeKind::InitFinalBlock);
    Checkpoint init = open_node(p, NodeKind::InitializationSection);
    // A unit with "finalization" alone comes here too. expect_keyword then finds no
    // "initialization", which is not recorded, and the finalization section is still read below.
    Keyword k = expect_keyword(p, TokenKind::Initialization);
    parse_section_body(p, false);
    close_node(p, init);
    record_item(p, k, sema::unit_item(sema::UnitItemKind::InitializationSection));
    if (at(p, TokenKind::Finalization)) parse_finalization_section(p);
    expect_unit_end(p, true);
    close_node(p, block);
    return;
  }
  // No known ending was found, so expecting "end" and "." here lets expect_token deal with the
  // unexpected token. "initialization" lands here as well when sections are not allowed.
  expect_unit_end(p, !sections_not_allowed);
}

void parse_finalization_section(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::FinalizationSection);
  Keyword k = expect_keyword(p, TokenKind::Finalization);
  parse_section_body(p, true);
  close_node(p, node);
  record_item(p, k, sema::unit_item(sema::UnitItemKind::FinalizationSection));
}

std::optional<std::string> parse_string_literal_text(Parser& p) {
  if (!at(p, TokenKind::StringLiteral)) {
    // A code-insight cursor in place of the string unwinds the run instead of being reported as a
    // missing constant.
    if (at(p, TokenKind::Kibitz)) kibitz_unwind(p.cursor);
    report_expected(p, sema::ExpectedItem::StringConstant);
    return std::nullopt;
  }
  // Copied before bump replaces p.current.
  std::string text(token_text(p, p.current));
  bump(p);
  return text;
}

}  // namespace parser
