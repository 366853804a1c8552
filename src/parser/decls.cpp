/*
 * Parses declaration sections and turns each entry into a syntax node and, when its name is good,
 * a symbol. The section loop picks a parser by keyword, a shared list loop reads attributes and
 * hands an open node to the entry's parser, and that parser declares, types, flags and closes it.
 * Doc comments and attributes wait on the parser until an entry takes them, so the doc has to be
 * taken before the attributes are attached, which clears the attribute start. The symbol whose
 * value is being read is kept in `declaring_value` and is restored afterwards. Cursor runs for
 * code insight follow the same path and may stop early.
 */
#include "parser/decls.h"

#include <string>
#include <utility>
#include <vector>

#include "parser/attributes.h"
#include "parser/exprs.h"
#include "parser/generic_params.h"
#include "parser/names.h"
#include "parser/params.h"
#include "parser/routines.h"
#include "parser/structs.h"
#include "parser/skip.h"
#include "parser/type_exprs.h"
#include "parser/typed_constants.h"
#include "sema/decl.h"
#include "sema/lookup.h"
#include "sema/scope.h"
#include "sema/type_build.h"
#include "types/sym.h"

namespace parser {
namespace {

using lexer::DirectiveKind;
using sema::decl::DeclKind;
using syntax::NodeKind;

// Turns a flag into a mask, so that several hints can be joined with "|" before they are stored on
// a symbol.
std::uint16_t flag_bit(types::SymFlag f) { return static_cast<std::uint16_t>(1u << types::SymFlags::bit(f)); }

bool stops_heading(const Parser& p) { return at(p, TokenKind::Semicolon); }

// A name at the cursor: the rest of the declaration is read past it.
Ident read_decl_name(Parser& p) {
  Ident id = parse_ident(p, IdentMode::Plain);
  if (id.kibitz && id.ok()) widen_past_cursor(p);
  return id;
}

// Also covers words that are not calling conventions in the strict sense, such as Far, VarArgs and
// Export, since they can trail a procedural type in the same way.
bool is_convention(lexer::DirectiveKind k) {
  switch (k) {
    case DirectiveKind::Cdecl:
    case DirectiveKind::Stdcall:
    case DirectiveKind::Pascal:
    case DirectiveKind::Register:
    case DirectiveKind::Safecall:
    case DirectiveKind::Winapi:
    case DirectiveKind::Far:
    case DirectiveKind::Near:
    case DirectiveKind::VarArgs:
    case DirectiveKind::Export: return true;
    default: return false;
  }
}

// Stands in for close_node when there is a symbol: the callers do one or the other with their
// node, never both.
void finish_plain(Parser& p, Checkpoint& node, types::Sym sym, source::SourcePos start, source::SourcePos end,
                  const Ident& name) {
  finish_decl_node(p, node, sym, start, end, name.start, name.length);
}

// The value of a constant, read before its name is declared (so "A = A + 1"
// refers to an outer A), or of a resourcestring.
sema::expr::Operand parse_const_initializer(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::Initializer);
  expect_token(p, TokenKind::Equal);
  sema::expr::Operand value = parse_constant_expression(p);
  close_node(p, node);
  return value;
}

// The value of a typed constant or an initialised variable.
void parse_typed_const_initializer(Parser& p, types::Ty type) {
  Checkpoint node = open_node(p, NodeKind::Initializer);
  expect_token(p, TokenKind::Equal);
  parse_typed_constant_value(p, type);
  close_node(p, node);
}

// The type after a variable's or a typed constant's ":"; a lone name read by
// read_lone_declared_type.
types::Ty parse_declared_type(Parser& p) {
  std::optional<types::Ty> lone = read_lone_declared_type(p, TokenKind::Semicolon, TokenKind::Equal, TokenKind::Equal);
  if (lone) return *lone;
  // A named local lives until the return and so covers the parse_type call; a temporary would be
  // gone before it.
  TypeBeforeValue before_value(p);
  return parse_type(p, KibitzTypeSite::of(KibitzTypeSite::Tag::Type));
}

// Reads entries until something that cannot start one. `item` receives a node without a kind and
// must set the kind and close the node itself.
template <class Item>
void parse_list(Parser& p, sema::KibitzSite site, Item&& item) {
  while (true) {
    check_cancelled(p);
    // Read before the end tests, so attributes that turn out to stand before a routine or the next
    // section keyword stay pending when the list returns, and parse_declaration_sections can pass
    // them on.
    read_attributes(p);
    if (at(p, TokenKind::Kibitz)) {
      if (p.cursor.completion()) stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::Decl, std::uint8_t(site)));
      return;
    }
    if (!is_ident_like(p.current.kind)) return;
    // At sites numbered below ProgramBlock a visibility word ends the list, so "private" after a
    // nested section is not read as a name. At the other sites it may be one. The test depends on
    // the order of the KibitzSite values.
    if (std::uint8_t(site) < std::uint8_t(sema::KibitzSite::ProgramBlock) &&
        lexer::is_visibility_directive(p.current.kind, p.current.payload)) {
      return;
    }
    Checkpoint node = open_node(p, NodeKind::None);
    item(node);
    // Whatever the entry did not take ends here and cannot fall to the next entry.
    drop_pending_attributes(p);
  }
}

// Declares all names first, then reads the one type they share and gives it to each. A single name
// is located by the whole declaration and may own an initializer; in "A, B: Integer" each symbol
// is located by its own name.
void parse_var_declaration(Parser& p, DeclKind kind, Checkpoint& node) {
  set_node_kind(p, node, NodeKind::VarDeclaration);
  sema::decl::DeclInfo info = take_decl_info(p);
  source::SourcePos start = declaration_start(p, info, p.current.start);
  std::vector<Ident> names = parse_name_list(p);
  std::vector<types::Sym> syms;
  syms.reserve(names.size());
  for (const Ident& id : names) {
    // A bad name still adds an empty symbol, so `syms[i]` and `names[i]` keep belonging together.
    syms.push_back(id.ok() ? sema::decl::declare(p.sema, info, decl_name(id), kind) : types::Sym{});
    // The doc comment goes to the first name alone: in "A, B: T" B gets none.
    info = {};
  }
  // Done before the type is read, so the attribute queue is empty when parse_declared_type starts.
  attach_attributes(p, syms);
  types::Ty ty;
  if (expect_token(p, TokenKind::Colon)) ty = parse_declared_type(p);
  // The expression after "absolute" is parsed to get past it; its result is not kept with the
  // symbols.
  if (at_directive(p, DirectiveKind::Absolute)) {
    bump(p);
    parse_expression(p, 0);
  }
  for (types::Sym s : syms) sema::decl::set_ty(p.sema, s, ty);
  std::uint16_t hints = parse_hints(p);
  types::Sym outer = p.sema.declaring_value;
  // With several names no single symbol owns the value, so the outer one stays in place. Both
  // exits below restore `outer`.
  if (syms.size() == 1) p.sema.declaring_value = syms[0];
  if (at(p, TokenKind::Equal)) parse_typed_const_initializer(p, ty);
  // Hints are taken on either side of the initializer and joined: "platform" before "=" and
  // "deprecated" after the value set both bits.
  hints |= parse_hints(p);
  source::SourcePos end = expect_semicolon(p);
  // Conventions are looked for only after a real ";". A missing one gives position 0, and skipping
  // from there could swallow the next declaration.
  if (end.value) skip_trailing_conventions(p, true);
  if (syms.size() == 1 && syms[0]) {
    sema::decl::set_sym_flags(p.sema, syms[0], hints);
    finish_plain(p, node, syms[0], start, end, names[0]);
    p.sema.declaring_value = outer;
    return;
  }
  p.sema.declaring_value = outer;
  for (std::size_t i = 0; i < syms.size(); ++i) {
    if (!syms[i]) continue;
    // One past the last character: a name at 100 with length 3 ends at 103.
    source::SourcePos name_end{names[i].start.value + names[i].length};
    sema::decl::record_location(p.sema, syms[i], names[i].start, name_end, names[i].start, names[i].length);
    sema::decl::set_sym_flags(p.sema, syms[i], hints);
  }
  close_node(p, node);
}

// The token after the name picks the order. With ":" the constant is declared and typed before its
// initializer is read; without it the value comes first, and the symbol then takes its type from
// that value.
void parse_const_declaration(Parser& p, Checkpoint& node) {
  set_node_kind(p, node, NodeKind::ConstDeclaration);
  sema::decl::DeclInfo info = take_decl_info(p);
  source::SourcePos start = declaration_start(p, info, p.current.start);
  Ident name = read_decl_name(p);
  types::Sym sym;
  types::Sym outer = p.sema.declaring_value;
  if (at(p, TokenKind::Colon)) {
    if (name.ok()) sym = sema::decl::declare(p.sema, info, decl_name(name), DeclKind::TypedConstant);
    // A span over the one local symbol; when the name was bad the symbol is empty and is skipped,
    // but the queue is still cleared.
    attach_attributes(p, {&sym, 1});
    bump(p);
    types::Ty ty = parse_declared_type(p);
    sema::decl::set_ty(p.sema, sym, ty);
    // Set after the type is read, so it names this constant only while its value is parsed. The
    // untyped branch leaves the outer symbol in place.
    p.sema.declaring_value = sym;
    parse_typed_const_initializer(p, ty);
  } else {
    sema::expr::Operand value = parse_const_initializer(p);
    if (name.ok()) sym = sema::decl::declare(p.sema, info, decl_name(name), DeclKind::Constant);
    attach_attributes(p, {&sym, 1});
    if (sym && value.typed_value) sema::decl::set_sym_flags(p.sema, sym, types::SymFlags{types::SymFlag::TypedValue}.bits);
    sema::decl::set_const_value(p.sema, sym, std::move(value.value));
    sema::decl::set_ty(p.sema, sym, sema::expr::operand_ty_or_builtin(p.sema, value));
  }
  std::uint16_t hints = parse_hints(p);
  if (sym) sema::decl::set_sym_flags(p.sema, sym, hints);
  source::SourcePos end = expect_semicolon(p);
  if (sym) finish_plain(p, node, sym, start, end, name);
  else close_node(p, node);
  p.sema.declaring_value = outer;
}

// Declared before its value, as a typed constant is.
void parse_resourcestring_declaration(Parser& p, Checkpoint& node) {
  set_node_kind(p, node, NodeKind::ResourceStringDeclaration);
  sema::decl::DeclInfo info = take_decl_info(p);
  source::SourcePos start = declaration_start(p, info, p.current.start);
  Ident name = read_decl_name(p);
  types::Sym sym;
  if (name.ok()) sym = sema::decl::declare(p.sema, info, decl_name(name), DeclKind::ResourceString);
  attach_attributes(p, {&sym, 1});
  // The type is fixed here as string and is not taken from the value that follows.
  sema::decl::set_ty(p.sema, sym, sema::builtins_of::string(p.sema));
  // Saves the outer symbol and puts this one in its place for the initializer; the last line of
  // the function swaps it back.
  types::Sym outer = std::exchange(p.sema.declaring_value, sym);
  sema::expr::Operand value = parse_const_initializer(p);
  sema::decl::set_const_value(p.sema, sym, std::move(value.value));
  std::uint16_t hints = parse_hints(p);
  if (sym) sema::decl::set_sym_flags(p.sema, sym, hints);
  source::SourcePos end = expect_semicolon(p);
  if (sym) finish_plain(p, node, sym, start, end, name);
  else close_node(p, node);
  p.sema.declaring_value = outer;
}

// "class;", "interface;" or "dispinterface;": a forward declaration.
std::optional<std::uint8_t> forward_kind(Parser& p) {
  // Looks ahead without consuming anything, so parse_type still reads the keyword. "class" counts
  // as a forward declaration only with ";" right after it; "class(TBase)" gives none.
  std::uint8_t kind = 0;
  if (at(p, TokenKind::Class)) kind = 0;
  else if (at(p, TokenKind::Interface)) kind = 2;
  else if (at(p, TokenKind::DispInterface)) kind = 3;
  else return std::nullopt;
  if (peek_token(p).kind != TokenKind::Semicolon) return std::nullopt;
  return kind;
}

// Finds or makes the symbol before the type is read, so that the type's own body can refer to it.
// Type parameters get a scope of their own around the right-hand side.
void parse_type_declaration(Parser& p, Checkpoint& node, sema::KibitzSite site) {
  set_node_kind(p, node, NodeKind::TypeDeclaration);
  sema::decl::DeclInfo info = take_decl_info(p);
  source::SourcePos start = declaration_start(p, info, p.current.start);
  Ident name = read_decl_name(p);
  std::vector<TypeParamGroup> groups = parse_type_param_list(p);
  // The number of type parameters goes with the name when the symbol is looked up or declared:
  // "TPair<K, V>" has arity 2 and "TPair" has 0.
  std::uint8_t arity = type_param_count(groups);
  types::Sym sym;
  // An earlier "TFoo = class;" is completed first, so both declarations share one symbol. Only
  // when there is nothing to complete is a new one declared.
  if (name.ok()) sym = sema::decl::complete_forward_type(p.sema, info, name.value_text.view(), arity);
  if (sym && name.kibitz) p.sema.code_insight.sym = sym;
  if (name.ok() && !sym) sym = sema::decl::declare(p.sema, info, decl_name(name), DeclKind::Type, arity);
  attach_attributes(p, {&sym, 1});
  if (!groups.empty()) {
    // Pushed after the type itself was declared, which therefore lands in the surrounding scope
    // while K and V are visible up to the matching pop_scope. Both tests look at the same
    // `groups`, which keeps push and pop paired.
    sema::scope::push_scope(p.sema, sema::scope::ScopeKind::type_params());
    sema::decl::declare_type_params(p.sema, sym, groups);
  }
  expect_token(p, TokenKind::Equal);
  if (auto kind = forward_kind(p); kind && sym) sema::decl::add_forward_object(p.sema, sym, *kind);
  types::Ty ty = parse_type(p, KibitzTypeSite::type_decl(site, sym));
  if (!groups.empty()) sema::scope::pop_scope(p.sema);
  // The symbol may already have its type, from a forward declaration or from parse_type, which was
  // handed `sym`. Such a type is not replaced.
  if (ty && sym && !p.sema.database().Sym_data(sym).ty) sema::decl::set_ty(p.sema, sym, ty);
  std::uint16_t hints = parse_hints(p);
  if (sym) sema::decl::set_sym_flags(p.sema, sym, hints);
  source::SourcePos end = expect_semicolon(p);
  if (end.value) skip_trailing_conventions(p, false);
  if (sym) finish_plain(p, node, sym, start, end, name);
  else close_node(p, node);
  // A forward declaration at the cursor: the run goes on to the full
  // declaration and stops at the end of the section at the latest.
  if (sym && name.kibitz && sema::decl::type_section_has(p.sema, sym)) sema::decl::mark_type_section(p.sema, sym);
}

template <class Item>
void parse_section(Parser& p, sema::KibitzSite site, NodeKind kind, Item&& item) {
  // The section node encloses the keyword and all entries. A section without entries is accepted,
  // since parse_list may return at once.
  Checkpoint section = open_node(p, kind);
  bump_keeping_doc(p);
  parse_list(p, site, item);
  close_node(p, section);
}

// "label" and "exports": items separated by ",", a trailing "," before ";" accepted.
template <class Item>
void parse_comma_list(Parser& p, NodeKind kind, Item&& item) {
  Checkpoint section = open_node(p, kind);
  bump_keeping_doc(p);
  std::uint32_t commas = 0;
  while (true) {
    check_cancelled(p);
    // A ";" ends the list here only after a comma, as in "exports A, ;". In "label ;" the count is
    // still 0, so the item parser runs and meets the ";" where a name has to be.
    if (at(p, TokenKind::Semicolon) && commas > 0) {
      bump(p);
      break;
    }
    item();
    if (at(p, TokenKind::Comma)) {
      bump(p);
      ++commas;
      continue;
    }
    if (at(p, TokenKind::Semicolon)) bump(p);
    else expect_token(p, TokenKind::Semicolon);
    break;
  }
  close_node(p, section);
}

void parse_label_declaration(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::LabelDeclaration);
  source::SourcePos start = p.current.start;
  sema::decl::DeclInfo info = take_decl_info(p);
  Ident id = parse_ident(p, IdentMode::Label);
  // Without a name there is nothing to declare; the node is closed here and the comma loop goes on
  // from the current token.
  if (!id.ok()) {
    close_node(p, node);
    return;
  }
  types::Sym sym = sema::decl::declare(p.sema, info, decl_name(id), DeclKind::Label);
  // The end passed is the label's last character, as the other declarations pass the position of
  // their ";": a label at 100 with length 3 ends at 102.
  finish_decl_node(p, node, sym, start, source::SourcePos{id.start.value + id.length - 1}, id.start, id.length);
  // Its place is recorded: a definition run has found what it looks for.
  if (id.kibitz && p.cursor.active() && p.cursor.kibitz_mode() == sema::KibitzMode::Definition) {
    p.sema.code_insight.sym = sym;
    kibitz_unwind(p.cursor);
  }
}

// An exported routine's name, dotted when a unit's or a type's name leads
// it. In a code-insight run each part is looked up in the one before it;
// the result is what the part at the cursor names, when one does.
std::optional<sema::expr::Operand> parse_exported_name(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::QualifiedName);
  completion_stop_at(p, sema::CompletionContext{});
  std::optional<sema::expr::Operand> found;
  // Names are looked up only while the cursor is active; a plain parse builds the node and returns
  // none.
  bool resolving = p.cursor.active();
  bool at_cursor = false;
  while (true) {
    Ident id = parse_ident(p, IdentMode::Plain);
    if (id.kibitz && id.ok()) widen_past_cursor(p);
    if (resolving && id.ok()) {
      sema::expr::NameStep step;
      step.ident = id.value_text.view();
      step.at_cursor = id.kibitz;
      step.full_search = true;
      found = sema::expr::type_postfix(p.sema, found ? &*found : nullptr, step);
      at_cursor = id.kibitz;
      // Lookup ends at the part under the cursor or at the first part that is not found, while the
      // later parts are still parsed. With the cursor on B in "A.B.C", A is found, then B within
      // A, and C is read but not looked up.
      resolving = found && !at_cursor;
    }
    if (!at(p, TokenKind::Dot)) break;
    bump(p);
    completion_stop_at(p, sema::CompletionContext{});
  }
  close_node(p, node);
  // `found` may hold a leading part, such as the unit, though the cursor is elsewhere. That is not
  // a target, so it is dropped.
  if (!at_cursor) found.reset();
  return found;
}

// Reads the name, then the optional parameter list, and only then resolves the routine at the
// cursor, because the parameter types take part in that choice.
void parse_exports_item(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::ExportsItem);
  std::optional<sema::expr::Operand> target = parse_exported_name(p);
  std::optional<std::vector<sema::decl::ParamEntry>> params;
  if (at(p, TokenKind::OpenParen)) parse_formal_parameters(p, params);
  if (target) {
    std::vector<types::Ty> types;
    if (params) {
      types.reserve(params->size());
      for (const sema::decl::ParamEntry& param : *params) types.push_back(param.ty);
    }
    // No list and an empty list differ: "Foo" passes none, "Foo()" passes an empty span. The span
    // points into `types`, which has to stay alive through the call below.
    std::optional<std::span<const types::Ty>> param_types;
    if (params) param_types = std::span<const types::Ty>(types);
    stop_at_cursor_target(p, sema::expr::exported_routine(p.sema, std::move(*target), param_types));
  }
  release_params(p, params);
  // "index" and "name" are taken in either order.
  while (true) {
    if (at_directive(p, DirectiveKind::Index)) parse_index_clause(p);
    else if (at_directive(p, DirectiveKind::Name)) parse_name_clause(p);
    else break;
  }
  if (at_directive(p, DirectiveKind::Resident)) bump(p);
  close_node(p, node);
}

}  // namespace

// "cdecl;" and the like after the ";" of a procedural type, passed over;
// a word that a "=", ":" or "," follows starts the next declaration.
// In a var section "stdcall = nil;" is a convention with the initializer.
void skip_trailing_conventions(Parser& p, bool in_var) {
  // Each round passes one convention and its ";", so "cdecl; varargs;" takes two rounds.
  while (at(p, TokenKind::Directive) && is_convention(static_cast<DirectiveKind>(p.current.payload))) {
    // The word itself may be the next declared name: "Register = class" in a type section, "Far,
    // Near: Integer" in a var section, or a generic type with "<". Then nothing is consumed.
    TokenKind next = peek_token(p).kind;
    if ((next == TokenKind::Equal && !in_var) || next == TokenKind::Colon || next == TokenKind::Comma ||
        next == TokenKind::LessThan) {
      return;
    }
    skip_until(p, stops_heading, false);
    // No ";" was found, so the loop stops where skip_until did and leaves that token to the
    // caller.
    if (!at(p, TokenKind::Semicolon)) return;
    bump(p);
  }
}

// These tokens close an enclosing construct, before which the language lets the last ";" be left
// out, as in "record X: Integer end". The token is only looked at, not consumed.
bool ends_without_semicolon(const Parser& p) {
  switch (p.current.kind) {
    case TokenKind::CloseParen:
    case TokenKind::Else:
    case TokenKind::End:
    case TokenKind::Except:
    case TokenKind::Finalization:
    case TokenKind::Finally:
    case TokenKind::Until: return true;
    default: return false;
  }
}

// The result has at least one entry, even when the first name is bad, because the ":" test applies
// only once something was added; parse_var_declaration can therefore rely on `names[0]` for its
// single symbol.
std::vector<Ident> parse_name_list(Parser& p) {
  std::vector<Ident> names;
  Checkpoint list = open_node(p, NodeKind::NameList);
  while (true) {
    check_cancelled(p);
    // Accepts a trailing comma: "A, B, : T" gives two names.
    if (at(p, TokenKind::Colon) && !names.empty()) break;
    Ident id = parse_ident(p, IdentMode::Plain);
    if (id.kibitz && id.ok()) widen_past_cursor(p);
    names.push_back(std::move(id));
    if (!at(p, TokenKind::Comma)) break;
    bump(p);
  }
  close_node(p, list);
  return names;
}

// Takes hints in any order until none is left; a repeated hint sets the same bit again.
std::uint16_t parse_hints(Parser& p) {
  std::uint16_t bits = 0;
  while (auto b = parse_hint_directive(p)) bits |= *b;
  return bits;
}

sema::decl::DeclInfo take_decl_info(Parser& p, source::SourcePos first) {
  const DocRange& doc = p.pending_doc;
  // The doc belongs to this declaration when it is anchored at its first token or at the first
  // bracket of its attributes. With a comment above "[Foo] X: T" the anchor is the bracket and not
  // X. Otherwise the doc stays pending.
  if (!doc.start.value || (doc.anchor != first && doc.anchor != p.pending_attr_start)) return {};
  sema::decl::DeclInfo info{doc.start, doc.length};
  // Clearing the start makes the doc usable once. `doc` refers to this same object, so `info` has
  // to be filled before this line.
  p.pending_doc.start = {};
  return info;
}

void keep_doc_from(Parser& p, source::SourcePos from) {
  // Moves the anchor to the current token if it was at `from`. For a comment above "var" at 50
  // with the first name at 54, the anchor goes from 50 to 54 and that name gets the doc.
  if (p.pending_doc.start.value && p.pending_doc.anchor == from) p.pending_doc.anchor = p.current.start;
}

void bump_keeping_doc(Parser& p) {
  // Saved first, because bump replaces `current` and the old position is needed to recognise the
  // anchor.
  const source::SourcePos keyword = p.current.start;
  bump(p);
  keep_doc_from(p, keyword);
}

source::SourcePos expect_semicolon(Parser& p) {
  // Taken before the token is consumed. The result is the position of the ";" or 0 when it is
  // missing, which callers test through `end.value`.
  source::SourcePos at_pos = p.current.start;
  return expect_token(p, TokenKind::Semicolon) ? at_pos : source::SourcePos{};
}

// The begin and end calls bracket the whole section. parse_type_declaration may mark it when the
// cursor is on a forward declaration, so that the run reaches the full declaration before it is
// stopped here.
void parse_type_section(Parser& p, sema::KibitzSite site) {
  sema::decl::begin_type_section(p.sema, p.current.start);
  parse_section(p, site, NodeKind::TypeSection, [&](Checkpoint& n) { parse_type_declaration(p, n, site); });
  // The stop applies to active runs other than Hover; a hover run goes on past the section.
  if (sema::decl::end_type_section(p.sema) && p.cursor.active() && p.cursor.kibitz_mode() != sema::KibitzMode::Hover) {
    kibitz_unwind(p.cursor);
  }
}

void parse_const_section(Parser& p, sema::KibitzSite site) {
  parse_section(p, site, NodeKind::ConstSection, [&](Checkpoint& n) { parse_const_declaration(p, n); });
}

std::optional<std::uint16_t> parse_hint_directive(Parser& p) {
  // "library" arrives as a token kind of its own and not as a directive, hence the different test.
  if (at(p, TokenKind::Library)) {
    bump(p);
    return flag_bit(types::SymFlag::Library);
  }
  if (at_directive(p, DirectiveKind::Deprecated)) {
    bump(p);
    // The optional message after "deprecated" is skipped; the symbol gets just the flag.
    if (at(p, TokenKind::StringLiteral)) bump(p);
    return flag_bit(types::SymFlag::Deprecated);
  }
  if (at_directive(p, DirectiveKind::Experimental)) {
    bump(p);
    return flag_bit(types::SymFlag::Experimental);
  }
  if (at_directive(p, DirectiveKind::Platform)) {
    bump(p);
    return flag_bit(types::SymFlag::Platform);
  }
  if (at(p, TokenKind::Kibitz) && p.cursor.completion()) {
    stop_with_token_class(p, sema::TokenClass::HintDirective);
  }
  return std::nullopt;
}

namespace {

// A routine, or a section whose first declaration takes the attributes
// written before its keyword.
bool takes_attributes(const Parser& p) {
  // Label and exports are not in this set, so attributes written before those keywords are
  // dropped.
  switch (p.current.kind) {
    case TokenKind::Class:
    case TokenKind::Constructor:
    case TokenKind::Destructor:
    case TokenKind::Function:
    case TokenKind::Procedure:
    case TokenKind::Type:
    case TokenKind::Const:
    case TokenKind::ResourceString:
    case TokenKind::Var:
    case TokenKind::ThreadVar: return true;
    default: return false;
  }
}

}  // namespace

// Runs one section or routine per round until a token that starts neither, which is left unread
// for the caller. Attributes can cross from one round to the next, as when a list at the end of a
// const section belongs to the procedure after it.
void parse_declaration_sections(Parser& p, sema::KibitzSite site) {
  while (true) {
    check_cancelled(p);
    if (at(p, TokenKind::OpenBracket)) {
      // The declaration these lists belong to has no node yet, so they get a node of their own in
      // front of it.
      Checkpoint dangling = open_node(p, NodeKind::DanglingPrefix);
      read_attributes(p);
      close_node(p, dangling);
    }
    // Those read here or left by the section before go to what follows, or nowhere.
    if (p.pending_attr_start.value && !takes_attributes(p)) drop_pending_attributes(p);
    switch (p.current.kind) {
      case TokenKind::Type: parse_type_section(p, site); break;
      case TokenKind::Const: parse_const_section(p, site); break;
      case TokenKind::ResourceString:
        parse_section(p, site, NodeKind::ResourceStringSection,
                      [&](Checkpoint& n) { parse_resourcestring_declaration(p, n); });
        break;
      case TokenKind::Var:
        parse_section(p, site, NodeKind::VarSection,
                      [&](Checkpoint& n) { parse_var_declaration(p, DeclKind::Var, n); });
        break;
      case TokenKind::ThreadVar:
        parse_section(p, site, NodeKind::ThreadVarSection,
                      [&](Checkpoint& n) { parse_var_declaration(p, DeclKind::ThreadVar, n); });
        break;
      case TokenKind::Label: parse_comma_list(p, NodeKind::LabelSection, [&] { parse_label_declaration(p); }); break;
      case TokenKind::Exports: parse_comma_list(p, NodeKind::ExportsClause, [&] { parse_exports_item(p); }); break;
      case TokenKind::Class:
      case TokenKind::Constructor:
      case TokenKind::Destructor:
      case TokenKind::Function:
      case TokenKind::Procedure: parse_routine_declaration(p, site); break;
      case TokenKind::Kibitz:
        if (p.cursor.completion()) {
          stop_with_context(p, sema::CompletionContext::of(sema::CompletionTag::Decl, std::uint8_t(site)));
        }
        // Outside completion the cursor token is not consumed, and the caller decides what it
        // means there.
        return;
      default: return;
    }
  }
}

}  // namespace parser
