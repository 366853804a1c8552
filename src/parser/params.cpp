#include "parser/params.h"

#include <string>

#include "parser/decls.h"
#include "parser/names.h"
#include "parser/skip.h"
#include "sema/literals.h"
#include "sema/lookup.h"

namespace parser {
namespace {

using sema::decl::ParamEntry;
using syntax::NodeKind;

bool ends_parameter_part(const Parser& p) {
  return at(p, TokenKind::Semicolon) || at(p, TokenKind::CloseParen) || at(p, TokenKind::CloseBracket) ||
         at(p, TokenKind::Equal);
}

std::optional<sema::literals::LiteralKind> literal_kind(TokenKind k) {
  switch (k) {
    case TokenKind::IntegerLiteral: return sema::literals::LiteralKind::Integer;
    case TokenKind::FloatLiteral: return sema::literals::LiteralKind::Float;
    case TokenKind::StringLiteral: return sema::literals::LiteralKind::String;
    default: return std::nullopt;
  }
}

// "= value": a single literal keeps its value; any other expression is
// passed over as a constant whose value is not known yet (Error).
types::ConstValue parse_default_value(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::Initializer);
  bump(p);
  types::ConstValue value = types::ConstValue::error();
  if (auto kind = literal_kind(p.current.kind)) {
    std::string text(sema::token_text(p.sema, p.current.start, p.current.length));
    bump(p);
    if (ends_parameter_part(p)) value = sema::literals::literal_value(*kind, text, sema::builtin_types(p.sema)).value;
  }
  skip_until(p, ends_parameter_part, false);
  close_node(p, node);
  return value;
}

ParamEntry parse_parameter_name(Parser& p, types::ParamModifier modifier) {
  Checkpoint node = open_node(p, NodeKind::ParameterName);
  p.pending_doc.start = {};
  skip_attributes(p);
  Ident id = parse_ident(p, IdentMode::Plain);
  close_node(p, node);
  ParamEntry entry;
  entry.name = id.value_text;
  entry.name_start = id.start;
  entry.name_len = id.length;
  entry.modifier = modifier;
  return entry;
}

types::ParamModifier parse_modifier(Parser& p) {
  if (at(p, TokenKind::Kibitz) && p.cursor.completion()) stop_with_token_class(p, sema::TokenClass::ParamModifier);
  types::ParamModifier m = types::ParamModifier::None;
  if (at(p, TokenKind::Const)) m = types::ParamModifier::Const;
  else if (at(p, TokenKind::Var)) m = types::ParamModifier::Var;
  else if (at_directive(p, lexer::DirectiveKind::Out)) m = types::ParamModifier::Out;
  if (m != types::ParamModifier::None) bump(p);
  return m;
}

}  // namespace

std::uint8_t skip_type_args(Parser& p) {
  std::uint32_t depth = 0;
  std::uint32_t count = 1;
  do {
    check_cancelled(p);
    if (at(p, TokenKind::LessThan)) ++depth;
    else if (at(p, TokenKind::GreaterThan)) --depth;
    else if (at(p, TokenKind::Comma) && depth == 1) ++count;
    bump(p);
  } while (depth > 0 && !at(p, TokenKind::EndOfFile) && !at(p, TokenKind::Semicolon) && !at(p, TokenKind::Kibitz));
  return static_cast<std::uint8_t>(count > 255 ? 255 : count);
}

types::Ty parse_param_type(Parser& p) {
  switch (p.current.kind) {
    case TokenKind::String:
      bump(p);
      return sema::builtins_of::string(p.sema);
    case TokenKind::File:
      if (peek_token(p).kind == TokenKind::Of) return {};
      bump(p);
      return sema::builtins_of::file(p.sema);
    case TokenKind::Array:
      bump(p);
      if (!expect_token(p, TokenKind::Of)) return {};
      if (at(p, TokenKind::Const)) bump(p);
      else parse_param_type(p);
      return {};
    case TokenKind::Ident:
    case TokenKind::EscapedIdent:
    case TokenKind::Directive: {
      QualifiedIdent name = parse_qualified_name(p, sema::CompletionContext{});
      std::uint8_t arity = at(p, TokenKind::LessThan) ? skip_type_args(p) : 0;
      if (!at(p, TokenKind::Dot)) return sema::lookup::resolve_type_ref(p.sema, {}, name.value_text.view(), arity, false);
      // A type nested in a generic instance ("TList<T>.TEnumerator"): read, not yet resolved.
      while (at(p, TokenKind::Dot)) {
        check_cancelled(p);
        bump(p);
        parse_ident(p, IdentMode::Plain);
        if (at(p, TokenKind::LessThan)) skip_type_args(p);
      }
      return {};
    }
    default: return {};
  }
}

void parse_parameter_group(Parser& p, std::vector<ParamEntry>& list, TokenKind terminator) {
  Checkpoint node = open_node(p, NodeKind::ParameterGroup);
  p.pending_doc.start = {};
  skip_attributes(p);
  types::ParamModifier modifier = parse_modifier(p);
  std::size_t first = list.size();
  while (true) {
    check_cancelled(p);
    if (at(p, terminator) && list.size() > first) break;
    list.push_back(parse_parameter_name(p, modifier));
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
  }
  types::Ty ty;
  if (at(p, TokenKind::Colon)) {
    bump(p);
    ty = parse_param_type(p);
  }
  std::optional<types::ConstValue> value;
  if (at(p, TokenKind::Equal)) value = parse_default_value(p);
  for (std::size_t i = first; i < list.size(); ++i) {
    list[i].ty = ty;
    list[i].default_value = value;
  }
  close_node(p, node);
}

std::vector<ParamEntry> parse_formal_parameters(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::ParameterList);
  std::vector<ParamEntry> list;
  if (expect_token(p, TokenKind::OpenParen)) {
    while (true) {
      check_cancelled(p);
      if (at(p, TokenKind::CloseParen)) {
        bump(p);
        break;
      }
      parse_parameter_group(p, list, TokenKind::CloseParen);
      if (at(p, TokenKind::Semicolon)) {
        bump(p);
        continue;
      }
      expect_token(p, TokenKind::CloseParen);
      break;
    }
  }
  close_node(p, node);
  return list;
}

}  // namespace parser
