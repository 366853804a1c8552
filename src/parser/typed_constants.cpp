/*
 * Reads the value of a typed constant: a plain expression, or a parenthesised record, array, empty
 * or grouped value. parse_typed_constant_value decides by what follows "(" and calls itself for
 * elements, while record fields lead back to it through parse_record_fields. The type passed down
 * does not check the value; it serves code-insight runs, which need to know the field or element
 * meant. The result says whether the value was a plain expression, which tells the level above a
 * grouped value from an array of one element.
 */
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
// A cut at the cursor is looked past.
bool dotted_field_name_follows(const Parser& p) {
  lexer::Lexer ahead = p.lexer;
  const std::uint32_t end = lookahead_end(p);
  bool want_name = true;
  // If the lexer still stands at the current token, the scan starts there and wants a name.
  // Otherwise the current token is the first name and the scan starts behind it, at the peeked
  // one.
  if (lexer_reads_current(p)) {
    ahead.set_range(p.current.offset, end);
  } else {
    if (!is_ident_like(p.current.kind)) return false;
    ahead.set_range(p.peeked.offset, end);
    want_name = false;
  }
  while (true) {
    std::optional<lexer::Token> t = lexer::next_raw_token(ahead, lexer::LexMode::Normal);
    if (!t) return false;
    if (static_cast<std::uint8_t>(t->kind) < static_cast<std::uint8_t>(TokenKind::Comma)) continue;
    // Names and dots must alternate. "Inner.X: 1" reaches ":" after a name and gives true;
    // "Inner.X + 1" ends at "+" and gives false.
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

// A ":" without a name still counts as a record, so "(: 1)" is read as a field whose name is
// missing. One peek settles "X:", and only a dot calls for the longer scan.
bool record_value_follows(Parser& p) {
  if (at(p, TokenKind::Colon)) return true;
  // The cursor before a field's name: the name lies behind the cut.
  if (at(p, TokenKind::Kibitz)) return dotted_field_name_follows(p);
  if (!is_ident_like(p.current.kind)) return false;
  TokenKind next = peek_past_cursor(p);
  if (next == TokenKind::Colon) return true;
  return next == TokenKind::Dot && dotted_field_name_follows(p);
}

// A field's name, dotted for a field of a nested record («Inner.X: 1»). In
// a code-insight run each part names a field of the type before it, and the
// result is the last field's type.
types::Ty parse_field_name(Parser& p, types::Ty record) {
  const sema::CompletionContext context = sema::CompletionContext::of(sema::CompletionTag::Member);
  Checkpoint node = open_node(p, NodeKind::QualifiedName);
  std::string prefix;
  types::Ty type = record;
  while (true) {
    // With the cursor after "Inner.", the container is the type of Inner and the prefix is
    // "Inner.".
    if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
      p.sema.code_insight.container = type;
      if (!prefix.empty()) p.sema.code_insight.qualified_ident_prefix = runestr::RuneStr(prefix);
      stop_with_context(p, context);
    }
    Ident id = parse_ident(p, IdentMode::Plain);
    if (id.kibitz && id.ok()) {
      p.sema.code_insight.completion_kind = context;
      widen_past_cursor(p);
    }
    // Outside a code-insight run names are not looked up and `type` stays the record's. Within
    // one, a name that is no field leaves a null type for the parts and the value after it.
    if (p.cursor.active()) {
      sema::expr::NameStep step;
      step.ident = id.value_text.view();
      step.at_cursor = id.kibitz;
      step.full_search = true;
      std::optional<sema::expr::Operand> field =
          id.ok() ? sema::expr::constant_field(p.sema, type, step) : std::nullopt;
      type = field ? field->ty : types::Ty{};
      if (id.kibitz && id.ok() && field) stop_at_cursor_target(p, *field);
    }
    if (!at(p, TokenKind::Dot)) break;
    bump(p);
    prefix += id.value_text.view();
    prefix += '.';
  }
  close_node(p, node);
  return type;
}

void parse_record_fields(Parser& p, types::Ty record) {
  while (is_ident_like(p.current.kind) || at(p, TokenKind::Colon) || at(p, TokenKind::Kibitz)) {
    Checkpoint field = open_node(p, NodeKind::RecordConstantField);
    types::Ty type = parse_field_name(p, record);
    expect_token(p, TokenKind::Colon);
    parse_typed_constant_value(p, type);
    close_node(p, field);
    check_cancelled(p);
    // The loop's condition then decides whether another field starts here.
    if (ends_without_semicolon(p)) continue;
    if (at(p, TokenKind::Semicolon)) bump(p);
    else expect_token(p, TokenKind::Semicolon);
    // The cursor after a separator stands where the next field's name goes.
    if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
      p.sema.code_insight.container = record;
      stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::Member));
    }
    if (!is_ident_like(p.current.kind) && !at(p, TokenKind::Colon)) break;
  }
}

}  // namespace

bool parse_typed_constant_value(Parser& p, types::Ty type) {
  if (!at(p, TokenKind::OpenParen)) {
    parse_constant_expression(p);
    return true;
  }
  // At the nesting limit the parenthesis is read by the expression parser and the value counts as
  // plain.
  if (!enter_nesting(p)) {
    parse_expression(p, 0);
    return true;
  }
  std::uint32_t start = p.tree ? p.tree->checkpoint() : Checkpoint::kNoTree;
  Checkpoint node = open_node(p, NodeKind::None);
  // Each path below calls this exactly once, since it closes the node and gives back the nesting
  // taken above.
  auto finish = [&](NodeKind kind) {
    if (p.tree) p.tree->set_node_kind(start, kind);
    close_node(p, node);
    leave_nesting(p);
  };
  bump(p);
  // An empty pair is not plain, so "(())" becomes an array with one empty element.
  if (at(p, TokenKind::CloseParen)) {
    bump(p);
    finish(NodeKind::EmptyConstant);
    return false;
  }
  if (record_value_follows(p)) {
    parse_record_fields(p, type);
    expect_token(p, TokenKind::CloseParen);
    finish(NodeKind::RecordConstant);
    return false;
  }
  // The element type is worked out only when a cursor is active, as nothing else uses it.
  types::Ty element = p.cursor.active() ? sema::expr::constant_element_type(p.sema, type) : types::Ty{};
  // "(5)" is plain and closed at once, so it is a grouped expression. "(5, 6)" meets a comma, and
  // in "((1, 2))" the inner value is not plain, so both are arrays.
  bool plain = parse_typed_constant_value(p, element);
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
    // The result is not needed, because the comma has already made this an array.
    parse_typed_constant_value(p, element);
  }
  expect_token(p, TokenKind::CloseParen);
  finish(NodeKind::ArrayConstant);
  return false;
}

}  // namespace parser
