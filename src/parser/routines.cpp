#include "parser/routines.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/attributes.h"
#include "parser/decls.h"
#include "parser/exprs.h"
#include "parser/generic_params.h"
#include "parser/params.h"
#include "parser/skim.h"
#include "parser/skip.h"
#include "parser/statements.h"
#include "parser/type_exprs.h"
#include "sema/decl.h"
#include "sema/lookup.h"
#include "sema/scope.h"
#include "sema/signature.h"
#include "utils/ascii.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace parser {
namespace {

using lexer::DirectiveKind;
using sema::KibitzSite;
using sema::decl::RoutineHeading;
using syntax::NodeKind;
using types::RoutineKind;

std::uint16_t routine_bit(types::RoutineFlag f) { return static_cast<std::uint16_t>(1u << std::uint8_t(f)); }

bool body_may_follow(KibitzSite site) {
  return site == KibitzSite::ProgramBlock || site == KibitzSite::Implementation || site == KibitzSite::LocalDecl;
}

// The words that continue a directive list.
[[gnu::always_inline]] inline bool is_routine_directive(const ParserToken& t) {
  if (t.kind == TokenKind::Inline || t.kind == TokenKind::Library || t.kind == TokenKind::Of) return true;
  if (t.kind != TokenKind::Directive) return false;
  switch (static_cast<DirectiveKind>(t.payload)) {
    case DirectiveKind::Abstract:
    case DirectiveKind::Assembler:
    case DirectiveKind::Cdecl:
    case DirectiveKind::Delayed:
    case DirectiveKind::Deprecated:
    case DirectiveKind::DispId:
    case DirectiveKind::Dynamic:
    case DirectiveKind::Experimental:
    case DirectiveKind::Export:
    case DirectiveKind::External:
    case DirectiveKind::Far:
    case DirectiveKind::Final:
    case DirectiveKind::Forward:
    case DirectiveKind::Local:
    case DirectiveKind::Message:
    case DirectiveKind::Near:
    case DirectiveKind::NoReturn:
    case DirectiveKind::Overload:
    case DirectiveKind::Override:
    case DirectiveKind::Pascal:
    case DirectiveKind::Platform:
    case DirectiveKind::Register:
    case DirectiveKind::Reintroduce:
    case DirectiveKind::Resident:
    case DirectiveKind::Safecall:
    case DirectiveKind::Static:
    case DirectiveKind::Stdcall:
    case DirectiveKind::Unsafe:
    case DirectiveKind::VarArgs:
    case DirectiveKind::Virtual:
    case DirectiveKind::Winapi: return true;
    default: return false;
  }
}

// A routine's type parameters; a method implementation's are numbered after
// those of its class.
std::vector<types::Sym> declare_type_params(Parser& p, const std::vector<TypeParamGroup>& groups,
                                           types::Ty container) {
  return sema::decl::declare_type_param_names(p.sema, groups, container);
}

// The ";" after a heading: optional when a directive followed a ";".
inline source::SourcePos heading_semicolon(Parser& p, const RoutineHeading& heading) {
  source::SourcePos pos = p.current.start;
  if (heading.heading_flags & heading_flag::DirectiveAfterSemicolon) {
    if (!at(p, TokenKind::Semicolon)) return {};
    bump(p);
    return pos;
  }
  return expect_token(p, TokenKind::Semicolon) ? pos : source::SourcePos{};
}

// The ";" after a routine's body, as expect_token reads it: the next
// routine most often follows.
[[gnu::always_inline]] inline bool expect_body_semicolon(Parser& p) {
  if (!at(p, TokenKind::Semicolon)) return missed_token(p, TokenKind::Semicolon, 0);
  if (!bump_to_next_routine(p)) bump(p);
  return true;
}

// A routine's name: the last segment of a possibly qualified name, the
// container that the qualification names, and what the name resolves to.
struct RoutineName {
  IdentView name;
  std::vector<TypeParamGroup> type_params;
  types::Ty container;
  types::ObjectDef container_def;  // the container's, read with it
  types::Sym found;
  types::Sym found_in_interface;  // at unit level of an implementation part
  bool qualified = false;
};

// What resolve_method_name finds first for a name of arity 0 in an object
// type without helpers, of definition `def`: the type's own member of the
// name, or 0. Methods are
// most often implemented in the order they are declared, so the member after
// the last heading's is compared first; a key is in a table only once, so
// the entry of the name there is the one a lookup finds.
types::Sym own_member(Parser& p, types::ObjectDef def, std::string_view name) {
  const types::SymTable& members = p.sema.database().ObjectDef_data(def).members;
  std::span<const types::SymTable::Entry> entries = members.iter();
  if (p.next_member < entries.size()) {
    const types::SymTable::Entry& next = entries[p.next_member];
    if (next.key.arity == 0 && next.value && utils::ascii::eq_ignore_case(next.key.name, name)) {
      ++p.next_member;
      return next.value;
    }
  }
  const types::SymTable::Entry* found = members.find_entry(name, 0);
  if (!found || !found->value) return {};
  p.next_member = static_cast<std::uint32_t>(found - entries.data()) + 1;
  return found->value;
}

// A method implemented under its type's name is that type's own: a helper's
// method of the same name is implemented under the helper's name.
types::Sym resolve_in_container(Parser& p, types::Ty container, types::ObjectDef def, std::string_view name,
                                std::uint8_t arity, RoutineKind kind) {
  std::uint8_t group = types::sym::routine_kind_group(kind);
  constexpr std::uint16_t kOwn = sema::lookup::NoHelpers;
  if (group <= 2) {
    if (auto special = types::sym::special_member_name(group, name)) {
      if (types::Sym s = sema::lookup::resolve_method_name(p.sema, container, special->view(), arity, kOwn)) return s;
    }
  } else if (arity == 0) {
    if (types::Sym s = own_member(p, def, name)) return s;
  }
  return sema::lookup::resolve_method_name(p.sema, container, name, arity, kOwn);
}

// A qualifying name of a heading, as resolve_method_name resolves it. A
// code-insight run that skims headings keeps the lookup cache's answer for
// the first name at hand: the next heading most often names the same type.
types::Sym resolve_qualifier(Parser& p, types::Ty container, std::string_view name, std::uint8_t arity) {
  if (container || arity != 0 || !p.cursor.active() || (p.cursor.skim & kReadEveryHeading)) {
    return sema::lookup::resolve_method_name(p.sema, container, name, arity);
  }
  std::size_t depth = p.sema.scopes.size();
  if (const sema::LookupCache::Answer* a = p.sema.lookup_cache.find_kept(p.heading_qualifier, depth, name, 0, 0)) {
    return a->sym;
  }
  types::Sym sym = sema::lookup::resolve_method_name(p.sema, {}, name, 0);
  p.heading_qualifier = p.sema.lookup_cache.keep(depth, name, 0, 0);
  return sym;
}

// A heading's name as parse_ident_view reads it, inline for a plain
// identifier of the text being read: no retag, no escape, no error.
[[gnu::always_inline]] inline IdentView read_heading_name(Parser& p, IdentMode mode) {
  const ParserToken& t = p.current;
  if (!at(p, TokenKind::Ident) || !read_from_lexer_text(p, t) ||
      std::uint64_t(t.offset) + t.length > p.lexer.text_len()) {
    return parse_ident_view(p, mode);
  }
  IdentView id{{p.lexer.text().data() + t.offset, t.length}, t.start, t.length};
  bump(p);
  if (at(p, TokenKind::Kibitz) && p.current.start.value == id.start.value + id.length) {
    id.kibitz = true;
    CORVANE_LOG(Debug, "tessit_parser::name", "Kibitz identifier: {}", id.text);
  }
  return id;
}

// A name of a method resolution clause at the cursor: its target; every
// mode but Hover ends the parse there.
void stop_at_clause_target(Parser& p, const sema::expr::Operand& target) {
  if (sema::expr::record_cursor_target(p.sema, target, p.cursor.kibitz_mode()) &&
      p.cursor.kibitz_mode() != sema::KibitzMode::Hover) {
    kibitz_unwind(p.cursor);
  }
}

// "TBox<T>." of an implementation heading: a parameter name at the cursor
// designates the type's own parameter of its place.
void name_qualifier_type_param(Parser& p, types::Sym type, const std::vector<TypeParamGroup>& groups) {
  std::size_t index = 0;
  for (const TypeParamGroup& group : groups) {
    for (const sema::decl::TypeParamName& param : group.params) {
      if (param.kibitz) {
        std::span<const types::Sym> own = type.type_params(p.sema.database());
        if (index < own.size()) p.sema.code_insight.sym = own[index];
        return;
      }
      ++index;
    }
  }
}

RoutineName parse_routine_name(Parser& p, RoutineKind kind) {
  IdentMode mode = kind == RoutineKind::ClassOperator ? IdentMode::OperatorName : IdentMode::Plain;
  RoutineName r;
  while (true) {
    check_cancelled(p);
    r.name = read_heading_name(p, mode);
    if (r.name.kibitz && r.name.ok()) widen_past_cursor(p);
    r.type_params.clear();
    if (at(p, TokenKind::LessThan)) r.type_params = parse_type_param_list(p);
    // Most names have no type parameters: no count is worked out for them.
    std::uint8_t arity = r.type_params.empty() ? std::uint8_t{0} : type_param_count(r.type_params);
    if (!at(p, TokenKind::Dot)) {
      if (!r.name.ok()) return r;
      // Unqualified, a heading implements only a routine of its own scope.
      if (r.container) {
        r.found = resolve_in_container(p, r.container, r.container_def, r.name.text, arity, kind);
      } else {
        r.found = sema::scope::resolve_decl_name(p.sema, r.name.text, 0);
        r.found_in_interface = sema::scope::resolve_interface_name(p.sema, r.name.text, 0);
      }
      return r;
    }
    bump(p);
    r.qualified = true;
    types::Sym segment =
        r.name.ok() ? resolve_qualifier(p, r.container, r.name.text, arity) : types::Sym{};
    if (sema::lookup::ObjectTypeOf object = sema::lookup::object_type_sym(p.sema, segment); object.ty) {
      r.container = object.ty;
      r.container_def = object.def;
      if (r.name.kibitz) p.sema.code_insight.sym = segment;
      if (!r.type_params.empty()) name_qualifier_type_param(p, segment, r.type_params);
    }
  }
}

// A method implemented under its type's name whose body a code-insight run
// skims, of a type that declares one routine of the name: the skim passes
// its heading as tokens of the plain shape "(A, B: T; const C: U): R;", and
// the types are resolved only once the body is passed.
struct SkimmedHeading {
  // One word: an identifier or "string".
  struct TypeWord {
    std::string_view name;  // empty: "string"
  };
  struct Group {
    TypeWord type;
    std::uint8_t end;  // one past its last parameter
  };
  static constexpr std::size_t kMaxParams = 16;

  SkimmedHeading(types::Ty container, const sema::decl::SoleDeclaration& declared)
      : scope(sema::scope::ScopeKind::container(container)), declared(declared) {}

  // The container's scope, built well ahead of its push: a kind built just
  // before the call is stored and at once loaded back whole, which stalls.
  sema::scope::ScopeKind scope;
  sema::decl::SoleDeclaration declared;
  std::uint8_t param_count = 0;
  std::uint8_t group_count = 0;
  bool parens = false;
  std::optional<TypeWord> result;
  source::SourcePos semicolon;
  // Set up to the counts only: a heading has a parameter or two, and clearing
  // every slot cost more than the rest of the setup.
  union {
    std::array<sema::decl::ImplementationParam, kMaxParams> params;  // types set by resolve_skimmed_types
  };
  union {
    std::array<types::ParamModifier, kMaxParams> modifiers;
  };
  union {
    std::array<Group, kMaxParams> groups;
  };
};

bool pass_type_word(Parser& p, SkimmedHeading::TypeWord& word) {
  if (at(p, TokenKind::String)) {
    word.name = {};
    bump(p);
    return true;
  }
  if (!at(p, TokenKind::Ident)) return false;
  word.name = token_text(p, p.current);
  bump(p);
  return !at(p, TokenKind::Dot) && !at(p, TokenKind::LessThan);
}

types::ParamModifier pass_modifier(Parser& p) {
  types::ParamModifier m = types::ParamModifier::None;
  if (at(p, TokenKind::Const)) m = types::ParamModifier::Const;
  else if (at(p, TokenKind::Var)) m = types::ParamModifier::Var;
  else if (at_directive(p, DirectiveKind::Out)) m = types::ParamModifier::Out;
  if (m != types::ParamModifier::None) bump(p);
  return m;
}

// The doc-comment state is cleared where parse_parameter_group clears it.
bool pass_heading_tokens(Parser& p, SkimmedHeading& h) {
  if (at(p, TokenKind::OpenParen)) {
    h.parens = true;
    bump(p);
    while (!at(p, TokenKind::CloseParen)) {
      if (h.group_count == SkimmedHeading::kMaxParams) return false;
      p.pending_doc.start = {};
      types::ParamModifier modifier = pass_modifier(p);
      while (true) {
        p.pending_doc.start = {};
        if (!at(p, TokenKind::Ident) || h.param_count == SkimmedHeading::kMaxParams) return false;
        // Set field by field: a record built whole is stored and loaded back, which stalls.
        h.modifiers[h.param_count] = modifier;
        sema::decl::ImplementationParam& param = h.params[h.param_count++];
        param.name = token_text(p, p.current);
        param.start = p.current.start;
        param.length = p.current.length;
        bump(p);
        if (!at(p, TokenKind::Comma)) break;
        bump(p);
      }
      if (!at(p, TokenKind::Colon)) return false;
      bump(p);
      SkimmedHeading::Group& group = h.groups[h.group_count++];
      group.end = h.param_count;
      if (!pass_type_word(p, group.type)) return false;
      if (at(p, TokenKind::Semicolon)) bump(p);
      else if (!at(p, TokenKind::CloseParen)) return false;
    }
    bump(p);
  }
  if (at(p, TokenKind::Colon)) {
    bump(p);
    if (!pass_type_word(p, h.result.emplace())) return false;
  }
  if (!at(p, TokenKind::Semicolon)) return false;
  // Set once the heading is passed: a stop while the token after it is read
  // is a stop in the heading.
  source::SourcePos semicolon = p.current.start;
  if (!bump_to_routine_rest(p)) bump(p);
  h.semicolon = semicolon;
  return true;
}

// A stop at the cursor inside the heading finds the scopes that reading
// the heading would have opened.
bool pass_plain_heading(Parser& p, void* context) {
  auto& h = *static_cast<SkimmedHeading*>(context);
  try {
    return pass_heading_tokens(p, h);
  } catch (const sema::KibitzStop&) {
    sema::scope::push_scope(p.sema, h.scope);
    throw;
  }
}

// As parse_type_reference resolves the word inside the container's scope.
// Only the lookups read that scope: it is opened at the first word whose
// answer the lookup cache does not hold for it unopened, and `opened` is set.
[[gnu::always_inline]] inline types::Ty resolve_type_word(Parser& p, const SkimmedHeading& h,
                                                        const SkimmedHeading::TypeWord& word, bool& opened) {
  if (word.name.empty()) return sema::builtins_of::string(p.sema);
  if (!opened) {
    if (std::optional<types::Ty> held = sema::scope::held_type_in_container(p.sema, h.scope.ty, word.name)) {
      return *held;
    }
    sema::scope::push_scope(p.sema, h.scope);
    opened = true;
  }
  return sema::lookup::resolve_type_ref(p.sema, {}, word.name, 0, false);
}

// The types of a skimmed heading, resolved in the order the parse resolves
// them: each parameter's (its group's), then the result's.
types::Ty resolve_skimmed_types(Parser& p, SkimmedHeading& h) {
  bool opened = false;
  std::uint8_t first = 0;
  for (std::uint8_t g = 0; g < h.group_count; ++g) {
    types::Ty ty = resolve_type_word(p, h, h.groups[g].type, opened);
    for (std::uint8_t i = first; i < h.groups[g].end; ++i) h.params[i].ty = ty;
    first = h.groups[g].end;
  }
  types::Ty result = h.result ? resolve_type_word(p, h, *h.result, opened) : types::Ty{};
  if (opened) sema::scope::pop_scope(p.sema);
  return result;
}

// The heading the parse would have read.
RoutineHeading skimmed_heading(const SkimmedHeading& h, types::Ty result, RoutineKind kind) {
  RoutineHeading heading;
  heading.kind = kind;
  if (h.parens) {
    std::vector<sema::decl::ParamEntry>& list = heading.params.emplace();
    list.reserve(h.param_count);
    for (std::uint8_t i = 0; i < h.param_count; ++i) {
      const sema::decl::ImplementationParam& param = h.params[i];
      sema::decl::ParamEntry entry;
      entry.name = runestr::RuneStr(param.name);
      entry.name_start = param.start;
      entry.name_len = param.length;
      entry.modifier = h.modifiers[i];
      entry.ty = param.ty;
      list.push_back(std::move(entry));
    }
  }
  heading.result = result;
  return heading;
}

// The declaration a heading implements when it may be passed by
// pass_plain_heading: a plain method of a type that declares one routine of
// the name, read by a code-insight run that does not read every heading.
sema::decl::SoleDeclaration skimmable_declaration(Parser& p, const RoutineName& name, RoutineKind kind,
                                                  KibitzSite site) {
  if (!p.cursor.active() || (p.cursor.skim & kReadEveryHeading) || !body_may_follow(site)) return {};
  if (!name.qualified || !name.container || !name.name.ok() || name.name.kibitz || !name.type_params.empty()) {
    return {};
  }
  if (kind == RoutineKind::ClassOperator || p.nesting >= sema::kMaxNesting) return {};
  return sema::decl::sole_method_declaration(p.sema, name.found);
}

// What reading the skimmed heading would have declared: the symbol it implements.
types::Sym declare_skimmed(Parser& p, SkimmedHeading& h, const RoutineName& name, RoutineKind kind,
                           const sema::decl::DeclInfo& info) {
  types::Ty result = resolve_skimmed_types(p, h);
  types::Sym sym;
  if (sema::decl::implement_sole_declaration(p.sema, h.declared, h.parens, {h.params.data(), h.param_count})) {
    sym = h.declared.sym;
  } else {
    CORVANE_LOG(Debug, "tessit_parser::routines", "no declaration for method implementation {}",
                name.name.text);
    sym = sema::decl::declare_unmatched_method(p.sema, info, decl_name(name.name), kind, name.container);
    sema::decl::declare_routine(p.sema, sym, skimmed_heading(h, result, kind));
  }
  return sym;
}

// The heading, the local declarations and the body passed by one skim; a
// stop at the cursor in the body finds what the heading declared.
bool implement_skimmed(Parser& p, const sema::decl::SoleDeclaration& declared, const RoutineName& name,
                       RoutineKind kind, const sema::decl::DeclInfo& info, Checkpoint& node,
                       source::SourcePos start) {
  SkimmedHeading h(name.container, declared);
  bool passed = false;
  try {
    passed = skim_heading_and_rest(p, HeadingPass{pass_plain_heading, &h});
  } catch (const sema::KibitzStop&) {
    if (h.semicolon.value) declare_skimmed(p, h, name, kind, info);
    throw;
  }
  if (!passed) return false;
  types::Sym sym = declare_skimmed(p, h, name, kind, info);
  ++p.bodies_skimmed;
  ++p.headings_skimmed;
  source::SourcePos end = h.semicolon;
  source::SourcePos semicolon = p.current.start;
  if (expect_body_semicolon(p)) end = semicolon;
  sema::decl::pending_set_remove(p.sema, sym);
  finish_decl_node(p, node, sym, start, end, name.name.start, name.name.length);
  return true;
}

}  // namespace

types::Ty parse_return_type(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::ReturnType);
  types::Ty ty;
  if (expect_token(p, TokenKind::Colon)) {
    std::optional<types::Ty> lone = read_lone_type_name(p, TokenKind::Semicolon, TokenKind::Semicolon);
    ty = lone ? *lone : parse_type_reference(p, TypeRefKind::unspecified());
  }
  close_node(p, node);
  return ty;
}

// The cursor right after a heading's ";", on its line: a directive is expected there.
bool directive_expected_at_cursor(Parser& p, const ParserToken& next) {
  if (!at(p, TokenKind::Semicolon) || next.kind != TokenKind::Kibitz || !p.cursor.completion()) return false;
  sema::TokenPosition semicolon = sema::token_position(p.sema, p.current.start);
  sema::TokenPosition cursor = sema::token_position(p.sema, next.start);
  return semicolon.file == cursor.file && semicolon.line == cursor.line;
}

namespace {

// The directive `t`: `current`, or the token after the ";" at `current`,
// which is read with it.
void read_routine_directive(Parser& p, HeadingKind kind, RoutineHeading& heading, ParserToken t) {
  if (at(p, TokenKind::Semicolon)) bump(p);
  auto set = [&](types::RoutineFlag f) { heading.routine_flags |= routine_bit(f); };
  if (t.kind == TokenKind::Inline) {
    bump(p);
    return;
  }
  if (t.kind == TokenKind::Of) {
    bump(p);
    expect_token(p, TokenKind::Object);
    set(types::RoutineFlag::OfObject);
    return;
  }
  if (t.kind == TokenKind::Library) {
    heading.hint_flags |= parse_hint_directive(p).value_or(0);
    return;
  }
  switch (static_cast<DirectiveKind>(t.payload)) {
    case DirectiveKind::Deprecated:
    case DirectiveKind::Experimental:
    case DirectiveKind::Platform: heading.hint_flags |= parse_hint_directive(p).value_or(0); return;
    case DirectiveKind::DispId: parse_dispid_clause(p); return;
    case DirectiveKind::External:
      heading.heading_flags |= heading_flag::NoBody | heading_flag::Imported;
      parse_external_clause(p);
      return;
    case DirectiveKind::Message:
      bump(p);
      parse_message_value(p);
      set(types::RoutineFlag::Dynamic);
      return;
    default: break;
  }
  bump(p);
  switch (static_cast<DirectiveKind>(t.payload)) {
    case DirectiveKind::Abstract: set(types::RoutineFlag::Abstract); break;
    case DirectiveKind::Cdecl: heading.calling_convention = types::CallingConvention::Cdecl; break;
    case DirectiveKind::Pascal: heading.calling_convention = types::CallingConvention::Pascal; break;
    case DirectiveKind::Register: heading.calling_convention = types::CallingConvention::Register; break;
    case DirectiveKind::Safecall: heading.calling_convention = types::CallingConvention::Safecall; break;
    case DirectiveKind::Stdcall: heading.calling_convention = types::CallingConvention::Stdcall; break;
    case DirectiveKind::Dynamic: set(types::RoutineFlag::Dynamic); break;
    case DirectiveKind::Final: set(types::RoutineFlag::Final); break;
    case DirectiveKind::Forward: heading.heading_flags |= heading_flag::NoBody; break;
    case DirectiveKind::NoReturn:
      if (kind == HeadingKind::Routine || kind == HeadingKind::Method) set(types::RoutineFlag::NoReturn);
      break;
    case DirectiveKind::Overload: set(types::RoutineFlag::Overload); break;
    case DirectiveKind::Override: set(types::RoutineFlag::Override); break;
    case DirectiveKind::Static: heading.routine_flags &= static_cast<std::uint16_t>(~routine_bit(types::RoutineFlag::OfObject)); break;
    case DirectiveKind::VarArgs: set(types::RoutineFlag::VarArgs); break;
    case DirectiveKind::Virtual: set(types::RoutineFlag::Virtual); break;
    default: break;  // assembler, delayed, export, far, local, near, reintroduce, resident, unsafe, winapi
  }
}

// One directive, with the ";" before it; false (nothing consumed) at
// anything else. Inline in the heading reader: most headings end at a ";"
// that no directive follows.
[[gnu::always_inline]] inline bool parse_routine_directive(Parser& p, HeadingKind kind, RoutineHeading& heading) {
  ParserToken t = at(p, TokenKind::Semicolon) ? peek_token(p) : p.current;
  if (t.kind == TokenKind::Kibitz && directive_expected_at_cursor(p, t)) {
    bump(p);
    stop_with_token_class(p, sema::TokenClass::ProcedureDirective);
  }
  if (!is_routine_directive(t)) return false;
  read_routine_directive(p, kind, heading, t);
  return true;
}

// parse_heading_tail's body, inline in the method heading reader too.
[[gnu::always_inline]] inline void read_heading_tail(Parser& p, HeadingKind kind, RoutineHeading& heading) {
  if (at(p, TokenKind::OpenParen)) parse_formal_parameters(p, heading.params);
  if (at(p, TokenKind::Colon)) heading.result = parse_return_type(p);
  while (true) {
    check_cancelled(p);
    bool after_semicolon = at(p, TokenKind::Semicolon);
    if (!parse_routine_directive(p, kind, heading)) break;
    if (after_semicolon) heading.heading_flags |= heading_flag::DirectiveAfterSemicolon;
  }
}

}  // namespace

RoutineHeading parse_heading_tail(Parser& p, HeadingKind kind, KibitzSite, RoutineKind routine) {
  RoutineHeading heading;
  heading.kind = routine;
  read_heading_tail(p, kind, heading);
  return heading;
}

void parse_routine_body(Parser& p, types::Ty routine) {
  within_node(p, NodeKind::RoutineBody, [&](std::uint32_t) {
    if (!enter_nesting(p)) return;
    // The declarations of an anonymous method are no statements.
    const bool outer = p.in_statements;
    p.in_statements = false;
    // A routine passed whole by a skim needs no scope of its own.
    if (skim_routine_rest(p)) {
      ++p.bodies_skimmed;
    } else {
      sema::scope::push_scope(p.sema, sema::scope::ScopeKind::routine(routine));
      if (!at(p, TokenKind::Begin) && !at(p, TokenKind::Asm)) parse_declaration_sections(p, KibitzSite::LocalDecl);
      if (at(p, TokenKind::Begin) || at(p, TokenKind::Asm)) parse_body_block(p);
      else expect_token(p, TokenKind::Begin);
      sema::scope::pop_scope(p.sema);
    }
    p.in_statements = outer;
    leave_nesting(p);
  });
}

void parse_routine_declaration(Parser& p, KibitzSite site) {
  Checkpoint node = open_node(p, NodeKind::None);
  sema::decl::DeclInfo info = take_decl_info(p);
  source::SourcePos start = declaration_start(p, info, p.current.start);
  // Those read before the heading; a new routine keeps them, an implementation does not.
  std::vector<types::Attribute> attributes;
  if (!p.pending_attributes.empty()) attributes.swap(p.pending_attributes);
  p.pending_attr_start = {};
  source::SourcePos class_pos;
  if (at(p, TokenKind::Class)) {
    class_pos = p.current.start;
    bump(p);
  }
  std::optional<RoutineKind> kind = routine_kind_at(p, class_pos.value != 0);
  if (!kind) {
    if (!class_pos.value) utils::panic("Expect method keyword");
    if (at(p, TokenKind::Kibitz) && p.cursor.completion()) stop_with_token_class(p, sema::TokenClass::ClassMethod);
    set_node_kind(p, node, NodeKind::DanglingPrefix);
    close_node(p, node);
    return;
  }
  set_node_kind(p, node, NodeKind::RoutineDeclaration);
  bump(p);
  RoutineName name = parse_routine_name(p, *kind);
  if (sema::decl::SoleDeclaration declared = skimmable_declaration(p, name, *kind, site);
      declared.ty && implement_skimmed(p, declared, name, *kind, info, node, start)) {
    return;
  }
  if (name.container) sema::scope::push_scope(p.sema, sema::scope::ScopeKind::container(name.container));
  std::vector<types::Sym> type_param_syms;
  if (!name.type_params.empty()) {
    sema::scope::push_scope(p.sema, sema::scope::ScopeKind::type_params());
    type_param_syms = declare_type_params(p, name.type_params, name.container);
  }
  RoutineHeading heading = parse_heading_tail(p, HeadingKind::Routine, site, *kind);
  heading.own_type_params = static_cast<std::uint8_t>(std::min<std::size_t>(type_param_syms.size(), 254));
  types::Sym sym;
  bool with_body = body_may_follow(site) && !(heading.heading_flags & heading_flag::NoBody);
  for (types::Sym candidate : {name.found, name.found_in_interface}) {
    if (!body_may_follow(site) || !candidate || sym) continue;
    sym = sema::decl::implement_method_declaration(p.sema, candidate, heading);
  }
  if (sym && !type_param_syms.empty()) sema::decl::take_type_param_constraints(p.sema, sym, type_param_syms);
  if (!sym && name.name.ok()) {
    if (name.qualified) {
      CORVANE_LOG(Debug, "tessit_parser::routines", "no declaration for method implementation {}",
                  name.name.text);
      sym = sema::decl::declare_unmatched_method(p.sema, info, decl_name(name.name), *kind, name.container);
    } else {
      sym = sema::decl::declare(p.sema, info, decl_name(name.name), sema::decl::DeclKind::Method,
                                static_cast<std::uint8_t>(*kind));
    }
    if (!type_param_syms.empty()) sym.set_type_params(p.sema.database(), std::move(type_param_syms));
    if (!attributes.empty()) sym.set_attrs(p.sema.database(), std::move(attributes));
    sema::decl::declare_routine(p.sema, sym, heading);
  }
  source::SourcePos end = heading_semicolon(p, heading);
  if (!name.type_params.empty()) sema::scope::pop_scope(p.sema);
  if (name.container) sema::scope::pop_scope(p.sema);
  if (!with_body) {
    release_params(p, heading.params);
    if (sym && (heading.heading_flags & heading_flag::Imported) && body_may_follow(site)) {
      // Where a body may follow, an imported routine's heading is its
      // implementation: nothing is awaited.
      sema::decl::pending_set_remove(p.sema, sym);
      if (name.name.kibitz) {
        p.sema.code_insight.sym = sym;
        p.sema.code_insight.in_method_impl = true;
      }
    } else if (sym) {
      sema::decl::pending_set_insert(p.sema, sym);
    }
  } else {
    types::Ty routine = sym ? p.sema.database().Sym_data(sym).ty : types::Ty{};
    if (!routine) routine = sema::decl::declare_routine(p.sema, {}, heading);
    release_params(p, heading.params);
    // Until its body is read a routine has no place, as a declared one waits
    // for its body: a call of it at the cursor is found once the body ends.
    if (sym) sema::decl::pending_set_insert(p.sema, sym);
    parse_routine_body(p, routine);
    source::SourcePos semicolon = p.current.start;
    if (expect_body_semicolon(p)) end = semicolon;
    if (sym) {
      sema::decl::pending_set_remove(p.sema, sym);
      if (name.name.kibitz) {
        p.sema.code_insight.sym = sym;
        p.sema.code_insight.in_method_impl = true;
      }
    }
  }
  if (sym) finish_decl_node(p, node, sym, start, end, name.name.start, name.name.length);
  else close_node(p, node);
}

void parse_method_declaration(Parser& p, KibitzSite site, Checkpoint& node, source::SourcePos class_pos) {
  const source::SourcePos first = class_pos.value ? class_pos : p.current.start;
  sema::decl::DeclInfo info = take_decl_info(p, first);
  source::SourcePos start = declaration_start(p, info, first);
  std::optional<RoutineKind> kind = routine_kind_at(p, class_pos.value != 0);
  // A member list reads "operator" without "class" as an operator heading too.
  if (!kind && at_directive(p, DirectiveKind::Operator)) kind = RoutineKind::ClassOperator;
  if (!kind) utils::panic("Method keyword");
  bump(p);
  IdentView name = read_heading_name(p, *kind == RoutineKind::ClassOperator ? IdentMode::OperatorName : IdentMode::Plain);
  if (name.kibitz && name.ok()) widen_past_cursor(p);
  bool plain_routine = *kind == RoutineKind::Procedure || *kind == RoutineKind::Function;
  if (site == static_cast<KibitzSite>(types::ObjectKind::Class) && plain_routine &&
      (at(p, TokenKind::Dot) || (at(p, TokenKind::LessThan) && token_after_type_args(p) == TokenKind::Dot))) {
    parse_method_resolution_clause(p, name, node);
    return;
  }
  set_node_kind(p, node, NodeKind::RoutineDeclaration);
  std::vector<TypeParamGroup> type_params;
  if (at(p, TokenKind::LessThan)) type_params = parse_type_param_list(p);
  types::Sym sym;
  if (name.ok()) {
    sym = sema::decl::declare(p.sema, info, decl_name(name), sema::decl::DeclKind::Method,
                              static_cast<std::uint8_t>(*kind));
  }
  attach_attributes(p, {&sym, 1});
  if (!type_params.empty()) {
    sema::scope::push_scope(p.sema, sema::scope::ScopeKind::type_params());
    sema::decl::declare_type_params(p.sema, sym, type_params);
  }
  RoutineHeading heading;
  heading.kind = *kind;
  read_heading_tail(p, HeadingKind::Method, heading);
  if (type_params.empty()) heading.heading_flags |= sema::decl::kNoOwnTypeParams;
  sema::decl::declare_routine(p.sema, sym, heading);
  release_params(p, heading.params);
  if (!type_params.empty()) sema::scope::pop_scope(p.sema);
  source::SourcePos end = heading_semicolon(p, heading);
  bool interface_like = site == static_cast<KibitzSite>(types::ObjectKind::Interface) ||
                        site == static_cast<KibitzSite>(types::ObjectKind::DispInterface);
  bool abstract = heading.routine_flags & routine_bit(types::RoutineFlag::Abstract);
  if (sym && !interface_like && !abstract) sema::decl::pending_set_insert(p.sema, sym);
  if (sym) finish_decl_node(p, node, sym, start, end, name.start, name.length);
  else close_node(p, node);
}

void parse_method_resolution_clause(Parser& p, const IdentView& interface, Checkpoint& node) {
  set_node_kind(p, node, NodeKind::MethodResolutionClause);
  std::uint8_t arity = at(p, TokenKind::LessThan) ? skip_type_args(p) : 0;
  types::Ty iface = sema::lookup::resolve_type_ref(p.sema, {}, interface.text, arity, false);
  // The interface's own type: its members are those of its declaration.
  types::Sym iface_sym = p.sema.database().Ty_data(iface).sym;
  if (interface.kibitz) {
    sema::expr::Operand named;
    named.sym = iface_sym;
    stop_at_clause_target(p, named);
  }
  expect_token(p, TokenKind::Dot);
  Ident method = parse_ident(p, IdentMode::Plain);
  if (method.kibitz && method.ok()) {
    widen_past_cursor(p);
    types::Ty members = iface_sym ? p.sema.database().Sym_data(iface_sym).ty : iface;
    sema::scope::ResolvedName found =
        sema::scope::resolve_name(p.sema, members ? members : iface, method.value_text.view(), 0,
                                  sema::lookup::FullSearch);
    sema::expr::Operand target;
    target.sym = found.sym;
    target.context_ty = found.container;
    stop_at_clause_target(p, target);
  }
  expect_token(p, TokenKind::Equal);
  Ident implementing = parse_ident(p, IdentMode::Plain);
  if (implementing.kibitz && implementing.ok()) {
    widen_past_cursor(p);
    p.clause_at_cursor = Parser::ClauseAtCursor{sema::scope::current_container(p.sema), implementing.value_text};
  }
  if (at(p, TokenKind::Semicolon)) bump(p);
  else if (!ends_without_semicolon(p)) expect_token(p, TokenKind::Semicolon);
  if (method.ok() && implementing.ok()) {
    sema::ty::add_method_resolution(p.sema, iface, method.value_text, implementing.value_text);
  }
  close_node(p, node);
}

void resolve_clause_at_cursor(Parser& p) {
  if (!p.clause_at_cursor || p.clause_at_cursor->owner != sema::scope::current_container(p.sema)) return;
  Parser::ClauseAtCursor clause = std::move(*p.clause_at_cursor);
  p.clause_at_cursor.reset();
  sema::scope::ResolvedName found =
      sema::scope::resolve_name(p.sema, clause.owner, clause.name.view(), 0, sema::lookup::FullSearch);
  sema::expr::Operand target;
  target.sym = found.sym;
  target.context_ty = found.container;
  stop_at_clause_target(p, target);
}

void parse_external_clause(Parser& p) {
  expect_directive(p, DirectiveKind::External);
  if (at(p, TokenKind::Semicolon)) return;
  if (at_directive(p, DirectiveKind::Name)) {
    parse_name_clause(p);
    if (at_directive(p, DirectiveKind::Dependency)) parse_dependency_clause(p);
    return;
  }
  if (at(p, TokenKind::Object)) bump(p);
  parse_expression(p, 0);
  if (at_directive(p, DirectiveKind::Index)) parse_index_clause(p);
  if (at_directive(p, DirectiveKind::Name)) parse_name_clause(p);
  if (at_directive(p, DirectiveKind::Dependency)) parse_dependency_clause(p);
  if (at_directive(p, DirectiveKind::Delayed)) bump(p);
}

void parse_dispid_clause(Parser& p) {
  Checkpoint node = open_node(p, NodeKind::DispIdClause);
  if (expect_directive(p, DirectiveKind::DispId)) parse_constant_expression(p);
  close_node(p, node);
}

void parse_index_clause(Parser& p) {
  if (expect_directive(p, DirectiveKind::Index)) parse_constant_expression(p);
}

void parse_name_clause(Parser& p) {
  if (expect_directive(p, DirectiveKind::Name)) parse_constant_expression(p);
}

void parse_dependency_clause(Parser& p) {
  if (!expect_directive(p, DirectiveKind::Dependency)) return;
  check_cancelled(p);
  while (true) {
    parse_constant_expression(p);
    if (!at(p, TokenKind::Comma)) return;
    bump(p);
    check_cancelled(p);
    if (at(p, TokenKind::Semicolon)) return;
  }
}

void parse_message_value(Parser& p) { parse_constant_expression(p); }

}  // namespace parser
