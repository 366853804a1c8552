#include "parser/statements.h"

#include <optional>
#include <string_view>
#include <vector>

#include "parser/attributes.h"
#include "parser/decls.h"
#include "parser/exprs.h"
#include "parser/names.h"
#include "parser/skim.h"
#include "parser/skip.h"
#include "parser/type_exprs.h"
#include "parser/type_names.h"
#include "sema/decl.h"
#include "sema/scope.h"
#include "sema/statements.h"
#include "utils/log.h"

namespace parser {
namespace {

using lexer::DirectiveKind;
using sema::decl::DeclKind;
using sema::expr::Operand;
using syntax::NodeKind;

void push_block(Parser& p) { sema::scope::push_scope(p.sema, sema::scope::ScopeKind::block()); }
void pop_block(Parser& p) { sema::scope::pop_scope(p.sema); }

// The keywords that start a statement.
constexpr bool starts_keyword_statement(TokenKind k) {
  switch (k) {
    case TokenKind::Asm:
    case TokenKind::Begin:
    case TokenKind::Case:
    case TokenKind::Const:
    case TokenKind::For:
    case TokenKind::Goto:
    case TokenKind::If:
    case TokenKind::Inherited:
    case TokenKind::Raise:
    case TokenKind::Repeat:
    case TokenKind::Try:
    case TokenKind::Var:
    case TokenKind::While:
    case TokenKind::With: return true;
    default: return false;
  }
}

// After a statement of a list, at a token that is not its ";": whether the
// list goes on, because the statement was cut there or the line starts the
// next statement there. The missing ";" is reported once (not at the cursor).
// A statement that read nothing ends the list, unless it was cut, so that no
// token holds the loop.
bool goes_on_without_semicolon(Parser& p, const ParserToken& before) {
  if (ends_without_semicolon(p) || at(p, TokenKind::EndOfFile) || ends_open_blocks(p)) return false;
  if (!cut_here(p)) {
    if (p.current == before || !starts_next_statement(p)) return false;
    cut_statement(p);
  }
  if (!at(p, TokenKind::Kibitz)) report_expected(p, sema::expected_token(TokenKind::Semicolon));
  p.cut = {};
  return true;
}

// The "end" of a statement block: missing where every open block ends.
void expect_block_end(Parser& p) {
  if (ends_open_blocks(p)) missed_token(p, TokenKind::End, 0);
  else expect_token(p, TokenKind::End);
}

// A whole expression, finished (small integer types widen to Integer).
Operand parse_finished_expression(Parser& p) {
  return sema::expr::finish_expression(p.sema, parse_expression(p, 0).operand);
}

// A branch or body statement; one that starts with "begin" has a block scope of its own.
void parse_branch(Parser& p) {
  bool block = at(p, TokenKind::Begin);
  if (block) push_block(p);
  parse_statement(p);
  if (block) pop_block(p);
}

// After a case item or an exception handler.
void parse_item_separator(Parser& p) {
  if (at(p, TokenKind::Semicolon)) {
    bump(p);
    return;
  }
  if (ends_without_semicolon(p)) return;
  if (at(p, TokenKind::Kibitz)) kibitz_unwind(p.cursor);
  report_expected(p, sema::expected_token(TokenKind::Semicolon));
}

// The statements read by recursion hold their nodes with within_node, so
// that a stop deep in them unwinds their frames without cleanups.
void parse_simple_statement(Parser& p) {
  within_node(p, NodeKind::None, [&](std::uint32_t node) {
    parse_expression(p, 0);
    NodeKind kind = NodeKind::ExpressionStatement;
    if (at(p, TokenKind::Assign)) {
      bump(p);
      cut_at_statement_line(p, false);
      parse_expression(p, 0);
      kind = NodeKind::AssignmentStatement;
    }
    set_node_kind(p, node, kind);
  });
}

// A label of a goto or a labelled statement; at the cursor its declaration
// is the target.
void read_label(Parser& p) {
  Ident id = parse_ident(p, IdentMode::Label);
  if (!id.kibitz || !id.ok() || !p.cursor.active()) return;
  widen_past_cursor(p);
  Operand label;
  label.sym = sema::lookup::lookup_label(p.sema, id.value_text.view());
  if (sema::expr::record_cursor_target(p.sema, label, p.cursor.kibitz_mode()) &&
      p.cursor.kibitz_mode() != sema::KibitzMode::Hover) {
    kibitz_unwind(p.cursor);
  }
}

void parse_labelled_statement(Parser& p) {
  within_node(p, NodeKind::LabelledStatement, [&](std::uint32_t) {
    read_label(p);
    expect_token(p, TokenKind::Colon);
    parse_statement(p);
  });
}

void parse_if_statement(Parser& p) {
  within_node(p, NodeKind::IfStatement, [&](std::uint32_t) {
    expect_token(p, TokenKind::If);
    parse_expression(p, 0);
    expect_token(p, TokenKind::Then);
    parse_branch(p);
    if (at(p, TokenKind::Else)) {
      within_node(p, NodeKind::ElseClause, [&](std::uint32_t) {
        bump(p);
        parse_branch(p);
      });
    }
  });
}

// The labels of a case item up to its ":", consumed when it is there.
void parse_case_labels(Parser& p) {
  std::uint32_t labels = 0;
  bool colon = false;
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::Colon) && labels > 0) {
      colon = true;
      break;
    }
    parse_expression(p, 0);
    ++labels;
    if (at(p, TokenKind::DotDot)) {
      bump(p);
      parse_expression(p, 0);
    }
    if (at(p, TokenKind::Comma)) {
      bump(p);
      continue;
    }
    if (at(p, TokenKind::Colon)) {
      colon = true;
      break;
    }
    if (at(p, TokenKind::Kibitz)) kibitz_unwind(p.cursor);
    report_expected(p, sema::expected_token(TokenKind::Colon));
    break;
  }
  if (colon) bump(p);
}

void parse_case_item(Parser& p) {
  within_node(p, NodeKind::CaseItem, [&](std::uint32_t) {
    parse_case_labels(p);
    parse_branch(p);
    parse_item_separator(p);
  });
}

// Whether a case label (its ":" at the bracket depth it starts at) comes
// before anything that only a statement holds; the raw look-ahead stops at
// the cursor, where a label is assumed.
bool case_label_follows(const Parser& p) {
  if (!lexer_reads_current(p)) return true;
  lexer::Lexer ahead = p.lexer;
  ahead.set_range(p.current.offset, p.lexer.position().end);
  std::uint32_t depth = 0;
  for (std::uint32_t seen = 0; seen < 256;) {
    std::optional<lexer::Token> t = lexer::next_raw_token(ahead, lexer::LexMode::Normal);
    if (!t) return true;
    if (lexer::is_trivia(t->kind)) continue;
    ++seen;
    switch (t->kind) {
      case TokenKind::OpenParen:
      case TokenKind::OpenBracket: ++depth; break;
      case TokenKind::CloseParen:
      case TokenKind::CloseBracket:
        if (depth == 0) return false;
        --depth;
        break;
      case TokenKind::Colon:
        if (depth == 0) return true;
        break;
      case TokenKind::Assign:
      case TokenKind::Semicolon:
      case TokenKind::Then:
      case TokenKind::Do:
      case TokenKind::Of:
      case TokenKind::Else:
      case TokenKind::End: return false;
      default:
        if (t->kind != TokenKind::Inherited && starts_keyword_statement(t->kind)) return false;
        break;
    }
  }
  return true;
}

// Items up to "else" or "end"; an item that consumes nothing ends them too,
// so that no token can hold the loop. Where the next line starts a
// statement the case ends, unless a label starts there.
void parse_case_items(Parser& p) {
  while (!ends_open_blocks(p)) {
    if (!cut_here(p) && starts_next_statement(p) && !case_label_follows(p)) return;
    ParserToken before = p.current;
    parse_case_item(p);
    check_cancelled(p);
    if (cut_here(p)) {
      if (!case_label_follows(p)) return;
      p.cut = {};
    }
    if (p.current == before || at(p, TokenKind::EndOfFile) || ends_without_semicolon(p)) return;
  }
}

void parse_case_statement(Parser& p) {
  within_node(p, NodeKind::CaseStatement, [&](std::uint32_t) {
    expect_token(p, TokenKind::Case);
    parse_expression(p, 0);
    expect_token(p, TokenKind::Of);
    parse_case_items(p);
    if (at(p, TokenKind::Else)) {
      within_node(p, NodeKind::CaseElse, [&](std::uint32_t) {
        bump(p);
        push_block(p);
        parse_statement_list(p, TokenKind::Semicolon, TokenKind::EndOfFile);
        pop_block(p);
      });
    }
    expect_block_end(p);
  });
}

void parse_while_statement(Parser& p) {
  within_node(p, NodeKind::WhileStatement, [&](std::uint32_t) {
    expect_token(p, TokenKind::While);
    parse_expression(p, 0);
    expect_token(p, TokenKind::Do);
    parse_branch(p);
  });
}

void parse_repeat_statement(Parser& p) {
  within_node(p, NodeKind::RepeatStatement, [&](std::uint32_t) {
    expect_token(p, TokenKind::Repeat);
    push_block(p);
    parse_statement_list(p, TokenKind::Semicolon, TokenKind::EndOfFile);
    pop_block(p);
    expect_token(p, TokenKind::Until);
    parse_expression(p, 0);
  });
}

// A name declared by a statement, with where its declaration starts.
struct InlineName {
  Ident name;
  source::SourcePos start;
  sema::decl::DeclInfo info;
};

// The keyword, the attribute lists and what documents the declaration.
InlineName begin_inline_declaration(Parser& p, TokenKind keyword) {
  InlineName out;
  out.info = take_decl_info(p);
  out.start = out.info.doc_start.value ? out.info.doc_start : p.current.start;
  expect_token(p, keyword);
  read_attributes(p);
  return out;
}

types::Ty parse_optional_type(Parser& p) {
  if (!at(p, TokenKind::Colon)) return {};
  return parse_type_annotation(p, KibitzTypeSite::of(KibitzTypeSite::Tag::Type));
}

// The loop variable of a for statement: a new one after "var", else a name
// in the declaration scope. Returns the new variable when its type is still
// to be inferred.
types::Sym parse_loop_variable(Parser& p, bool& at_cursor) {
  if (!at(p, TokenKind::Var)) {
    Ident id = parse_ident(p, IdentMode::Plain);
    if (id.kibitz && id.ok()) widen_past_cursor(p);
    at_cursor = id.kibitz;
    if (id.ok()) sema::lookup::lookup_loop_variable(p.sema, id.value_text.view(), id.kibitz);
    return {};
  }
  Checkpoint node = open_node(p, NodeKind::ForVarDeclaration);
  InlineName decl = begin_inline_declaration(p, TokenKind::Var);
  decl.name = parse_ident(p, IdentMode::Plain);
  if (decl.name.kibitz && decl.name.ok()) widen_past_cursor(p);
  at_cursor = decl.name.kibitz;
  types::Sym sym;
  if (decl.name.ok()) sym = sema::decl::declare(p.sema, decl.info, decl_name(decl.name), DeclKind::Var);
  attach_attributes(p, {&sym, 1});
  types::Ty ty = parse_optional_type(p);
  if (ty) sema::decl::set_ty(p.sema, sym, ty);
  if (sym) finish_decl_node(p, node, sym, decl.start, {}, decl.name.start, decl.name.length);
  else close_node(p, node);
  return ty ? types::Sym{} : sym;
}

void parse_for_statement(Parser& p) {
  within_node(p, NodeKind::None, [&](std::uint32_t node) {
    push_block(p);
    expect_token(p, TokenKind::For);
    bool at_cursor = false;
    types::Sym inferred = parse_loop_variable(p, at_cursor);
    NodeKind kind = NodeKind::ForToStatement;
    if (at(p, TokenKind::In)) {
      bump(p);
      Operand collection = parse_expression(p, 0).operand;
      if (inferred) {
        if (types::Ty element = sema::expr::for_in_element_type(p.sema, collection)) {
          sema::decl::set_ty(p.sema, inferred, element);
        }
      }
      kind = NodeKind::ForInStatement;
    } else {
      expect_token(p, TokenKind::Assign);
      Operand start = parse_finished_expression(p);
      if (inferred && start.ty) sema::decl::set_ty(p.sema, inferred, start.ty);
      if (at_cursor && p.cursor.active() && p.cursor.kibitz_mode() != sema::KibitzMode::Hover) {
        kibitz_unwind(p.cursor);
      }
      // The direction is not kept, and a missing one is not reported.
      if (at(p, TokenKind::To) || at(p, TokenKind::DownTo)) bump(p);
      parse_expression(p, 0);
    }
    expect_token(p, TokenKind::Do);
    parse_statement(p);
    set_node_kind(p, node, kind);
  });
  pop_block(p);
}

void parse_with_statement(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::WithStatement);
  expect_token(p, TokenKind::With);
  std::uint32_t items = 0;
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::Do) && items > 0) break;
    Operand subject = parse_expression(p, 0).operand;
    sema::scope::push_scope(p.sema, sema::scope::ScopeKind::with(sema::expr::operand_ty_or_builtin(p.sema, subject)));
    ++items;
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
  }
  expect_token(p, TokenKind::Do);
  parse_statement(p);
  for (std::uint32_t i = 0; i < items; ++i) sema::scope::pop_scope(p.sema);
  close_node(p, node);
}

// "on [E:] T do statement"; false (nothing consumed) at anything but "on".
bool parse_exception_handler(Parser& p) {
  if (!at_directive(p, DirectiveKind::On)) return false;
  bump(p);
  Ident variable;
  if (is_ident_like(p.current.kind) && peek_past_cursor(p) == TokenKind::Colon) {
    variable = parse_ident(p, IdentMode::Plain);
    if (variable.kibitz) widen_past_cursor(p);
    bump(p);
  }
  types::Ty ty = parse_type_name(p, TypeRefKind::of(TypeRefKind::Tag::Exception));
  push_block(p);
  if (variable.ok()) {
    types::Sym sym = sema::decl::declare(p.sema, {}, decl_name(variable), DeclKind::Var);
    sema::decl::set_ty(p.sema, sym, ty);
    source::SourcePos name_end{variable.start.value + variable.length};
    sema::decl::record_location(p.sema, sym, variable.start, name_end, variable.start, variable.length);
  }
  expect_token(p, TokenKind::Do);
  parse_statement(p);
  parse_item_separator(p);
  pop_block(p);
  return true;
}

void parse_except_section(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::ExceptSection);
  bump(p);
  if (at_directive(p, DirectiveKind::On) || at(p, TokenKind::Else)) {
    while (parse_exception_handler(p)) check_cancelled(p);
    if (at(p, TokenKind::Else)) {
      Checkpoint clause = open_node(p, NodeKind::ExceptElse);
      bump(p);
      push_block(p);
      parse_statement_list(p, TokenKind::Semicolon, TokenKind::EndOfFile);
      pop_block(p);
      close_node(p, clause);
    }
  } else if (!at(p, TokenKind::End)) {
    push_block(p);
    parse_statement_list(p, TokenKind::Semicolon, TokenKind::EndOfFile);
    pop_block(p);
  }
  close_node(p, node);
}

void parse_try_statement(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::None);
  expect_token(p, TokenKind::Try);
  push_block(p);
  parse_statement_list(p, TokenKind::Semicolon, TokenKind::EndOfFile);
  pop_block(p);
  NodeKind kind = NodeKind::TryExceptStatement;
  if (at(p, TokenKind::Except)) {
    parse_except_section(p);
  } else {
    Checkpoint section = open_node(p, NodeKind::FinallySection);
    expect_token(p, TokenKind::Finally);
    push_block(p);
    parse_statement_list(p, TokenKind::Semicolon, TokenKind::EndOfFile);
    pop_block(p);
    close_node(p, section);
    kind = NodeKind::TryFinallyStatement;
  }
  expect_block_end(p);
  set_node_kind(p, node, kind);
  close_node(p, node);
}

void parse_raise_statement(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::None);
  expect_token(p, TokenKind::Raise);
  NodeKind kind = NodeKind::ReraiseStatement;
  if (is_ident_like(p.current.kind)) {
    parse_expression(p, 0);
    if (at_directive(p, DirectiveKind::At)) {
      Checkpoint at_part = open_node(p, NodeKind::RaiseAt);
      bump(p);
      parse_expression(p, 0);
      close_node(p, at_part);
    }
    kind = NodeKind::RaiseStatement;
  }
  set_node_kind(p, node, kind);
  close_node(p, node);
}

void parse_goto_statement(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::GotoStatement);
  expect_token(p, TokenKind::Goto);
  completion_stop_at(p, sema::CompletionContext::of(sema::CompletionTag::Label));
  read_label(p);
  close_node(p, node);
}

// "var A, B: T := value": every name declared at once, typed by the
// written type or else by the value.
void parse_var_statement(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::VarStatement);
  InlineName decl = begin_inline_declaration(p, TokenKind::Var);
  std::vector<Ident> names = parse_name_list(p);
  std::vector<types::Sym> syms;
  syms.reserve(names.size());
  for (const Ident& id : names) {
    syms.push_back(id.ok() ? sema::decl::declare(p.sema, decl.info, decl_name(id), DeclKind::Var) : types::Sym{});
    decl.info = {};
  }
  attach_attributes(p, syms);
  types::Ty ty = parse_optional_type(p);
  if (at(p, TokenKind::Assign)) {
    bump(p);
    Operand value = parse_finished_expression(p);
    if (!ty) ty = sema::expr::operand_ty_or_builtin(p.sema, value);
  }
  if (ty) {
    for (types::Sym sym : syms) sema::decl::set_ty(p.sema, sym, ty);
  }
  if (syms.size() == 1 && syms[0]) {
    if (ty && p.sema.code_insight.sym == syms[0]) p.sema.code_insight.expr_ty = ty;
    finish_decl_node(p, node, syms[0], decl.start, {}, names[0].start, names[0].length);
    return;
  }
  for (std::size_t i = 0; i < syms.size(); ++i) {
    if (!syms[i]) continue;
    source::SourcePos name_end{names[i].start.value + names[i].length};
    sema::decl::record_location(p.sema, syms[i], names[i].start, name_end, names[i].start, names[i].length);
  }
  close_node(p, node);
}

// "const C: T = value": a variable-kind name typed by the written type or
// else by the value, which is not kept.
void parse_const_statement(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::ConstStatement);
  InlineName decl = begin_inline_declaration(p, TokenKind::Const);
  decl.name = parse_ident(p, IdentMode::Plain);
  if (decl.name.kibitz && decl.name.ok()) widen_past_cursor(p);
  types::Ty ty;
  {
    TypeBeforeValue before_value(p);
    ty = parse_optional_type(p);
  }
  expect_token(p, TokenKind::Equal);
  Operand value = parse_finished_expression(p);
  types::Sym sym;
  if (decl.name.ok()) sym = sema::decl::declare(p.sema, decl.info, decl_name(decl.name), DeclKind::Var);
  attach_attributes(p, {&sym, 1});
  if (!ty) ty = sema::expr::operand_ty_or_builtin(p.sema, value);
  if (ty) sema::decl::set_ty(p.sema, sym, ty);
  if (sym) finish_decl_node(p, node, sym, decl.start, {}, decl.name.start, decl.name.length);
  else close_node(p, node);
}

bool stops_statement(const Parser& p) { return at(p, TokenKind::Semicolon); }

// Past the nesting bound a statement is passed over without recursion.
void skip_statement(Parser& p) {
  if (at(p, TokenKind::Begin) || at(p, TokenKind::Asm)) skip_block(p);
  else skip_until(p, stops_statement, false);
}

void dispatch_statement(Parser& p) {
  switch (p.current.kind) {
    case TokenKind::Ident:
    case TokenKind::EscapedIdent:
    case TokenKind::Directive:
    case TokenKind::IntegerLiteral:
      if (peek_past_cursor(p) == TokenKind::Colon) parse_labelled_statement(p);
      else parse_simple_statement(p);
      return;
    case TokenKind::Kibitz:
      completion_stop_at(p, sema::CompletionContext::of(sema::CompletionTag::Statement));
      parse_simple_statement(p);
      return;
    case TokenKind::Begin: parse_compound_statement(p); return;
    case TokenKind::Asm: parse_asm_block(p); return;
    case TokenKind::If: parse_if_statement(p); return;
    case TokenKind::Case: parse_case_statement(p); return;
    case TokenKind::While: parse_while_statement(p); return;
    case TokenKind::Repeat: parse_repeat_statement(p); return;
    case TokenKind::For: parse_for_statement(p); return;
    case TokenKind::With: parse_with_statement(p); return;
    case TokenKind::Try: parse_try_statement(p); return;
    case TokenKind::Raise: parse_raise_statement(p); return;
    case TokenKind::Goto: parse_goto_statement(p); return;
    case TokenKind::Var: parse_var_statement(p); return;
    case TokenKind::Const: parse_const_statement(p); return;
    default: parse_simple_statement(p); return;
  }
}

}  // namespace

void parse_statement(Parser& p) {
  switch (p.current.kind) {
    case TokenKind::Semicolon:
    case TokenKind::Else:
    case TokenKind::End:
    case TokenKind::Except:
    case TokenKind::Finalization:
    case TokenKind::Finally:
    case TokenKind::Until:
    case TokenKind::EndOfFile: return;
    default:
      if (may_start_heading(p) && ends_open_blocks(p)) return;
      break;
  }
  // What a cut statement still lacked is missing here.
  if (cut_here(p)) return;
  if (!enter_nesting(p)) {
    skip_statement(p);
    return;
  }
  const source::SourcePos outer_start = p.statement_start;
  const std::uint32_t outer_offset = p.statement_offset;
  p.statement_start = p.current.start;
  p.statement_offset = p.current.offset;
  dispatch_statement(p);
  p.statement_start = outer_start;
  p.statement_offset = outer_offset;
  leave_nesting(p);
}

namespace {

enum class BlockRole : std::uint8_t { Nested, RoutineBody, MainBlock };

// A routine's body is counted as soon as it is known whether it is skimmed,
// before a read of it can stop at the cursor. Where every open block ends,
// the block's "end" is missing, but for the "end." of a main block; a block
// that reported an error since its "begin" (a "try" that took its "end"
// without a handler) reports nothing more there.
bool read_compound_statement(Parser& p, BlockRole role) {
  bool skimmed = false;
  const source::SourcePos opened = p.current.start;
  within_node(p, NodeKind::CompoundStatement, [&](std::uint32_t) {
    skimmed = at(p, TokenKind::Begin) && skims_bodies(p) && skim_block(p);
    if (role == BlockRole::RoutineBody) ++(skimmed ? p.bodies_skimmed : p.bodies_read);
    if (skimmed) return;
    expect_token(p, TokenKind::Begin);
    push_block(p);
    const bool outer = p.in_statements;
    p.in_statements = true;
    while (true) {
      check_cancelled(p);
      if (at(p, TokenKind::End)) break;
      ParserToken before = p.current;
      parse_statement(p);
      if (at(p, TokenKind::Semicolon)) {
        bump(p);
      } else if (!goes_on_without_semicolon(p, before)) {
        break;
      }
    }
    const bool ended = !(role == BlockRole::MainBlock && at(p, TokenKind::End)) && ends_open_blocks(p);
    p.in_statements = outer;
    pop_block(p);
    if (!ended) expect_token(p, TokenKind::End);
    else if (p.last_report.value < opened.value || at(p, TokenKind::Kibitz)) missed_token(p, TokenKind::End, 0);
    else p.last_report = p.current.start;
  });
  return skimmed;
}

// Whether a "." follows `current` after blanks only.
bool dot_follows(const Parser& p) {
  const std::string_view text = p.lexer.text();
  std::size_t at = std::size_t(p.current.offset) + p.current.length;
  while (at < text.size() && static_cast<unsigned char>(text[at]) <= 0x20) ++at;
  return at < text.size() && text[at] == '.' && (at + 1 == text.size() || text[at + 1] != '.');
}

// "procedure", "function", "constructor", "destructor" or "operator".
bool routine_word(lexer::Token t) {
  switch (t.kind) {
    case TokenKind::Procedure:
    case TokenKind::Function:
    case TokenKind::Constructor:
    case TokenKind::Destructor: return true;
    default: return lexer::token_is_directive(t.kind, t.payload, DirectiveKind::Operator);
  }
}

}  // namespace

bool parse_compound_statement(Parser& p) { return read_compound_statement(p, BlockRole::Nested); }

void parse_main_block(Parser& p) { read_compound_statement(p, BlockRole::MainBlock); }

bool heading_line_at(const lexer::Lexer& lexer, std::uint32_t offset) {
  // Read past the cursor too: the answer is the text's, wherever the cursor is.
  lexer::Lexer ahead = lexer;
  ahead.set_range(offset, lexer.text_len());
  auto next = [&ahead] {
    while (std::optional<lexer::Token> t = lexer::next_raw_token(ahead, lexer::LexMode::Normal)) {
      if (!lexer::is_trivia(t->kind)) return *t;
    }
    return lexer::Token{TokenKind::EndOfFile, 0};
  };
  lexer::Token t = next();
  switch (t.kind) {
    case TokenKind::Initialization:
    case TokenKind::Finalization:
    case TokenKind::Implementation: return true;
    // A section of declarations, which no statement list holds.
    case TokenKind::Type:
    case TokenKind::ResourceString:
    case TokenKind::ThreadVar: return is_ident_like(next().kind);
    case TokenKind::End: return next().kind == TokenKind::Dot;
    case TokenKind::Class: t = next(); break;
    default: break;
  }
  return routine_word(t) && is_ident_like(next().kind);
}

bool may_start_heading(const Parser& p) {
  switch (p.current.kind) {
    case TokenKind::Class:
    case TokenKind::Constructor:
    case TokenKind::Destructor:
    case TokenKind::Finalization:
    case TokenKind::Function:
    case TokenKind::Implementation:
    case TokenKind::Initialization:
    case TokenKind::Procedure:
    case TokenKind::ResourceString:
    case TokenKind::ThreadVar:
    case TokenKind::Type: return true;
    case TokenKind::Directive: return at_directive(p, DirectiveKind::Operator);
    default: return false;
  }
}

bool ends_open_blocks(Parser& p) {
  if (!p.in_statements) return false;
  if (p.blocks_end.value == p.current.start.value && p.blocks_end.value != 0) return true;
  if (p.lex_mode != lexer::LexMode::Normal || !lexer_reads_current(p)) return false;
  if (at(p, TokenKind::End) ? !dot_follows(p) : !may_start_heading(p)) return false;
  if (!begins_line(p) || !heading_line_at(p.lexer, p.current.offset)) return false;
  p.blocks_end = p.current.start;
  p.cut = p.current.start;
  CORVANE_LOG(Debug, "tessit_parser::statements", "open blocks end at offset {}", p.current.offset);
  return true;
}

void parse_asm_block(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::AsmStatement);
  // The token after "asm" is the first one read in assembler mode.
  p.lex_mode = lexer::LexMode::Assembler;
  expect_token(p, TokenKind::Asm);
  while (!at(p, TokenKind::End) && !at(p, TokenKind::EndOfFile)) {
    if (at(p, TokenKind::Semicolon)) check_cancelled(p);
    bump(p);
  }
  p.lex_mode = lexer::LexMode::Normal;
  expect_token(p, TokenKind::End);
  close_node(p, node);
}

void parse_statement_list(Parser& p, TokenKind separator, TokenKind terminator) {
  const bool outer = p.in_statements;
  p.in_statements = true;
  while (true) {
    check_cancelled(p);
    if (at(p, terminator)) break;
    ParserToken before = p.current;
    parse_statement(p);
    if (at(p, separator)) {
      bump(p);
    } else if (separator != TokenKind::Semicolon || !goes_on_without_semicolon(p, before)) {
      break;
    }
  }
  p.in_statements = outer;
}

bool starts_statement(Parser& p, bool labels) {
  const TokenKind k = p.current.kind;
  switch (k) {
    case TokenKind::End:
    case TokenKind::Until:
    case TokenKind::Except:
    case TokenKind::Finally:
    case TokenKind::Else:
    case TokenKind::Kibitz: return true;
    default: break;
  }
  if (starts_keyword_statement(k)) return true;
  if (!is_ident_like(k)) return false;
  const ParserToken& next = peek_token(p);
  // The name the cursor follows is being typed: what comes behind is not its.
  if (next.kind == TokenKind::Kibitz && p.cursor.completion() &&
      next.start.value == p.current.start.value + p.current.length) {
    return true;
  }
  switch (peek_past_cursor(p)) {
    case TokenKind::Assign:
    case TokenKind::Dot:
    case TokenKind::OpenParen:
    case TokenKind::OpenBracket:
    case TokenKind::Caret:
    case TokenKind::Semicolon:
    case TokenKind::End:
    case TokenKind::Until:
    case TokenKind::Except:
    case TokenKind::Finally: return true;
    case TokenKind::Colon: return labels;
    default: return false;
  }
}

bool begins_line(const Parser& p) {
  if (!lexer_reads_current(p)) return false;
  // Only blanks, back to the line's start: a comment before the token on
  // its line is taken for code, which keeps the statement whole.
  std::string_view text = p.lexer.text();
  std::uint32_t at = p.current.offset;
  while (at > 0 && static_cast<unsigned char>(text[at - 1]) <= 0x20 && text[at - 1] != '\n') --at;
  return at == 0 || text[at - 1] == '\n';
}

bool starts_next_statement(Parser& p) {
  return p.in_statements && p.lex_mode == lexer::LexMode::Normal && begins_line(p) && starts_statement(p, false);
}

namespace {

// From a name that begins its line inside a statement: whether the tokens of
// that line make a statement of their own rather than the rest of an
// operand. They do with a ":=" (inside a call's brackets not that of a named
// argument "Name :="), and inside brackets with a ";", each before the
// brackets open at the line's start close; a "begin" or "case" of an
// anonymous method nests like a bracket. From an "if" (`if_word`) the tokens
// are read on over lines: an if-expression holds no ":=", no statement
// keyword, and no ";" before its "else".
bool line_reads_as_statement(const Parser& p, bool in_bracket, bool if_word) {
  const std::string_view text = p.lexer.text();
  std::size_t line_end = if_word ? text.size() : text.find('\n', p.current.offset);
  if (line_end == std::string_view::npos) line_end = text.size();
  bool else_seen = false;
  std::uint32_t seen = 0;
  lexer::Lexer ahead = p.lexer;
  ahead.set_range(p.current.offset, p.lexer.text_len());
  std::uint32_t depth = 0;
  std::uint32_t in_item = 0;  // tokens since the line's or the last ","'s at depth 0
  while (ahead.position().cursor < line_end && seen < 512) {
    std::optional<lexer::Token> t = lexer::next_raw_token(ahead, lexer::LexMode::Normal);
    if (!t) return false;
    if (lexer::is_trivia(t->kind)) continue;
    ++seen;
    // A branch that is a statement: no if-expression has it.
    if (if_word && depth == 0 && t->kind != TokenKind::If && t->kind != TokenKind::Inherited &&
        starts_keyword_statement(t->kind) && seen > 1) {
      return true;
    }
    switch (t->kind) {
      case TokenKind::OpenParen:
      case TokenKind::OpenBracket:
      case TokenKind::Begin:
      case TokenKind::Case:
      case TokenKind::Try:
      case TokenKind::Record: ++depth; break;
      case TokenKind::CloseParen:
      case TokenKind::CloseBracket:
      case TokenKind::End:
        if (depth == 0) return false;
        --depth;
        break;
      case TokenKind::Semicolon:
        if (depth == 0) return in_bracket || (if_word && !else_seen);
        break;
      case TokenKind::Else:
        if (depth == 0) else_seen = true;
        break;
      case TokenKind::Assign:
        if (depth == 0 && !(in_bracket && in_item == 1)) return true;
        break;
      case TokenKind::Comma:
        if (depth == 0) {
          in_item = 0;
          continue;
        }
        break;
      default: break;
    }
    if (depth == 0) ++in_item;
  }
  return false;
}

}  // namespace

void cut_at_statement_line(Parser& p, bool in_bracket) {
  const bool if_word = at(p, TokenKind::If);
  if (!p.in_statements || p.lex_mode != lexer::LexMode::Normal || !(if_word || is_ident_like(p.current.kind)) ||
      cut_here(p) || !lexer_reads_current(p)) {
    return;
  }
  if (!begins_line(p) || !starts_statement(p, false) || !line_reads_as_statement(p, in_bracket, if_word)) return;
  cut_statement(p);
}

void cut_statement(Parser& p) {
  p.cut = p.current.start;
  CORVANE_LOG(Debug, "tessit_parser::statements", "statement cut at offset {}", p.current.offset);
}

void parse_body_block(Parser& p) {
  if (!at(p, TokenKind::Asm)) {
    read_compound_statement(p, BlockRole::RoutineBody);
    return;
  }
  // Assembler text is never analysed: a skim and a read pass over it alike.
  ++(skims_bodies(p) ? p.bodies_skimmed : p.bodies_read);
  parse_asm_block(p);
}

}  // namespace parser
