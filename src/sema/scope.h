// The scope stack: opening and closing unit, object, enumeration,
// type-parameter, container, routine and section scopes and the with and block
// levels inside a routine, and which scope receives declarations.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runestr/rune_str.h"
#include "sema/state.h"
#include "types/ids.h"

namespace sema::scope {

enum class ScopeKindCode : std::uint8_t {
  Object, Enum, WithTypeParams, WithContainer, Local, Section, With, Block,
};

struct ScopeKind {
  ScopeKindCode code = ScopeKindCode::Block;
  types::Ty ty;            // Object, Enum, WithContainer, Local, With
  bool finalization = false;  // Section

  static ScopeKind object(types::Ty ty) { return {ScopeKindCode::Object, ty}; }
  static ScopeKind enumeration(types::Ty ty) { return {ScopeKindCode::Enum, ty}; }
  static ScopeKind type_params() { return {ScopeKindCode::WithTypeParams}; }
  static ScopeKind container(types::Ty ty) { return {ScopeKindCode::WithContainer, ty}; }
  static ScopeKind routine(types::Ty proc_ty) { return {ScopeKindCode::Local, proc_ty}; }
  static ScopeKind section(bool finalization) { return {ScopeKindCode::Section, {}, finalization}; }
  static ScopeKind with(types::Ty ty) { return {ScopeKindCode::With, ty}; }
  static ScopeKind block() { return {ScopeKindCode::Block}; }
};

void push_scope(SemaState& state, ScopeKind kind);
void pop_scope(SemaState& state);
// resolve_type_ref of a plain name as it would answer with the container
// scope of `container` pushed over the current scopes, when the lookup cache
// holds that answer whole without the push (the name asked last there, and
// the scope the last one of its kind pushed over these): nothing otherwise.
std::optional<types::Ty> held_type_in_container(SemaState& state, types::Ty container, std::string_view name);

// Fills what current_container keeps for the declaration scope.
void keep_decl_container(SemaState& state);
// The container of new declarations: the unit's own type, the object or
// enumeration type, or the routine's procedural type. Kept until the
// declaration scope changes, so asking again costs a compare.
inline types::Ty current_container(SemaState& state) {
  if (state.decl_container_at != state.decl_scope) keep_decl_container(state);
  return state.decl_container;
}
// The symbol of current_container (the parent of new declarations), or 0.
inline types::Sym current_parent(SemaState& state) {
  if (state.decl_container_at != state.decl_scope) keep_decl_container(state);
  return state.decl_parent;
}
// The owner of a placeholder for a type name made in the declaration scope:
// current_container, unless its owner chain leads to another unit than the
// one analysed (a routine or class of the interface implemented here), where
// it is the analysed unit's own type, whose uses resolve the placeholder.
inline types::Ty placeholder_owner(SemaState& state) {
  if (state.decl_container_at != state.decl_scope) keep_decl_container(state);
  return state.decl_placeholder_owner;
}
// {name, arity} in the own table of the declaration scope only; 0 when absent.
types::Sym resolve_decl_name(SemaState& state, std::string_view name, std::uint8_t arity);
// {name, arity} in the interface table of the unit whose implementation part
// is the declaration scope; 0 in any other scope or when absent.
types::Sym resolve_interface_name(SemaState& state, std::string_view name, std::uint8_t arity);
// Returns the symbol replaced, or 0. `name` becomes the key of a table entry.
types::Sym insert_into_scope(types::Scope& scope, types::Db& db, const runestr::RuneStr& name,
                             std::uint8_t arity, types::Sym sym);
// A name of an enclosing block or with level is hidden until this level
// closes, and counts as no replacement.
types::Sym insert_local(types::LocalScope& scope, const runestr::RuneStr& name, types::Sym sym);
bool top_is_local(const SemaState& state);
// Whether the declaration point lies inside the body of sym's type: an Object
// scope of that type reached from decl_scope down through Object and
// WithTypeParams scopes only.
bool is_inside_type_body(SemaState& state, types::Sym sym);
// The unit's own entry for `type`: the helper it holds, or null when it holds
// none. Inline: every type of an owner or ancestor chain asks.
inline const types::Ty* own_helper(const types::HelperMap& helpers, types::Ty type) {
  const types::HelpedMap& map = helpers.map();
  if (map.empty()) return nullptr;
  auto it = map.find(type);
  return it == map.end() ? nullptr : &it->second;
}
// The helper in force for `type`, or 0; with search_external the used units'
// helpers are consulted too, and a hit is kept in the map.
types::Ty helper_for(types::HelperMap& helpers, types::Db& db, types::Ty type, bool search_external);

}  // namespace sema::scope
