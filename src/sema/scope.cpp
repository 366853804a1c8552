/*
 * Keeps the scope stack, the lookup cache and the index of the declaration scope in step as scopes
 * open and close. push_scope adds a stack entry through open, except that a with or block just
 * raises the depth of the routine scope on top; pop_scope undoes the latest push, so the two must
 * nest. Units, objects and enumerations keep their names in database records that outlast the
 * scope, while a routine scope owns its table. The container for new declarations is worked out on
 * demand and kept until the declaration scope changes.
 */
#include "sema/scope.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "sema/decl.h"
#include "sema/lookup.h"
#include "types/table_generations.h"
#include "types/ty.h"
#include "utils/panic.h"

namespace sema::scope {
namespace {

using types::Sym;
using types::Ty;

// Scope indices count from 1, so 0 can stand for no scope and the entry is at index - 1.
types::Scope& scope_at(SemaState& state, std::uint32_t index) {
  if (index == 0 || index > state.scopes.size()) utils::panic("scope index out of range");
  return state.scopes[index - 1];
}

std::uint32_t top_index(const SemaState& state) { return static_cast<std::uint32_t>(state.scopes.size()); }

// The kind under which a scope of type S is entered in the lookup cache.
template <class S, std::size_t I = 0>
constexpr std::uint8_t lookup_cache_kind() {
  // Walks the alternatives of types::Scope until S is met and gives its place counted from 1.
  // Reordering the variant changes the kinds, which held_type_in_container also asks for through
  // this function.
  if constexpr (std::is_same_v<std::variant_alternative_t<I, types::Scope>, S>) {
    return static_cast<std::uint8_t>(I + 1);
  } else {
    return lookup_cache_kind<S, I + 1>();
  }
}

// Scopes whose type fixes what a lookup finds in them are entered in the
// lookup cache by that type; the others as new.
// Built in its place on the stack from `args`: a scope record is large, and
// a skimmed heading opens one.
template <class S, class... Args>
S& open(SemaState& state, bool becomes_decl_scope, Ty typed, Args&&... args) {
  // The cache gets one entry for each scope pushed here, typed or fresh, and pop_scope removes one
  // from each. Adding to state.scopes by another path without a cache push would leave the two out
  // of step.
  if (state.scopes.size() >= types::kMaxIdIndex) utils::panic("scope index overflow");
  types::Scope& pushed = state.scopes.emplace_back(std::in_place_type<S>, std::forward<Args>(args)...);
  if (typed) {
    state.lookup_cache.push_typed(lookup_cache_kind<S>(), typed.value);
  } else {
    state.lookup_cache.push_fresh();
  }
  if (becomes_decl_scope) state.decl_scope = top_index(state);
  return *std::get_if<S>(&pushed);
}

template <class S>
void push(SemaState& state, S&& scope, bool becomes_decl_scope, Ty typed = {}) {
  open<std::decay_t<S>>(state, becomes_decl_scope, typed, std::forward<S>(scope));
}

// The depths a local scope makes room for at once, as its table does for its scanned entries.
constexpr std::size_t kLocalsAtOnce = 8;

// These scopes are opened with becomes_decl_scope false, and pop_scope steps over them when it
// looks for the next declaration scope down. A new kind of scope that receives no declarations has
// to be listed here too.
bool is_transparent(const types::Scope& s) {
  return std::holds_alternative<types::TypeParamsScope>(s) ||
         std::holds_alternative<types::ContainerScope>(s);
}

// Takes the kind's alternative, which moves once, into the new symbol's kind.
template <class Alt>
Sym new_local_sym(SemaState& state, std::string_view name, Alt&& kind, Ty ty, Sym parent) {
  types::Db& db = state.database();
  return Sym::create(db, state.names.spelling(db, name), std::forward<Alt>(kind), types::Visibility::Public,
                     {}, ty, parent);
}

// Self of a class's class method is the class reference; of any other method the instance.
Ty self_type(SemaState& state, Sym routine, Ty owner) {
  types::Db& db = state.database();
  const auto* method = routine ? std::get_if<types::SymMethod>(&db.Sym_data(routine).kind.v) : nullptr;
  if (!method) return owner;
  using types::RoutineKind;
  if (method->kind != RoutineKind::ClassProcedure && method->kind != RoutineKind::ClassFunction) return owner;
  types::ObjectDef def = owner.object_def(db).def;
  // A class method of a record or another object kind that is not a class keeps the owner itself
  // as Self.
  if (!def || def.kind(db) != types::ObjectKind::Class) return owner;
  return Ty::create(db, {}, types::TyData{types::TyClassRef{owner}}, owner);
}

void push_local(SemaState& state, Ty proc_ty) {
  types::Db& db = state.database();
  const types::TyRecord& rec = db.Ty_data(proc_ty);
  const auto* proc = rec.data.get<types::TyProc>();
  if (!proc || !proc->def) utils::panic("Expect procedural type for a local scope");
  // The symbol, owner and definition are copied out of the record now, because making Self and
  // Result below may move the records that rec and proc point into.
  Sym routine = rec.sym;
  Ty owner = rec.owner;
  std::optional<Ty> self_ty;
  if (owner && db.Ty_data(owner).data.tag() == types::TyTag::Object) self_ty = owner;
  types::ProcDef def = proc->def;
  Ty result_ty = db.ProcDef_data(def).result;
  // Filled in its place: nothing below reads the scope stack.
  types::LocalScope& local = open<types::LocalScopeEntry>(state, true, {}).scope;
  // A routine's parameters and locals mostly come several at a time.
  local.symbols.reserve_scanned();
  local.symbol_depths.reserve(kLocalsAtOnce);
  local.proc_ty = proc_ty;
  local.self_ty = self_ty;
  if (self_ty) {
    Sym self = new_local_sym(state, "Self", types::SymParam{}, self_type(state, routine, *self_ty), routine);
    insert_local(local, "Self", self);
  }
  if (result_ty) {
    Sym result = new_local_sym(state, "Result", types::SymVar{}, result_ty, routine);
    // Self and Result go in before the parameters, all at depth 0, so a parameter of either name
    // replaces the implicit symbol instead of hiding it.
    insert_local(local, "Result", result);
  }
  // Read after the symbols above were made: making one may move the records.
  // Entered under the interned text itself: no copy of it is made for the probe.
  for (Sym p : db.ProcDef_data(def).params) insert_local(local, db.Sym_data(p).name.text(db), p);
}

types::LocalScope& top_local(SemaState& state, const char* message) {
  auto* entry = state.scopes.empty() ? nullptr : std::get_if<types::LocalScopeEntry>(&state.scopes.back());
  if (!entry) utils::panic(message);
  return entry->scope;
}

}  // namespace

void push_scope(SemaState& state, ScopeKind kind) {
  types::Db& db = state.database();
  switch (kind.code) {
    case ScopeKindCode::Object: {
      const auto* obj = db.Ty_data(kind.ty).data.get<types::TyObject>();
      if (!obj) utils::panic("Expect object type");
      // The visibility in force is saved in the scope entry, and pop_scope puts it back when the
      // object closes. Members of a class start as Published, those of other object kinds as
      // Public.
      types::Visibility old = state.visibility;
      state.visibility = db.ObjectDef_data(obj->def).kind == types::ObjectKind::Class
                             ? types::Visibility::Published
                             : types::Visibility::Public;
      push(state, types::ObjectScope{kind.ty, obj->def, old}, true, kind.ty);
      return;
    }
    case ScopeKindCode::Enum: {
      const auto* ord = db.Ty_data(kind.ty).data.get<types::TyOrdinal>();
      if (!ord || ord->cls != types::OrdClass::Enum) utils::panic("Expect enum type");
      push(state, types::EnumScope{kind.ty, ord->enum_def}, true, kind.ty);
      return;
    }
    case ScopeKindCode::WithTypeParams:
      push(state, types::TypeParamsScope{}, false);
      return;
    case ScopeKindCode::WithContainer:
      push(state, types::ContainerScope{kind.ty}, false, kind.ty);
      return;
    case ScopeKindCode::Local:
      push_local(state, kind.ty);
      return;
    case ScopeKindCode::Section: {
      std::string_view name = kind.finalization ? "finalization@" : "initialization@";
      types::SymFlags flags{types::SymFlag::Synthetic, types::SymFlag::Section};
      Sym sym = Sym::create(db, types::SymSpelling::create(db, name),
                            types::SymKind{types::SymMethod{types::RoutineKind::Procedure, {}}},
                            types::Visibility::Public, flags, {}, {});
      // A section has no routine of its own, so a synthetic procedure is declared to serve as the
      // container of what is declared in it. This happens before the scope opens, while decl_scope
      // still names the enclosing scope. Unlike push_local, no Self, Result or parameters are
      // entered.
      Ty proc_ty = decl::declare_routine(state, sym, decl::RoutineHeading{});
      open<types::LocalScopeEntry>(state, true, {}).scope.proc_ty = proc_ty;
      return;
    }
    case ScopeKindCode::With:
    case ScopeKindCode::Block: {
      types::LocalScope& local = top_local(state, "Expect local scope for with/block scope");
      // The stack does not grow here, so the routine scope must be on top, with no object or
      // type-parameter scope over it. A with also records the new depth, by which pop_scope tells
      // it from a block.
      ++local.depth;
      if (kind.code == ScopeKindCode::With) local.with_scopes.push_back({kind.ty, local.depth});
      // No entry is pushed or popped for a level, so the cache has to be told separately that the
      // top scope changed.
      state.lookup_cache.renew_top();
      return;
    }
  }
}

std::optional<Ty> held_type_in_container(SemaState& state, Ty container, std::string_view name) {
  // While the cache is being verified the shortcut is off, and the caller has to take the full
  // path.
  if (lookup_cache_check().verify) return std::nullopt;
  const LookupCache::Recent* recent = state.lookup_cache.recent_above(
      lookup_cache_kind<types::ContainerScope>(), container.value, name, 0, lookup::TypesOnly);
  if (!recent) return std::nullopt;
  types::Db& db = state.database();
  // A held symbol with a type answers directly. A held miss, or a symbol without a type yet, falls
  // through to a new placeholder.
  if (recent->answer.sym) {
    if (Ty ty = db.Sym_data(recent->answer.sym).ty) return ty;
  }
  // A placeholder only under the name resolve_type_ref interned for the answer.
  if (!recent->name) return std::nullopt;
  return Ty::create(db, recent->answer.sym, types::TyGenericInstance{std::nullopt, recent->name, {}},
                    placeholder_owner(state));
}

void pop_scope(SemaState& state) {
  if (state.scopes.empty()) utils::panic("pop_scope on an empty scope stack");
  types::Scope& top = state.scopes.back();
  if (std::holds_alternative<types::UnitScope>(top)) utils::panic("Cannot end global scope");
  // At depth above 0 the pop closes one with or block level and leaves the stack entry in place. A
  // routine with two open blocks therefore takes three pops to close.
  if (auto* entry = std::get_if<types::LocalScopeEntry>(&top); entry && entry->scope.depth > 0) {
    types::LocalScope& local = entry->scope;
    if (!local.with_scopes.empty() && local.with_scopes.back().depth == local.depth) {
      local.with_scopes.pop_back();
    }
    // The table is rebuilt only when this level declared something. Kept entries retain their
    // order, and kept_depths is filled alongside so that index i still means the same entry in
    // both.
    bool drops = std::any_of(local.symbol_depths.begin(), local.symbol_depths.end(),
                             [&](std::uint32_t d) { return d >= local.depth; });
    if (drops) {
      types::SymTable kept;
      std::vector<std::uint32_t> kept_depths;
      auto entries = local.symbols.iter();
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (local.symbol_depths[i] >= local.depth) continue;
        kept.insert(entries[i].key, entries[i].value);
        kept_depths.push_back(local.symbol_depths[i]);
      }
      local.symbols = std::move(kept);
      local.symbol_depths = std::move(kept_depths);
    }
    // Runs after the level's own entries are dropped, so that the restored name does not meet the
    // inner one. For x declared at depth 0 and again at depth 1, closing depth 1 drops the inner
    // x, then takes the outer one from hidden and appends it with depth 0 again. Going from the
    // back undoes the latest hiding first.
    while (!local.hidden.empty() && local.hidden.back().hidden_at >= local.depth) {
      types::LocalScope::Hidden h = std::move(local.hidden.back());
      local.hidden.pop_back();
      local.symbols.insert_as_last({h.name, 0}, h.sym);
      local.symbol_depths.push_back(h.depth);
    }
    --local.depth;
    state.lookup_cache.renew_top();
    return;
  }
  state.lookup_cache.pop();
  // A transparent scope was not made the declaration scope, so decl_scope and the kept container
  // stay valid.
  if (is_transparent(top)) {
    state.scopes.pop_back();
    return;
  }
  if (auto* obj = std::get_if<types::ObjectScope>(&top)) state.visibility = obj->old_vis;
  // The popped scope is the declaration scope itself, so the search starts just below it. With a
  // unit at 1, type parameters at 2 and an object at 3, closing the object starts at 2, skips the
  // type parameters and settles on 1.
  std::uint32_t below = state.decl_scope - 1;
  state.scopes.pop_back();
  while (below > 0 && below <= state.scopes.size() && is_transparent(state.scopes[below - 1])) --below;
  if (below == 0 || below > state.scopes.size()) utils::panic("no declaration scope below the popped scope");
  state.decl_scope = below;
  // current_container compares indices alone. Without this reset, closing one routine at index 2
  // and opening another there could hand out the first one's container. No index is 0, so the next
  // request recomputes.
  state.decl_container_at = 0;
}

namespace {
Ty container_of(SemaState& state) {
  types::Scope& s = scope_at(state, state.decl_scope);
  if (auto* u = std::get_if<types::UnitScope>(&s)) return state.database().Unit_ty(u->unit);
  if (auto* o = std::get_if<types::ObjectScope>(&s)) return o->ty;
  if (auto* e = std::get_if<types::EnumScope>(&s)) return e->ty;
  if (auto* l = std::get_if<types::LocalScopeEntry>(&s)) return l->scope.proc_ty;
  utils::panic("internal error: entered unreachable code: WithTypeParams/WithContainer is not container scope");
}

// A placeholder resolves in the used units of the unit its owner chain ends
// at. The interface's analysis made the types that own the declarations of
// a routine or method implemented here, and that unit does not see the uses
// of the implementation section.
Ty placeholder_owner_of(SemaState& state, Ty container) {
  // Outside the implementation section the container's own chain already serves, and no walk is
  // needed.
  if (!state.in_implementation) return container;
  types::Db& db = state.database();
  const Ty own = db.Unit_ty(state.unit);
  // Bounded: wrong source may leave an owner cycle.
  constexpr int kMaxOwnerSteps = 64;
  int steps = 0;
  for (Ty t = container; t && steps < kMaxOwnerSteps; t = db.Ty_data(t).owner, ++steps) {
    if (t == own) return container;
    if (db.Ty_data(t).data.get<types::TyUnit>()) break;
  }
  // Reached when the chain ends at another unit, runs out before any unit, or exceeds the step
  // limit; in each case the analysed unit's own type takes over.
  return own;
}
}  // namespace

// The container comes first because the parent symbol and the placeholder owner are both derived
// from it. Recording decl_scope last marks all three as current.
void keep_decl_container(SemaState& state) {
  state.decl_container = container_of(state);
  state.decl_parent = state.decl_container ? state.database().Ty_data(state.decl_container).sym : Sym{};
  state.decl_placeholder_owner = placeholder_owner_of(state, state.decl_container);
  state.decl_container_at = state.decl_scope;
}

Sym resolve_decl_name(SemaState& state, std::string_view name, std::uint8_t arity) {
  types::Db& db = state.database();
  types::Scope& s = scope_at(state, state.decl_scope);
  if (auto* u = std::get_if<types::UnitScope>(&s)) return db.Unit_data(u->unit).symbols.get(name, arity);
  if (auto* o = std::get_if<types::ObjectScope>(&s)) return db.ObjectDef_data(o->def).members.get(name, arity);
  if (auto* e = std::get_if<types::EnumScope>(&s)) return db.EnumDef_data(e->def).members.get(name, arity);
  // Local names are stored under arity 0 whatever the caller passes, as insert_local enters them,
  // so the requested arity is ignored here.
  if (auto* l = std::get_if<types::LocalScopeEntry>(&s)) return l->scope.symbols.get(name, 0);
  return {};
}

Sym resolve_interface_name(SemaState& state, std::string_view name, std::uint8_t arity) {
  types::Db& db = state.database();
  auto* u = std::get_if<types::UnitScope>(&scope_at(state, state.decl_scope));
  if (!u) return {};
  types::Unit intf = db.Unit_intf(u->unit);
  // A unit that has no separate interface, or is its own, gives nothing, so a caller does not find
  // the table it is already declaring into.
  return intf && intf != u->unit ? db.Unit_data(intf).symbols.get(name, arity) : Sym{};
}

Sym insert_into_scope(types::Scope& scope, types::Db& db, const runestr::RuneStr& name, std::uint8_t arity,
                      Sym sym) {
  if (auto* u = std::get_if<types::UnitScope>(&scope)) return db.Unit_data_mut(u->unit).symbols.insert(name, arity, sym);
  if (auto* o = std::get_if<types::ObjectScope>(&scope))
    return db.ObjectDef_data_mut(o->def).members.insert(name, arity, sym);
  if (auto* e = std::get_if<types::EnumScope>(&scope)) return db.EnumDef_data_mut(e->def).members.insert(name, arity, sym);
  if (auto* l = std::get_if<types::LocalScopeEntry>(&scope)) return insert_local(l->scope, name, sym);
  utils::panic("internal error: entered unreachable code");
}

Sym insert_local(types::LocalScope& scope, const runestr::RuneStr& name, Sym sym) {
  // One probe enters a new name or finds the entry of one there.
  const std::size_t old_pos = scope.symbols.insert_new(name, 0, sym);
  if (old_pos == types::SymTable::kAbsent) {
    scope.symbol_depths.push_back(scope.depth);
    return {};
  }
  // The entry keeps its key's spelling as it moves to the end.
  runestr::RuneStr old_name = scope.symbols.iter()[old_pos].key.name;
  // Moving the entry to the end shifts those after it down by one, and symbol_depths must follow
  // with the same erase and append. With a and b at depth 0, declaring a again at depth 1 turns
  // the table into b, a and the depths into 0, 1, while the old a goes to hidden. The return value
  // is then empty; a clash at the same depth returns the old symbol.
  Sym old = scope.symbols.insert_as_last({old_name, 0}, sym);
  if (old_pos < scope.symbol_depths.size()) {
    std::uint32_t old_depth = scope.symbol_depths[old_pos];
    scope.symbol_depths.erase(scope.symbol_depths.begin() + static_cast<std::ptrdiff_t>(old_pos));
    // A name of an enclosing level is hidden, not redeclared.
    if (old && old_depth < scope.depth) {
      scope.hidden.push_back({std::move(old_name), old, old_depth, scope.depth});
      old = {};
    }
  }
  scope.symbol_depths.push_back(scope.depth);
  return old;
}

bool top_is_local(const SemaState& state) {
  return !state.scopes.empty() && std::holds_alternative<types::LocalScopeEntry>(state.scopes.back());
}

bool is_inside_type_body(SemaState& state, Sym sym) {
  Ty ty = state.database().Sym_data(sym).ty;
  if (!ty) return false;
  // Walks outward from the declaration scope, so a type nested in another counts as inside both. A
  // routine scope on the way ends the walk with false, which means that code in a method body is
  // not inside the type body.
  for (std::uint32_t i = state.decl_scope; i >= 1 && i <= state.scopes.size(); --i) {
    const types::Scope& s = state.scopes[i - 1];
    if (const auto* obj = std::get_if<types::ObjectScope>(&s)) {
      if (obj->ty == ty) return true;
    } else if (!std::holds_alternative<types::TypeParamsScope>(s)) {
      return false;
    }
  }
  return false;
}

Ty helper_for(types::HelperMap& helpers, types::Db& db, Ty type, bool search_external) {
  // The unit's own entry takes precedence over the helpers of used units, and search_external is
  // not looked at when there is one.
  if (const Ty* own = own_helper(helpers, type)) return *own;
  if (!search_external) return {};
  const types::HelpedMap& external = helpers.external_helpers(db);
  auto it = external.find(type);
  if (it == external.end()) return {};
  Ty helper = it->second;
  // Keeping the hit lets later calls find it at the first test, even with search_external false. A
  // miss is not kept, so it is searched for again each time.
  helpers.map().emplace(type, helper);
  // Lookups without the used units see this helper from now on.
  types::note_structure_change();
  return helper;
}

}  // namespace sema::scope
