/*
 * Parses the fields and properties of a structured type and enters them in the analyser as it
 * goes. A declaration first declares its names, then reads the type and sets it on the resulting
 * symbols, so a symbol exists before its type or accessors are known. Names that could not be read
 * leave empty symbols, and parsing carries on past them. Common forms take a short path when no
 * tree is built, while a tree-building parse goes through the full routines. Cursor handling is
 * woven in: the parse may stop inside an accessor or specifier, or widen past the cursor and
 * continue.
 */
#include "parser/members.h"

#include <optional>
#include <span>
#include <vector>

#include "parser/attributes.h"
#include "parser/decls.h"
#include "parser/exprs.h"
#include "parser/names.h"
#include "parser/params.h"
#include "parser/routines.h"
#include "parser/skip.h"
#include "parser/statements.h"
#include "parser/type_exprs.h"
#include "sema/decl.h"
#include "sema/lookup.h"
#include "sema/members.h"
#include "sema/scope.h"
#include "sema/signature.h"
#include "utils/log.h"

namespace parser {
namespace {

using lexer::DirectiveKind;
using sema::decl::DeclKind;
using syntax::NodeKind;
using types::Sym;

constexpr std::uint8_t kAccessorContext = 2;  // the name context of a property accessor

// The payload is read as a directive kind only once the token is known to be a directive. "index"
// is absent from the list because parse_property_declaration reads that clause before the
// specifiers.
bool at_specifier(const Parser& p) {
  if (!at(p, TokenKind::Directive)) return false;
  switch (static_cast<DirectiveKind>(p.current.payload)) {
    case DirectiveKind::Default:
    case DirectiveKind::DispId:
    case DirectiveKind::Implements:
    case DirectiveKind::NoDefault:
    case DirectiveKind::Read:
    case DirectiveKind::ReadOnly:
    case DirectiveKind::Stored:
    case DirectiveKind::Write:
    case DirectiveKind::WriteOnly: return true;
    default: return false;
  }
}

bool stops_specifier_value(const Parser& p) { return at(p, TokenKind::Semicolon) || at_specifier(p); }

// The member that a redeclaration names in the ancestors of the type being declared.
Sym inherited_member(Parser& p, const Ident& name) {
  types::Db& db = p.sema.database();
  types::Ty container = sema::scope::current_container(p.sema);
  const auto* object = container ? db.Ty_data(container).data.get<types::TyObject>() : nullptr;
  // The lookup starts at the ancestor, not at the container, where the redeclared property itself
  // has already been declared. Without a container, an object definition or an ancestor the result
  // is an empty symbol.
  types::Ty ancestor = object && object->def ? db.ObjectDef_data(object->def).ancestor : types::Ty{};
  if (!ancestor) return {};
  return sema::scope::resolve_name(p.sema, ancestor, name.value_text.view(), 0, sema::lookup::FullSearch).sym;
}

// Completion after "read" or "write" of property P: a member of the type being declared.
[[noreturn]] void stop_at_accessor(Parser& p, Sym property) {
  p.sema.code_insight.container = sema::scope::current_container(p.sema);
  sema::CompletionContext c = sema::CompletionContext::of(sema::CompletionTag::Member, kAccessorContext);
  // The symbol's value is stored lowest byte first in elements 1 to 4, leaving element 0 alone:
  // 0x01020304 becomes 4, 3, 2, 1.
  for (std::size_t i = 0; i < 4; ++i) c.payload[1 + i] = static_cast<std::uint8_t>(property.value >> (8 * i));
  stop_with_context(p, c);
}

// An accessor: a dotted name, each part possibly indexed; resolved by the
// analysis of the property, so its names are read as views. A name at the
// cursor designates the member it names; one that waits for its
// implementation lets the parse go on to it.
void parse_property_accessor(Parser& p, Sym property) {
  if (at(p, TokenKind::Kibitz) && p.cursor.completion()) stop_at_accessor(p, property);
  Checkpoint node = open_node(p, NodeKind::Name);
  bool first = true;
  while (true) {
    check_cancelled(p);
    IdentView id = parse_ident_view(p, IdentMode::Plain);
    // Only the first part is looked up, since it is a member of the type being declared. A later
    // part belongs to the type of the part before it, which is not worked out here.
    if (first && id.kibitz && id.ok()) {
      Sym found = sema::scope::resolve_name(p.sema, sema::scope::current_container(p.sema), id.text, 0,
                                            sema::lookup::FullSearch)
                      .sym;
      if (found) p.sema.code_insight.sym = found;
      // Hover goes on even when nothing was found; in the other modes only a found member in the
      // pending set keeps the parse going.
      if ((found && sema::decl::pending_set_contains(p.sema, found)) ||
          p.cursor.kibitz_mode() == sema::KibitzMode::Hover) {
        widen_past_cursor(p);
      } else {
        kibitz_unwind(p.cursor);
      }
    } else if (id.kibitz && id.ok()) {
      widen_past_cursor(p);
    }
    first = false;
    if (at(p, TokenKind::OpenBracket)) {
      // The index is passed over, not parsed; the predicate halts the skip at a ";" or at the next
      // specifier word.
      skip_until(p, stops_specifier_value, false);
    }
    if (!at(p, TokenKind::Dot)) break;
    bump(p);
    if (at(p, TokenKind::Kibitz) && p.cursor.completion()) stop_at_accessor(p, property);
  }
  close_node(p, node);
}

// Reads one specifier and returns true, or returns false without consuming a token, which ends the
// loop in parse_property_declaration.
bool parse_property_specifier(Parser& p, Sym property) {
  // Tested before at_specifier, because the cursor token is no directive and would just end the
  // specifier loop.
  if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
    stop_with_token_class(p, sema::TokenClass::PropertySpecifier);
  }
  if (!at_specifier(p)) return false;
  auto directive = static_cast<DirectiveKind>(p.current.payload);
  NodeKind kind = NodeKind::PropertyRead;
  switch (directive) {
    case DirectiveKind::Read: kind = NodeKind::PropertyRead; break;
    case DirectiveKind::Write: kind = NodeKind::PropertyWrite; break;
    case DirectiveKind::Stored: kind = NodeKind::PropertyStored; break;
    case DirectiveKind::Default: kind = NodeKind::PropertyDefault; break;
    case DirectiveKind::NoDefault: kind = NodeKind::PropertyNoDefault; break;
    case DirectiveKind::ReadOnly: kind = NodeKind::PropertyReadOnly; break;
    case DirectiveKind::WriteOnly: kind = NodeKind::PropertyWriteOnly; break;
    case DirectiveKind::Implements: kind = NodeKind::PropertyImplements; break;
    default: kind = NodeKind::DispIdClause; break;
  }
  // Handed over with its word still current and before a node is opened here; the other specifiers
  // have their word consumed below.
  if (directive == DirectiveKind::DispId) {
    parse_dispid_clause(p);
    return true;
  }
  Checkpoint node = open_node(p, kind);
  bump(p);
  switch (directive) {
    case DirectiveKind::Read:
    case DirectiveKind::Write: parse_property_accessor(p, property); break;
    case DirectiveKind::Stored: parse_expression(p, 0); break;
    case DirectiveKind::Default: parse_constant_expression(p); break;
    case DirectiveKind::Implements:
      while (true) {
        check_cancelled(p);
        parse_type_name(p, TypeRefKind::of(TypeRefKind::Tag::Interface));
        if (!at(p, TokenKind::Comma)) break;
        bump(p);
        // Accepts a trailing comma, as in "implements IFoo, ;", instead of asking for another type
        // name.
        if (at(p, TokenKind::Semicolon)) break;
      }
      break;
    // The remaining words, such as nodefault and readonly, stand alone and take no value.
    default: break;
  }
  close_node(p, node);
  return true;
}

// "[I: Integer; const S: string]" into `params`, made from the spare list
// storage: a "]" ends the list, also after a ";".
void parse_property_index_parameters(Parser& p, std::optional<std::vector<sema::decl::ParamEntry>>& index_params) {
  Checkpoint node = open_node(p, NodeKind::PropertyIndexParameters);
  bump(p);
  // Taking the list also fills the optional, which is how the caller tells an indexed property
  // from a plain one.
  std::vector<sema::decl::ParamEntry>& params = take_spare_params(p, index_params);
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::CloseBracket)) break;
    parse_parameter_group(p, params, TokenKind::CloseBracket);
    if (at(p, TokenKind::Semicolon)) {
      bump(p);
      continue;
    }
    break;
  }
  expect_token(p, TokenKind::CloseBracket);
  close_node(p, node);
}

// ": T" of a field; T read by read_lone_declared_type when it is one
// identifier before the field's end.
types::Ty parse_field_type(Parser& p) {
  const KibitzTypeSite site = KibitzTypeSite::of(KibitzTypeSite::Tag::Type);
  // With a tree the full annotation routine runs from the ":" on; without one the ":" is consumed
  // here, and the short read falls back to the full type parser when it yields nothing.
  if (p.tree) return parse_type_annotation(p, site);
  bump(p);
  std::optional<types::Ty> lone = read_lone_declared_type(p, TokenKind::Semicolon, TokenKind::End, TokenKind::CloseParen);
  return lone ? *lone : parse_annotated_type(p, site);
}

// ": T" of a property; T read by read_lone_type_name when it is one
// identifier before a specifier or the ";".
types::Ty parse_property_type(Parser& p) {
  if (p.tree) return parse_type_annotation(p, KibitzTypeSite::type_ref());
  bump(p);
  // The followers differ from a field's: in "property P: Integer read FP;" the type is followed by
  // a directive word.
  std::optional<types::Ty> lone = read_lone_type_name(p, TokenKind::Directive, TokenKind::Semicolon);
  return lone ? *lone : parse_annotated_type(p, KibitzTypeSite::type_ref());
}

}  // namespace

void parse_field_declaration(Parser& p, FieldSectionKind kind) {
  Checkpoint node = open_node(p, NodeKind::FieldDeclaration);
  sema::decl::DeclInfo info = take_decl_info(p);
  source::SourcePos start = declaration_start(p, info, p.current.start);
  // Most fields declare one name: without a tree, one identifier before the
  // ":" is read as parse_name_list reads it (one pass, one check), and the
  // name and its symbol are held in place instead of in lists.
  Ident one;
  Sym one_sym;
  std::vector<Ident> name_list;
  std::vector<Sym> sym_list;
  // Both spans start on the single in-place name and symbol and are moved to the lists on the
  // other path. Neither list may be resized after that, or the spans would dangle.
  std::span<const Ident> names(&one, 1);
  std::span<Sym> syms(&one_sym, 1);
  if (!p.tree && at(p, TokenKind::Ident) && peek_token(p).kind == TokenKind::Colon) {
    check_cancelled(p);
    one = parse_ident(p, IdentMode::Plain);
  } else {
    name_list = parse_name_list(p);
    sym_list.resize(name_list.size());
    names = name_list;
    syms = sym_list;
  }
  std::uint8_t class_field = kind == FieldSectionKind::ClassVar || kind == FieldSectionKind::ClassThreadVar;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].ok()) syms[i] = sema::decl::declare(p.sema, info, decl_name(names[i]), DeclKind::Field, class_field);
    // The declaration info goes to the first name only: in "A, B: T", A is declared with it and B
    // with an empty one.
    info = {};
  }
  attach_attributes(p, syms);
  types::Ty ty;
  if (at(p, TokenKind::Colon)) ty = parse_field_type(p);
  else expect_token(p, TokenKind::Colon);
  // Most fields end at their ";", where no hint stands and none is asked for.
  std::uint16_t hints = at(p, TokenKind::Semicolon) ? 0 : parse_hints(p);
  for (Sym s : syms) {
    sema::decl::set_ty(p.sema, s, ty);
    if (s) sema::decl::set_sym_flags(p.sema, s, hints);
  }
  // Stays 0 when no ";" is found, which makes finish_decl_node take the span up to the current
  // token.
  source::SourcePos end;
  if (at(p, TokenKind::Semicolon)) {
    end = p.current.start;
    bump(p);
    skip_trailing_conventions(p, false);
  } else if (!ends_without_semicolon(p)) {
    expect_token(p, TokenKind::Semicolon);
  }
  if (syms.size() == 1 && syms[0]) {
    finish_decl_node(p, node, syms[0], start, end, names[0].start, names[0].length);
    return;
  }
  // With several names each symbol is located by its name alone, not by the shared declaration: a
  // B of length 1 at position 104 gets 104 to 105.
  for (std::size_t i = 0; i < syms.size(); ++i) {
    if (!syms[i]) continue;
    source::SourcePos name_end{names[i].start.value + names[i].length};
    sema::decl::record_location(p.sema, syms[i], names[i].start, name_end, names[i].start, names[i].length);
  }
  close_node(p, node);
}

namespace {

// From a name followed by "<": whether the type parameters close and "="
// follows, as in the heading of a generic type's declaration.
bool generic_declaration_follows(const Parser& p) {
  if (!lexer_reads_current(p)) return false;
  // Read past the cursor too: the answer is the text's, wherever the cursor is.
  lexer::Lexer ahead = p.lexer;
  ahead.set_range(p.current.offset, p.lexer.text_len());
  std::uint32_t depth = 0;
  // Counts tokens other than trivia, the name included, and gives up after 64 so that the
  // look-ahead stays bounded. For "TList<T> = class" the depth goes to 1 and back to 0, and the
  // "=" behind it answers true.
  for (std::uint32_t seen = 0; seen < 64;) {
    std::optional<lexer::Token> t = lexer::next_raw_token(ahead, lexer::LexMode::Normal);
    if (!t) return false;
    if (lexer::is_trivia(t->kind)) continue;
    ++seen;
    switch (t->kind) {
      case TokenKind::LessThan: ++depth; break;
      case TokenKind::GreaterThan:
        if (depth == 0) return false;
        if (--depth == 0) {
          std::optional<lexer::Token> next;
          do next = lexer::next_raw_token(ahead, lexer::LexMode::Normal);
          while (next && lexer::is_trivia(next->kind));
          return next && next->kind == TokenKind::Equal;
        }
        break;
      case TokenKind::Semicolon:
        // Inside the brackets a semicolon separates parameter groups, as in "<K; V>"; outside them
        // it ends the statement.
        if (depth == 0) return false;
        break;
      case TokenKind::Equal:
      case TokenKind::Assign: return false;
      default: break;
    }
  }
  return false;
}

}  // namespace

bool ends_unfinished_structure(Parser& p) {
  if (!at(p, TokenKind::Implementation)) {
    // A name counts only at the start of its line, so a "Name =" further along a line does not cut
    // the body.
    if (!is_ident_like(p.current.kind) || !begins_line(p)) return false;
    const TokenKind next = peek_past_cursor(p);
    if (next != TokenKind::Equal && !(next == TokenKind::LessThan && generic_declaration_follows(p))) return false;
  }
  // Answering true also records the cut, so the caller must end the body here, as parse_field_list
  // does.
  p.cut = p.current.start;
  CORVANE_LOG(Debug, "tessit_parser::statements", "structure ends at offset {}", p.current.offset);
  return true;
}

void parse_field_list(Parser& p, FieldSectionKind kind) {
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::OpenBracket)) read_attributes(p);
    // Visibility words are directives and so pass as names; they are excluded explicitly. The
    // structure test comes last because a positive answer sets the cut.
    if (!is_ident_like(p.current.kind) || lexer::is_visibility_directive(p.current.kind, p.current.payload) ||
        ends_unfinished_structure(p)) {
      break;
    }
    parse_field_declaration(p, kind);
  }
}

void parse_property_declaration(Parser& p, source::SourcePos class_pos) {
  Checkpoint node = open_node(p, NodeKind::PropertyDeclaration);
  // For a "class property" the info and the span begin at "class", which the caller has already
  // consumed.
  sema::decl::DeclInfo info = take_decl_info(p, class_pos.value ? class_pos : p.current.start);
  source::SourcePos start = declaration_start(p, info, class_pos.value ? class_pos : p.current.start);
  expect_token(p, TokenKind::Property);
  Ident name = parse_ident(p, IdentMode::Plain);
  if (name.kibitz && name.ok()) widen_past_cursor(p);
  Sym sym;
  if (name.ok()) {
    sym = sema::decl::declare(p.sema, info, decl_name(name), DeclKind::Property, class_pos.value != 0);
  }
  attach_attributes(p, {&sym, 1});
  std::optional<std::vector<sema::decl::ParamEntry>> index_params;
  if (at(p, TokenKind::OpenBracket)) parse_property_index_parameters(p, index_params);
  types::Ty ty;
  if (at(p, TokenKind::Colon)) {
    ty = parse_property_type(p);
  } else {
    // A redeclared inherited property ("property Count;") has no type of its own.
    if (sym) sema::decl::set_sym_flags(p.sema, sym, 1u << types::SymFlags::bit(types::SymFlag::Override));
    // Go-to-definition on a redeclared name leads to the ancestor's member when there is one;
    // otherwise the target is left as it was.
    if (name.kibitz && p.cursor.active() && p.cursor.kibitz_mode() == sema::KibitzMode::Definition) {
      if (Sym inherited = inherited_member(p, name)) p.sema.code_insight.sym = inherited;
    }
    ty = sema::builtins_of::untyped(p.sema);
  }
  if (sym && index_params) sema::decl::declare_property(p.sema, sym, *index_params, ty);
  else sema::decl::set_ty(p.sema, sym, ty);
  // The list goes back only after declare_property has read it.
  release_params(p, index_params);
  if (at_directive(p, DirectiveKind::Index)) parse_index_clause(p);
  for (bool first = true; parse_property_specifier(p, sym); first = false) {
    if (!first) check_cancelled(p);
  }
  source::SourcePos end = expect_semicolon(p);
  // In "property Items[I: Integer]: T read Get; default;" the second "default" marks the default
  // property. Requiring a ";" right behind it tells it from a "default" that begins something
  // else.
  if (end.value && at_directive(p, DirectiveKind::Default) && peek_token(p).kind == TokenKind::Semicolon) {
    bump(p);
    if (sym) sema::ty::set_default_property(p.sema, sym);
    // The end moves to the second ";" so that the recorded span covers the directive as well.
    end = expect_semicolon(p);
  }
  if (sym) finish_decl_node(p, node, sym, start, end, name.start, name.length);
  else close_node(p, node);
}

}  // namespace parser
