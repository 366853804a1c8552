/*
 * Reads the angle-bracketed parameters of a generic declaration by recursive descent, from list to
 * group to parameter and constraint. Results travel up as plain values: the names of a group, its
 * one constraint set, and the groups in source order. While a list is read, the lex mode and the
 * type-argument depth held in the parser are changed, so the exit path has to undo both in step
 * with any enclosing list.
 */
#include "parser/generic_params.h"

#include "parser/attributes.h"
#include "parser/decls.h"
#include "parser/names.h"
#include "parser/type_names.h"

namespace parser {
namespace {

using syntax::NodeKind;

// A word the lexer does not single out.
bool at_word(Parser& p, std::string_view word) {
  return at(p, TokenKind::Ident) &&
         runestr::eq_ignore_ascii_case(token_text(p, p.current), word);
}

void parse_constraint(Parser& p, types::TypeConstraints& out) {
  // The words are tried before a type name because unmanaged arrives as a directive and nonnull as
  // a plain identifier; is_ident_like accepts both, so they would otherwise be read as types.
  std::uint32_t* keyword = nullptr;
  if (at(p, TokenKind::Class)) keyword = &out.class_pos;
  else if (at(p, TokenKind::Constructor)) keyword = &out.constructor_pos;
  else if (at(p, TokenKind::Record)) keyword = &out.record_pos;
  else if (at(p, TokenKind::Interface)) keyword = &out.interface_pos;
  else if (at_directive(p, lexer::DirectiveKind::Unmanaged)) keyword = &out.unmanaged_pos;
  else if (at_word(p, "nonnull")) keyword = &out.nonnull_pos;
  if (keyword) {
    Checkpoint node = open_node(p, NodeKind::Constraint);
    *keyword = p.current.start.value;
    bump(p);
    close_node(p, node);
    return;
  }
  completion_stop_at(p, sema::CompletionContext::of(sema::CompletionTag::TypeParamConstraint));
  // The unexpected token is not consumed; parse_constraint_list goes on only if it is a comma.
  if (!is_ident_like(p.current.kind)) {
    report_expected(p, sema::ExpectedItem::Identifier);
    return;
  }
  Checkpoint node = open_node(p, NodeKind::Constraint);
  out.constraint_types.push_back(parse_type_name(p, TypeRefKind::of(TypeRefKind::Tag::TypeConstraint)));
  close_node(p, node);
}

types::TypeConstraints parse_constraint_list(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::ConstraintList);
  expect_token(p, TokenKind::Colon);
  types::TypeConstraints out;
  std::size_t read = 0;
  while (true) {
    check_cancelled(p);
    // Accepts a trailing comma, as in "T: class, ;". An empty list is not let through: with
    // nothing read yet, the ";" reaches parse_constraint and is reported.
    if (at(p, TokenKind::Semicolon) && read > 0) break;
    parse_constraint(p, out);
    ++read;
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
  }
  close_node(p, node);
  return out;
}

sema::decl::TypeParamName parse_type_param(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::TypeParameter);
  sema::decl::DeclInfo info = take_decl_info(p);
  std::vector<types::Attribute> attributes;
  if (at(p, TokenKind::OpenBracket)) attributes = read_own_attributes(p);
  Ident id = parse_ident(p, IdentMode::Plain);
  if (id.kibitz && id.ok()) widen_past_cursor(p);
  close_node(p, node);
  return {id.value_text, id.start, id.length, id.kibitz, std::move(attributes), info};
}

TypeParamGroup parse_type_param_group(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::TypeParameterGroup);
  TypeParamGroup group;
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::GreaterThan) && !group.params.empty()) break;
    sema::decl::TypeParamName param = parse_type_param(p);
    // A name that could not be read has length 0 and is dropped, so a group may end up without
    // parameters.
    if (param.length) group.params.push_back(std::move(param));
    if (at(p, TokenKind::Comma)) {
      bump(p);
      continue;
    }
    if (at(p, TokenKind::Colon)) group.constraints = parse_constraint_list(p);
    break;
  }
  close_node(p, node);
  return group;
}

}  // namespace

std::vector<TypeParamGroup> parse_type_param_list(Parser& p) {
  std::vector<TypeParamGroup> groups;
  if (!at(p, TokenKind::LessThan)) return groups;
  Checkpoint node = open_node(p, NodeKind::TypeParameterList);
  lexer::LexMode before = p.lex_mode;
  ++p.type_arg_depth;
  p.lex_mode = lexer::LexMode::TypeArguments;
  expect_token(p, TokenKind::LessThan);
  while (true) {
    check_cancelled(p);
    // Ends "<K; >" after the dangling semicolon. For "<>" the first pass still enters the group,
    // which reports the missing name.
    if (at(p, TokenKind::GreaterThan) && !groups.empty()) break;
    groups.push_back(parse_type_param_group(p));
    if (at(p, TokenKind::Semicolon)) {
      bump(p);
      continue;
    }
    if (!at(p, TokenKind::GreaterThan)) report_expected(p, sema::expected_token(TokenKind::GreaterThan));
    break;
  }
  if (at(p, TokenKind::GreaterThan)) bump(p);
  // Only the outermost list restores the mode. A list closing at depth 2 leaves depth 1, where the
  // enclosing one still needs type-argument lexing.
  if (--p.type_arg_depth == 0) p.lex_mode = before;
  close_node(p, node);
  return groups;
}

std::uint8_t type_param_count(const std::vector<TypeParamGroup>& groups) {
  std::size_t n = 0;
  for (const TypeParamGroup& g : groups) n += g.params.size();
  // Without the cap, 256 parameters would wrap to 0.
  return static_cast<std::uint8_t>(n > 255 ? 255 : n);
}

}  // namespace parser
