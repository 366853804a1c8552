/*
 * Parses bracketed attribute lists into a queue on the parser, where they wait for the declaration
 * that follows. Control goes from lists to attributes to arguments, and each finished attribute is
 * appended in source order. The position of the first bracket is kept beside the queue and is
 * cleared with it. A nested reader can use the same queue by remembering its size, taking what was
 * added beyond it and putting the old start position back.
 */
#include "parser/attributes.h"

#include <vector>

#include "parser/decls.h"
#include "parser/exprs.h"
#include "parser/names.h"
#include "parser/type_names.h"
#include "sema/lookup.h"
#include "sema/members.h"
#include "sema/type_build.h"

namespace parser {
namespace {

using syntax::NodeKind;

// One argument: a value, or "Name = value" whose name is not kept; read as a
// constant expression and typed.
types::AttrArg read_attribute_argument(Parser& p, std::size_t index) {
  // One token of lookahead decides: a name directly followed by "=" is an argument name, so "A =
  // B" is read as the value B and not as a comparison.
  if (is_ident_like(p.current.kind) && peek_token(p).kind == TokenKind::Equal) {
    parse_ident(p, IdentMode::Plain);
    expect_token(p, TokenKind::Equal);
  }
  if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
    stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::Argument,
                                                     static_cast<std::uint8_t>(index > 255 ? 255 : index)));
  }
  sema::expr::Operand value = parse_constant_expression(p);
  // An argument without a constant value still gets an error value, so the later arguments keep
  // their positions.
  return {value.value.value_or(types::ConstValue::error()), sema::expr::operand_ty_or_builtin(p.sema, value)};
}

std::vector<types::AttrArg> read_attribute_arguments(Parser& p) {
  std::vector<types::AttrArg> args;
  expect_token(p, TokenKind::OpenParen);
  while (true) {
    check_cancelled(p);
    // Tested before each argument, so both "()" and a trailing comma as in "(1,)" are accepted.
    if (at(p, TokenKind::CloseParen)) {
      bump(p);
      break;
    }
    args.push_back(read_attribute_argument(p, args.size()));
    if (at(p, TokenKind::Comma)) {
      bump(p);
      continue;
    }
    expect_token(p, TokenKind::CloseParen);
    break;
  }
  return args;
}

void read_attribute(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::Attribute);
  types::Ty ty = parse_type_name(p, TypeRefKind::of(TypeRefKind::Tag::Attribute));
  std::vector<types::AttrArg> args;
  if (at(p, TokenKind::OpenParen)) args = read_attribute_arguments(p);
  close_node(p, node);
  // A null type is replaced by an error type, so the attribute stays in the queue with its
  // arguments.
  p.pending_attributes.push_back(types::Attribute{ty ? ty : sema::ty::make_error_ty(p.sema, {}), std::move(args)});
}

void read_attribute_list(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::AttributeList);
  bump(p);
  // A target prefix such as "assembly:" goes into the syntax tree; the queued attributes do not
  // record it.
  if (is_ident_like(p.current.kind) && peek_token(p).kind == TokenKind::Colon) {
    Checkpoint target = open_node(p, NodeKind::AttributeTarget);
    parse_ident(p, IdentMode::Plain);
    expect_token(p, TokenKind::Colon);
    close_node(p, target);
  }
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::CloseBracket)) {
      bump(p);
      break;
    }
    if (at(p, TokenKind::Kibitz) && !p.cursor.completion()) kibitz_unwind(p.cursor);
    read_attribute(p);
    if (at(p, TokenKind::Comma)) {
      bump(p);
      continue;
    }
    expect_token(p, TokenKind::CloseBracket);
    break;
  }
  close_node(p, node);
}

}  // namespace

void read_attributes(Parser& p) {
  // Set once for a run of lists: for "[A] [B]" it stays at the bracket before A.
  if (at(p, TokenKind::OpenBracket) && !p.pending_attr_start.value) p.pending_attr_start = p.current.start;
  while (at(p, TokenKind::OpenBracket)) read_attribute_list(p);
}

std::vector<types::Attribute> read_own_attributes(Parser& p) {
  std::size_t before = p.pending_attributes.size();
  const source::SourcePos outer = p.pending_attr_start;
  read_attributes(p);
  // read_attributes may have set the start to one of its own brackets; the outer declaration must
  // get back the value it had, even when that was none.
  p.pending_attr_start = outer;
  auto first = p.pending_attributes.begin() + static_cast<std::ptrdiff_t>(before);
  // With 2 attributes pending and 3 read here, the last 3 are moved out and the erase below
  // shrinks the queue back to 2.
  std::vector<types::Attribute> own(std::make_move_iterator(first), std::make_move_iterator(p.pending_attributes.end()));
  p.pending_attributes.erase(first, p.pending_attributes.end());
  return own;
}

void attach_pending_attributes(Parser& p, std::span<const types::Sym> syms) {
  for (types::Sym sym : syms) {
    if (sym) sym.set_attrs(p.sema.database(), p.pending_attributes);
  }
  drop_pending_attributes(p);
}

}  // namespace parser
