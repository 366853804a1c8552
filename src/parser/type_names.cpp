/*
 * Reads a dotted, possibly generic type name and resolves it while reading. parse_type_name takes
 * the first part and then goes one of two ways: if that part is a type by itself, each later part
 * is looked up inside the result so far; if not, the parts are joined into one string that is
 * resolved as a whole. parse_type_args reads its items through parse_type, so names can nest. On
 * the way the symbol at the cursor is stored in the code-insight state, and the parse may be
 * unwound once it is known.
 */
#include "parser/type_names.h"

#include <string>

#include <vector>

#include "parser/type_exprs.h"
#include "sema/decl.h"
#include "sema/lookup.h"
#include "sema/main_file.h"
#include "sema/scope.h"
#include "sema/type_build.h"

namespace parser {
namespace {

using syntax::NodeKind;

// Writes the packed kind lowest byte first: tag in byte 0, base kind in byte 1, symbol in bytes 4
// to 7. A Pointer kind for symbol 5 gives byte 0 = 1 and byte 4 = 5, the rest 0.
sema::CompletionContext type_ref_context(TypeRefKind kind) {
  sema::CompletionContext c;
  c.tag = static_cast<std::uint8_t>(KibitzTypeSite::Tag::TypeRef);
  std::uint64_t packed = kind.packed();
  for (std::size_t i = 0; i < 8; ++i) c.payload[i] = static_cast<std::uint8_t>(packed >> (8 * i));
  return c;
}

struct NamePart {
  Ident id;
  types::TypeArgs args;
  // Zero stands for a part without arguments. The count is capped because it is returned in one
  // byte: 300 gives 255, where a bare cast would give 44.
  std::uint8_t arity(Parser& p) const {
    std::size_t n = args ? args.len(p.sema.database()) : 0;
    return static_cast<std::uint8_t>(n > 255 ? 255 : n);
  }
};

// The type arguments after an identifier, if any; closes the part's node.
void parse_type_name_part(Parser& p, NamePart& part, Checkpoint& node) {
  if (at(p, TokenKind::LessThan)) {
    part.args = parse_type_args(p);
    set_node_kind(p, node, NodeKind::GenericName);
  } else {
    set_node_kind(p, node, NodeKind::Name);
  }
  close_node(p, node);
}

// A hover run reads on to the end of the name; other runs with an active cursor may stop as soon
// as the target is known.
bool stops_at_name(const Parser& p) {
  return p.cursor.active() && p.cursor.kibitz_mode() != sema::KibitzMode::Hover;
}

}  // namespace

types::Ty parse_type_reference(Parser& p, TypeRefKind kind) {
  // Both words are keywords with a built-in type, so no lookup takes place and `kind` plays no
  // part.
  if (at(p, TokenKind::String) || at(p, TokenKind::File)) {
    bool is_string = at(p, TokenKind::String);
    Checkpoint node = open_name_reference(p);
    bump(p);
    close_node(p, node);
    return is_string ? sema::builtins_of::string(p.sema) : sema::builtins_of::file(p.sema);
  }
  return parse_type_name(p, kind);
}

types::Ty parse_type_name(Parser& p, TypeRefKind kind, Checkpoint* outer) {
  if (at(p, TokenKind::Kibitz)) completion_stop_at(p, type_ref_context(kind));
  std::optional<Checkpoint> own;
  // The node is closed by parse_type_name_part in either case, so a caller that passes its own
  // must not close it again.
  if (!outer) own.emplace(open_node(p, NodeKind::None));
  Checkpoint& node = outer ? *outer : *own;
  // Kept because the node is closed before a dot is seen; a qualified name is later wrapped around
  // it from this position.
  std::uint32_t name_start = node.start();
  NamePart first{parse_ident(p, IdentMode::Plain), {}};
  if (first.id.kibitz && first.id.ok()) widen_past_cursor(p);
  parse_type_name_part(p, first, node);
  bool attribute = kind.tag == TypeRefKind::Tag::Attribute;
  // A missing name gives a null type, not the error type.
  if (!first.id.ok()) return {};
  std::string_view name = first.id.value_text.view();

  types::Ty result;
  bool resolved = false;
  bool forward_kind = (kind.tag == TypeRefKind::Tag::Pointer && kind.sym) || kind.tag == TypeRefKind::Tag::ClassRef;
  // Only a bare name inside an open type section can be a forward reference: "^TNode" can,
  // "^TNode<Integer>" and "^Unit.TNode" cannot. An unknown name is declared in the section and
  // returned at once.
  if (forward_kind && !first.args && !at(p, TokenKind::Dot) && !p.sema.type_sections.empty()) {
    types::Sym member = sema::scope::resolve_decl_name(p.sema, name, 0);
    if (!member) {
      sema::decl::DeclName ref{first.id.value_text, first.id.start,
                               source::SourcePos{first.id.start.value + first.id.length}, first.id.kibitz};
      return sema::decl::declare_in_type_section(p.sema, kind.sym, ref);
    }
    // A declaration found without a type yet leaves `resolved` false, so the ordinary lookup below
    // still runs.
    result = p.sema.database().Sym_data(member).ty;
    resolved = static_cast<bool>(result);
  }

  // The cursor on a namespace segment of a unit name: the target is the unit
  // a later segment names.
  bool namespace_prefix = false;
  if (first.id.kibitz) {
    types::Sym target = sema::lookup::lookup_type_sym(p.sema, {}, name, first.arity(p), attribute);
    p.sema.code_insight.sym = target;
    namespace_prefix = at(p, TokenKind::Dot) && sema::main_file::is_namespace_prefix(p.sema.database(), target);
    // A target from the open type section is only marked, and one whose body is being read only
    // widens the cursor. Neither unwinds here, so reading goes on.
    if (target && sema::decl::type_section_has(p.sema, target)) {
      sema::decl::mark_type_section(p.sema, target);
    } else if (target && sema::scope::is_inside_type_body(p.sema, target)) {
      widen_past_cursor(p);
    } else if (!at(p, TokenKind::Dot) && stops_at_name(p)) {
      kibitz_unwind(p.cursor);
    }
  }
  // "Unit.Type" and "Outer.Inner": plain dotted names are resolved whole,
  // so that a unit or namespace qualifier is not taken for a type.
  bool whole = !resolved && !first.args && at(p, TokenKind::Dot) &&
               !sema::scope::resolve_name(p.sema, {}, name, 0, static_cast<std::uint16_t>(sema::lookup::TypesOnly | (attribute ? sema::lookup::AttributeRef : 0))).sym;
  // For "System.Types.TRect", with no type called System, this grows part by part and is looked up
  // when the last part is in.
  std::string dotted;
  if (whole) dotted = name;
  if (!resolved && !whole) result = sema::lookup::resolve_type_ref(p.sema, {}, name, first.arity(p), attribute, first.args);

  bool previous_kibitz = first.id.kibitz;
  while (at(p, TokenKind::Dot)) {
    check_cancelled(p);
    // Each round wraps everything read since the name's start, so "A.B.C" nests to the left, with
    // "A.B" inside the outer node.
    Checkpoint qualified(p.tree ? name_start : Checkpoint::kNoTree);
    if (p.tree) p.tree->start_node_at(name_start, NodeKind::QualifiedTypeName);
    expect_token(p, TokenKind::Dot);
    completion_stop_at(p, sema::CompletionContext::of(sema::CompletionTag::Member, 1));
    Checkpoint part_node = open_node(p, NodeKind::None);
    NamePart part{parse_ident(p, IdentMode::AnyWord), {}};
    if (part.id.kibitz && part.id.ok()) widen_past_cursor(p);
    parse_type_name_part(p, part, part_node);
    close_node(p, qualified);
    if (!part.id.ok()) break;
    std::string_view step = part.id.value_text.view();
    types::Sym segment;
    if (whole) {
      dotted += '.';
      dotted += step;
      // Joining ends at the last part or at the first one with type arguments. Parts after that
      // are looked up inside the resulting type.
      whole = !part.args && at(p, TokenKind::Dot);
      if ((part.id.kibitz && !p.sema.code_insight.sym) || namespace_prefix) {
        segment = sema::lookup::lookup_type_sym(p.sema, {}, dotted, part.arity(p), attribute);
      }
      if (!whole) result = sema::lookup::resolve_type_ref(p.sema, {}, dotted, part.arity(p), attribute, part.args);
      // A nested type of a used unit's type ("Outer.Inner", read whole): the
      // part at the cursor is the type the dotted name's placeholder reaches.
      if (part.id.kibitz && !p.sema.code_insight.sym && !namespace_prefix && !segment) {
        types::Ty placeholder = whole ? sema::lookup::resolve_type_ref(p.sema, {}, dotted, 0, attribute) : result;
        if (placeholder) segment = placeholder.resolved_sym(p.sema.database());
      }
    } else {
      // This lookup needs the type of the part before, so it must run before `result` is replaced.
      if ((part.id.kibitz && !p.sema.code_insight.sym) || namespace_prefix) {
        segment = sema::lookup::lookup_type_sym(p.sema, result, step, part.arity(p), attribute);
      }
      result = sema::lookup::resolve_type_ref(p.sema, result, step, part.arity(p), attribute, part.args);
    }
    bool at_target = part.id.kibitz || previous_kibitz;
    if (namespace_prefix) {
      types::Db& db = p.sema.database();
      // The target moves only to a segment that names a unit. While segments are still namespaces,
      // the stop is put off to a later part.
      bool unit = sema::main_file::names_unit(db, segment);
      if (unit) p.sema.code_insight.sym = segment;
      namespace_prefix = !unit && at(p, TokenKind::Dot) && sema::main_file::is_namespace_prefix(db, segment);
      at_target = !namespace_prefix;
    } else if (part.id.kibitz && !p.sema.code_insight.sym) {
      p.sema.code_insight.sym = segment;
      namespace_prefix = at(p, TokenKind::Dot) && sema::main_file::is_namespace_prefix(p.sema.database(), segment);
      at_target = !namespace_prefix;
    }
    if (at_target && stops_at_name(p)) kibitz_unwind(p.cursor);
    previous_kibitz = part.id.kibitz;
  }
  // `whole` is still set here only if a part after a dot could not be read: "A.B." then resolves
  // as "A.B".
  if (whole) result = sema::lookup::resolve_type_ref(p.sema, {}, dotted, 0, attribute);
  return result;
}

types::TypeArgs parse_type_args(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::TypeArgumentList);
  // The mode changes before "<" is consumed, so that tokens read from there on are split for a
  // list.
  lexer::LexMode before = p.lex_mode;
  p.lex_mode = lexer::LexMode::TypeArguments;
  ++p.type_arg_depth;
  expect_token(p, TokenKind::LessThan);
  std::vector<types::Ty> items;
  while (true) {
    check_cancelled(p);
    items.push_back(parse_type(p, KibitzTypeSite::of(KibitzTypeSite::Tag::TypeArg)));
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
    if (at(p, TokenKind::GreaterThan)) break;
  }
  expect_token(p, TokenKind::GreaterThan);
  // In "TList<TList<Integer>>" the inner ">" takes the depth from 2 to 1 and the mode stays; the
  // outer one takes it to 0 and the saved mode returns.
  if (--p.type_arg_depth == 0) p.lex_mode = before;
  close_node(p, node);
  return sema::ty::intern_type_args(p.sema, items);
}

}  // namespace parser
