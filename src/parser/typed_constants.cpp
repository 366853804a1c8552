#include "parser/typed_constants.h"

#include "parser/decls.h"

#include "parser/exprs.h"
#include "parser/names.h"

namespace parser {
namespace {

using syntax::NodeKind;

bool is_ident_like(TokenKind k) {
  return k == TokenKind::Ident || k == TokenKind::EscapedIdent || k == TokenKind::Directive;
}

// From the current token: a run of names joined by "." that a ":" follows.
bool dotted_field_name_follows(const Parser& p) {
  lexer::Lexer ahead = p.lexer;
  bool want_name = true;
  if (lexer_reads_current(p)) {
    ahead.set_range(p.current.offset, ahead.position().end);
  } else {
    if (!is_ident_like(p.current.kind)) return false;
    ahead.set_range(p.peeked.offset, ahead.position().end);
    want_name = false;
  }
  while (true) {
    std::optional<lexer::Token> t = lexer::next_raw_token(ahead, lexer::LexMode::Normal);
    if (!t) return false;
    if (static_cast<std::uint8_t>(t->kind) < static_cast<std::uint8_t>(TokenKind::Comma)) continue;
    if (want_name) {
      if (!is_ident_like(t->kind)) return false;
      want_name = false;
    } else if (t->kind == TokenKind::Dot) {
      want_name = true;
    } else {
      return t->kind == TokenKind::Colon;
    }
  }
}

bool record_value_follows(Parser& p) {
  if (at(p, TokenKind::Colon)) return true;
  if (!is_ident_like(p.current.kind)) return false;
  TokenKind next = peek_token(p).kind;
  if (next == TokenKind::Colon) return true;
  return next == TokenKind::Dot && dotted_field_name_follows(p);
}

void parse_record_fields(Parser& p) {
  while (is_ident_like(p.current.kind) || at(p, TokenKind::Colon)) {
    Checkpoint field = open_node(p, NodeKind::RecordConstantField);
    parse_qualified_name(p, sema::CompletionContext::of(sema::CompletionTag::Member));
    expect_token(p, TokenKind::Colon);
    parse_typed_constant_value(p);
    close_node(p, field);
    check_cancelled(p);
    if (ends_without_semicolon(p)) continue;
    if (at(p, TokenKind::Semicolon)) bump(p);
    else expect_token(p, TokenKind::Semicolon);
    if (!is_ident_like(p.current.kind) && !at(p, TokenKind::Colon)) break;
  }
}

}  // namespace

bool parse_typed_constant_value(Parser& p) {
  if (!at(p, TokenKind::OpenParen)) {
    parse_constant_expression(p);
    return true;
  }
  if (!enter_nesting(p)) {
    parse_expression(p, 0);
    return true;
  }
  std::uint32_t start = p.tree ? p.tree->checkpoint() : Checkpoint::kNoTree;
  Checkpoint node = open_node(p, NodeKind::None);
  auto finish = [&](NodeKind kind) {
    if (p.tree) p.tree->set_node_kind(start, kind);
    close_node(p, node);
    leave_nesting(p);
  };
  bump(p);
  if (at(p, TokenKind::CloseParen)) {
    bump(p);
    finish(NodeKind::EmptyConstant);
    return false;
  }
  if (record_value_follows(p)) {
    parse_record_fields(p);
    expect_token(p, TokenKind::CloseParen);
    finish(NodeKind::RecordConstant);
    return false;
  }
  bool plain = parse_typed_constant_value(p);
  if (plain && at(p, TokenKind::CloseParen)) {
    bump(p);
    finish(NodeKind::ParenthesizedExpression);
    // "(P)^", "(A).B", "(1 + 2) * 3": the value goes on as an expression.
    ExprResult value{{}, start};
    extend_postfix_chain(p, value);
    if (current_binary_operator(p) != types::ops::BinaryOp::None) extend_binary_tail(p, value, 0);
    return true;
  }
  while (at(p, TokenKind::Comma)) {
    check_cancelled(p);
    bump(p);
    parse_typed_constant_value(p);
  }
  expect_token(p, TokenKind::CloseParen);
  finish(NodeKind::ArrayConstant);
  return false;
}

}  // namespace parser
