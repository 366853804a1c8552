#include "parser/params.h"

#include <memory>
#include <span>
#include <string>

#include "parser/attributes.h"
#include "parser/decls.h"
#include "parser/exprs.h"
#include "parser/names.h"
#include "parser/skip.h"
#include "parser/type_exprs.h"
#include "sema/lookup.h"

namespace parser {
namespace {

using sema::decl::ParamEntry;
using syntax::NodeKind;

// "= value": a constant expression; a value that does not fold (nil, a set,
// an unknown name) is kept as Error, so the parameter still has a default.
types::ConstValue parse_default_value(Parser& p, types::Ty ty) {
  Checkpoint node = open_node(p, NodeKind::Initializer);
  bump(p);
  sema::expr::Operand value = parse_constant_expression(p);
  close_node(p, node);
  return sema::expr::value_as(p.sema, value, ty).value_or(types::ConstValue::error());
}

// Into its place in the list: an entry returned and then pushed is read
// back whole before the stores that built it have landed.
void parse_parameter_name(Parser& p, types::ParamModifier modifier, const std::vector<types::Attribute>& group,
                          ParamEntry& entry) {
  Checkpoint node = open_node(p, NodeKind::ParameterName);
  p.pending_doc.start = {};
  entry.modifier = modifier;
  if (!group.empty()) entry.attributes = group;
  // A plain identifier is read as parse_ident reads it.
  if (at(p, TokenKind::Ident)) {
    // Built in its place: a name built aside and moved in is read back
    // before the stores that built it have landed.
    std::destroy_at(&entry.name);
    std::construct_at(&entry.name, token_text(p, p.current));
    entry.name_start = p.current.start;
    entry.name_len = p.current.length;
    bump(p);
    if (at(p, TokenKind::Kibitz) && p.current.start.value == entry.name_start.value + entry.name_len) {
      entry.kibitz = true;
      widen_past_cursor(p);
    }
    close_node(p, node);
    return;
  }
  if (at(p, TokenKind::OpenBracket)) {
    std::vector<types::Attribute> own = read_own_attributes(p);
    entry.attributes.insert(entry.attributes.end(), std::make_move_iterator(own.begin()),
                            std::make_move_iterator(own.end()));
  }
  Ident id = parse_ident(p, IdentMode::Plain);
  if (id.kibitz && id.ok()) {
    entry.kibitz = true;
    widen_past_cursor(p);
  }
  close_node(p, node);
  entry.name = std::move(id.value_text);
  entry.name_start = id.start;
  entry.name_len = id.length;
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

// A type named by one identifier before one of the three ends, read without
// a tree; false, with nothing read, before any other token. Resolved as
// parse_type_name resolves such a name. The look-ahead that tells it is the
// token the reader's bump past the name reads, so the names and stops come in
// the same order.
[[gnu::always_inline]] inline bool lone_type_name(Parser& p, TokenKind end, TokenKind other_end, TokenKind third_end,
                                                  types::Ty& ty) {
  if (!at(p, TokenKind::Ident)) return false;
  TokenKind next = peek_token(p).kind;
  if (next != end && next != other_end && next != third_end) return false;
  ty = sema::lookup::resolve_type_ref(p.sema, {}, token_text(p, p.current), 0, false);
  bump(p);
  return true;
}

// ": T" of a group: T read by lone_type_name when it is one identifier before
// the group's end, ";" or "=". The tree holds the annotation's nodes: with
// one, the general reader.
types::Ty parse_parameter_type(Parser& p, TokenKind terminator) {
  const KibitzTypeSite site = KibitzTypeSite::of(KibitzTypeSite::Tag::ParamType);
  if (p.tree) return parse_type_annotation(p, site);
  bump(p);
  types::Ty ty;
  if (lone_type_name(p, terminator, TokenKind::Semicolon, TokenKind::Equal, ty)) return ty;
  return parse_annotated_type(p, site);
}

}  // namespace

std::optional<types::Ty> read_lone_type_name(Parser& p, TokenKind end, TokenKind other_end) {
  types::Ty ty;
  if (p.tree || !lone_type_name(p, end, other_end, other_end, ty)) return std::nullopt;
  return ty;
}

std::optional<types::Ty> read_lone_declared_type(Parser& p, TokenKind end, TokenKind other_end, TokenKind third_end) {
  types::Ty ty;
  if (p.tree || p.nesting >= sema::kMaxNesting || !lone_type_name(p, end, other_end, third_end, ty)) return std::nullopt;
  return ty;
}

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

namespace {

// One group, as parse_parameter_group reads it. `at_name`: `current` is a
// plain identifier, before which there are no attributes and no modifier,
// and the caller has made the check of the names loop's first pass. One
// body for all callers, so that what it calls is inlined into it.
[[gnu::noinline]] void read_parameter_group(Parser& p, std::vector<ParamEntry>& list, TokenKind terminator,
                                            bool at_name) {
  Checkpoint node = open_node(p, NodeKind::ParameterGroup);
  p.pending_doc.start = {};
  types::ParamModifier modifier = types::ParamModifier::None;
  std::vector<types::Attribute> group_attributes;
  if (!at_name) {
    if (at(p, TokenKind::OpenBracket)) group_attributes = read_own_attributes(p);
    modifier = parse_modifier(p);
  }
  bool checked = at_name;
  const std::size_t first = list.size();
  std::size_t names = 0;
  while (true) {
    if (!checked) check_cancelled(p);
    checked = false;
    if (at(p, terminator) && names > 0) break;
    parse_parameter_name(p, modifier, group_attributes, list.emplace_back());
    ++names;
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
  }
  types::Ty ty;
  if (at(p, TokenKind::Colon)) ty = parse_parameter_type(p, terminator);
  // The group's entries were made without a default: only a given one is stored.
  const std::span<ParamEntry> group(list.data() + first, names);
  for (ParamEntry& e : group) e.ty = ty;
  if (at(p, TokenKind::Equal)) {
    types::ConstValue value = parse_default_value(p, ty);
    for (ParamEntry& e : group) e.default_value = value;
  }
  close_node(p, node);
}

}  // namespace

void parse_parameter_group(Parser& p, std::vector<ParamEntry>& list, TokenKind terminator) {
  read_parameter_group(p, list, terminator, false);
}

void parse_formal_parameters(Parser& p, std::optional<std::vector<ParamEntry>>& params) {
  Checkpoint node = open_node(p, NodeKind::ParameterList);
  std::vector<ParamEntry>& list = take_spare_params(p, params);
  if (expect_token(p, TokenKind::OpenParen)) {
    while (true) {
      // Before a plain name the group reads no token ahead of its first
      // check: the two checks are made at once.
      if (at(p, TokenKind::Ident)) {
        check_cancelled(p, 2);
        read_parameter_group(p, list, TokenKind::CloseParen, true);
      } else {
        check_cancelled(p);
        if (at(p, TokenKind::CloseParen)) {
          bump(p);
          break;
        }
        read_parameter_group(p, list, TokenKind::CloseParen, false);
      }
      if (at(p, TokenKind::Semicolon)) {
        bump(p);
        continue;
      }
      expect_token(p, TokenKind::CloseParen);
      break;
    }
  }
  close_node(p, node);
}

}  // namespace parser
