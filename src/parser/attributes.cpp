#include "parser/attributes.h"

#include <string>

#include "parser/decls.h"
#include "parser/names.h"
#include "parser/skip.h"
#include "sema/lookup.h"
#include "sema/members.h"

namespace parser {
namespace {

using syntax::NodeKind;

bool stops_argument(const Parser& p) { return at(p, TokenKind::Comma) || at(p, TokenKind::CloseParen); }

// "(" arguments ")": each value passed over until constant expressions are read.
void skip_attribute_arguments(Parser& p) {
  bump(p);
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::CloseParen)) {
      bump(p);
      return;
    }
    skip_until(p, stops_argument, false);
    if (at(p, TokenKind::Comma)) {
      bump(p);
      continue;
    }
    expect_token(p, TokenKind::CloseParen);
    return;
  }
}

void read_attribute(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::Attribute);
  TypeName name = read_type_name(p, true);
  if (at(p, TokenKind::OpenParen)) skip_attribute_arguments(p);
  close_node(p, node);
  p.pending_attributes.push_back(types::Attribute{name.ty, {}});
}

void read_attribute_list(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::AttributeList);
  bump(p);
  if (is_name_token(p.current.kind) && peek_token(p).kind == TokenKind::Colon) {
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

std::uint8_t skip_angle_list(Parser& p) {
  std::uint32_t depth = 0;
  std::uint32_t count = 1;
  do {
    check_cancelled(p);
    TokenKind k = p.current.kind;
    if (k == TokenKind::LessThan) ++depth;
    else if (k == TokenKind::GreaterThan) --depth;
    else if ((k == TokenKind::Comma || k == TokenKind::Semicolon) && depth == 1) ++count;
    bump(p);
  } while (depth > 0 && !at(p, TokenKind::EndOfFile) && !at(p, TokenKind::Kibitz) && !at(p, TokenKind::End));
  return static_cast<std::uint8_t>(count > 255 ? 255 : count);
}

TypeName read_type_name(Parser& p, bool attribute) {
  TypeName out{{}, p.current.start, p.current.start};
  QualifiedIdent name = parse_qualified_name(p, sema::CompletionContext{});
  out.end = name.range.end;
  std::string text(name.value_text.view());
  std::uint8_t arity = at(p, TokenKind::LessThan) ? skip_angle_list(p) : 0;
  // "TNodes<T>.PNode": a member type of a generic instance, kept by its name.
  while (arity > 0 && at(p, TokenKind::Dot)) {
    bump(p);
    Ident part = parse_ident(p, IdentMode::Plain);
    text += '.';
    text += part.value_text.view();
    arity = at(p, TokenKind::LessThan) ? skip_angle_list(p) : 0;
    out.end = p.current.start;
  }
  if (text.empty()) {
    out.ty = sema::ty::make_error_ty(p.sema, {});
    return out;
  }
  out.ty = sema::lookup::resolve_type_ref(p.sema, {}, text, arity, attribute);
  return out;
}

void read_attributes(Parser& p) {
  while (at(p, TokenKind::OpenBracket)) read_attribute_list(p);
}

void attach_attributes(Parser& p, std::span<const types::Sym> syms) {
  if (p.pending_attributes.empty()) return;
  for (types::Sym sym : syms) {
    if (sym) sym.set_attrs(p.sema.database(), p.pending_attributes);
  }
  p.pending_attributes.clear();
}

}  // namespace parser
