#include "sema/lookup.h"

#include <optional>
#include <string>
#include <vector>

#include "sema/member_visibility.h"
#include "sema/scope.h"
#include "types/generics.h"
#include "types/ty.h"
#include "types/unit.h"
#include "types/visited.h"
#include "utils/panic.h"

namespace sema::lookup {
namespace {

using types::Sym;
using types::Ty;
using types::TyTag;

bool accepted_kind(types::Db& db, Sym sym, std::uint16_t flags) {
  if (!(flags & TypesOnly)) return true;
  switch (db.Sym_data(sym).kind.tag()) {
    case types::SymKindTag::Type:
    case types::SymKindTag::TypeParam:
    case types::SymKindTag::Unit:
    case types::SymKindTag::Namespace: return true;
    default: return false;
  }
}

bool hit(LookupRequest& r, Ty container, Sym sym, std::uint16_t flags) {
  r.container = container;
  r.sym = sym;
  r.found = true;
  r.with_suffix = r.arity == 0 && (flags & AttributeSuffix);
  r.origin = (flags & FromUsedUnit) ? Origin::UsedUnit : Origin::Found;
  return true;
}

// The types a walk up owners, ancestors or helped types has passed, so that
// a cycle in wrong source ends it: the first four in place (a class and its
// ancestors up to TObject), a Visited set only for a longer chain.
class WalkSeen {
 public:
  // False when `ty` was passed already.
  bool insert(Ty ty) {
    if (count_ == 0) {
      seen_.ids[0] = ty;
      count_ = 1;
      return true;
    }
    if (ty == seen_.ids[0]) return false;
    if (count_ == 1) {
      seen_.ids[1] = ty;
      count_ = 2;
      return true;
    }
    return ty != seen_.ids[1] && insert_later(ty);
  }

 private:
  static constexpr std::uint32_t kInPlace = 4;
  // From the third type on.
  [[gnu::noinline]] bool insert_later(Ty ty) {
    for (std::uint32_t i = 2; i < count_ && i < kInPlace; ++i) {
      if (seen_.ids[i] == ty) return false;
    }
    if (count_ < kInPlace) {
      seen_.ids[count_++] = ty;
      return true;
    }
    return (rest_ ? *rest_ : rest_.emplace()).insert(ty);
  }

  // Only the first count_ are ever read, so the rest stay unwritten.
  union Slots {
    Slots() {}
    Ty ids[kInPlace];
  } seen_;
  std::uint32_t count_ = 0;
  std::optional<types::Visited<Ty>> rest_;
};

// Type parameters constrained by type parameters, at most this deep.
constexpr std::uint8_t kMaxConstraintDepth = 8;

bool is_helper_kind(types::ObjectKind kind) {
  return kind == types::ObjectKind::ClassHelper || kind == types::ObjectKind::RecordHelper;
}

bool is_helper(types::Db& db, Ty ty) {
  const auto* obj = ty ? db.Ty_data(ty).data.get<types::TyObject>() : nullptr;
  return obj && is_helper_kind(db.ObjectDef_data(obj->def).kind);
}

// A type parameter of `owner` whose name matches (type parameters have arity 0).
bool try_type_params(LookupRequest& r, Sym owner, Ty container, std::uint16_t flags) {
  if (!owner || r.arity != 0) return false;
  types::Db& db = *r.db;
  const types::SymTypeParams& params = db.sym_type_params(owner);
  if (!params) return false;
  if (r.visit) {
    for (Sym param : *params) (*r.visit)(param, flags);
    return false;
  }
  for (Sym param : *params) {
    if (!runestr::eq_ignore_ascii_case(param.name_text(db), r.name)) continue;
    if (!accepted_kind(db, param, flags)) return false;
    return hit(r, container, param, flags);
  }
  return false;
}

// The symbol the request finds in `table`, or 0 (not for visiting walks).
Sym probe(LookupRequest& r, const types::SymTable& table, std::uint16_t flags) {
  if (table.empty()) return {};
  Sym sym;
  if (r.arity == 0 && (flags & AttributeSuffix)) {
    if (!(r.hashed & 2)) {
      r.attribute_hash = types::SymTable::attribute_hash(r.name);
      r.hashed |= 2;
    }
    sym = table.get_attribute(r.name, r.attribute_hash);
  } else {
    if (!(r.hashed & 1)) {
      r.name_hash = types::name_key_hash(r.name, r.arity);
      r.hashed |= 1;
    }
    sym = table.get(r.name, r.arity, r.name_hash);
  }
  return sym && accepted_kind(*r.db, sym, flags) ? sym : Sym{};
}

// Whether the place that the request's scopes make may name the member.
bool visible_to_request(LookupRequest& r, Sym sym) {
  types::Db& db = *r.db;
  if (db.Sym_data(sym).visibility >= types::Visibility::Public || !r.scopes) return true;
  const auto* unit = r.scopes->empty() ? nullptr : std::get_if<types::UnitScope>(&r.scopes->front());
  const MemberPlace place{unit ? db.Unit_data(unit->unit).key : types::UnitInfo{}, r.scopes, r.scope_count, {}};
  return member_visible_at(db, place, sym);
}

bool try_helper(LookupRequest& r, Ty type, std::uint16_t flags);
bool lookup_in_object(LookupRequest& r, Ty type, const types::ObjectDefData& def, std::uint16_t flags);
// An object type's members, then its ancestors'; the type is resolved already.
bool lookup_object_members(LookupRequest& r, Ty type, const types::ObjectDefData& object, std::uint16_t flags);
// lookup_in_object_scope with the type's record read.
bool lookup_in_object_record(LookupRequest& r, Ty type, const types::TyRecord& record, std::uint16_t flags);

// The unit's type is read only for a hit, its container.
bool try_unit(LookupRequest& r, types::Unit unit, std::uint16_t flags) {
  types::Db& db = *r.db;
  const types::SymTable& symbols = db.Unit_data(unit).symbols;
  if (r.visit) return try_table(r, db.Unit_ty(unit), symbols, flags);
  Sym sym = probe(r, symbols, flags);
  return sym && hit(r, db.Unit_ty(unit), sym, flags);
}

// Every unit an own or interface uses list names, last used first, until
// `visit` (given the unit's key) returns true.
template <class Visit>
bool walk_used_units(types::Db& db, types::Unit unit, Visit&& visit) {
  auto walk = [&](types::Unit u) {
    // Read by position each time: loading a used unit may move the unit records.
    for (std::size_t i = db.Unit_data(u).used_units.size(); i > 0; --i) {
      const std::vector<types::UnitInfo>& used = db.Unit_data(u).used_units;
      if (i > used.size() || !used[i - 1]) continue;
      if (visit(used[i - 1])) return true;
    }
    return false;
  };
  if (walk(unit)) return true;
  types::Unit intf = db.Unit_intf(unit);
  return intf && intf != unit && walk(intf);
}

bool try_used_units(LookupRequest& r, types::Unit unit, std::uint16_t flags) {
  types::Db& db = *r.db;
  return walk_used_units(db, unit, [&](types::UnitInfo key) {
    r.read_unit = true;
    types::Unit found = db.unit(key);
    return found && try_unit(r, found, flags | FromUsedUnit);
  });
}

bool lookup_in_unit_scope(LookupRequest& r, types::UnitScope& scope, std::uint16_t flags) {
  types::Db& db = *r.db;
  if (try_unit(r, scope.unit, flags)) return true;
  types::Unit intf = db.Unit_intf(scope.unit);
  if (intf && intf != scope.unit && try_unit(r, intf, flags)) return true;
  if (try_table(r, {}, db.Unit_data(scope.unit).unit_names, flags)) return true;
  if (!(flags & FullSearch)) return false;
  if (try_table(r, {}, scope.imports, flags)) return true;
  return try_used_units(r, scope.unit, flags);
}

// The object scope's walk, then the owners' until there is none.
bool lookup_in_owner_chain(LookupRequest& r, Ty ty, std::uint16_t flags) {
  types::Db& db = *r.db;
  WalkSeen seen;
  while (ty) {
    if (!seen.insert(ty)) return false;
    const types::TyRecord& record = db.Ty_data(ty);
    if (lookup_in_object_record(r, ty, record, flags)) return true;
    ty = record.owner;
  }
  return false;
}

bool lookup_in_local(LookupRequest& r, types::LocalScope& local, std::uint16_t flags) {
  types::Db& db = *r.db;
  for (auto it = local.with_scopes.rbegin(); it != local.with_scopes.rend(); ++it) {
    if (lookup_member(r, it->ty, flags)) return true;
  }
  if (try_table(r, {}, local.symbols, flags)) return true;
  if (local.proc_ty && try_type_params(r, db.Ty_data(local.proc_ty).sym, {}, flags)) return true;
  return local.self_ty && lookup_in_owner_chain(r, *local.self_ty, flags);
}

bool lookup_in_scope(LookupRequest& r, types::Scope& scope, std::uint16_t flags) {
  types::Db& db = *r.db;
  if (auto* u = std::get_if<types::UnitScope>(&scope)) return lookup_in_unit_scope(r, *u, flags);
  if (auto* o = std::get_if<types::ObjectScope>(&scope)) return lookup_in_object_scope(r, o->ty, flags);
  if (auto* e = std::get_if<types::EnumScope>(&scope)) return try_table(r, e->ty, db.EnumDef_data(e->def).members, flags);
  if (auto* t = std::get_if<types::TypeParamsScope>(&scope)) return try_table(r, {}, t->type_params, flags);
  if (auto* c = std::get_if<types::ContainerScope>(&scope)) return lookup_in_owner_chain(r, c->ty, flags);
  if (auto* l = std::get_if<types::LocalScopeEntry>(&scope)) return lookup_in_local(r, l->scope, flags);
  return false;
}

types::UnitScope* first_unit_scope(LookupRequest& r) {
  if (!r.scopes || r.scopes->empty()) return nullptr;
  return std::get_if<types::UnitScope>(&r.scopes->front());
}

// Members of a helped type (no ancestors, no helpers).
bool lookup_in_helped(LookupRequest& r, Ty helped, std::uint16_t flags) {
  types::Db& db = *r.db;
  WalkSeen seen;
  while (helped) {
    if (!seen.insert(helped)) return false;
    const types::TyData& data = db.Ty_data(helped).data;
    if (const auto* obj = data.get<types::TyObject>()) {
      const types::ObjectDefData& def = db.ObjectDef_data(obj->def);
      if (try_table(r, helped, def.members, flags)) return true;
      if (!is_helper_kind(def.kind)) return false;
      helped = def.helped_ty;
      continue;
    }
    return lookup_in_type(r, helped, flags | NoHelpers);
  }
  return false;
}

}  // namespace

bool try_table(LookupRequest& r, Ty container, const types::SymTable& table, std::uint16_t flags) {
  if (r.visit) {
    for (const types::SymTable::Entry& e : table.iter()) (*r.visit)(e.value, flags);
    return false;
  }
  Sym sym = probe(r, table, flags);
  return sym && (!(flags & VisibleOnly) || visible_to_request(r, sym)) && hit(r, container, sym, flags);
}

bool lookup_name(LookupRequest& r, Ty qualifier, std::uint16_t flags) {
  if (qualifier) return lookup_member(r, qualifier, flags);
  if (!r.scopes) return false;
  // A member the place may not name does not hide an outer name.
  flags |= VisibleOnly;
  // A method's scope walks its class's owner chain, which the class's
  // container scope under it would walk again to the same miss; a visiting
  // walk hands every table over, and so goes through both.
  Ty walked_self;
  for (std::size_t i = r.scope_count; i > 0; --i) {
    types::Scope& scope = (*r.scopes)[i - 1];
    if (walked_self && !r.visit) {
      if (const auto* c = std::get_if<types::ContainerScope>(&scope); c && c->ty == walked_self) continue;
    }
    if (lookup_in_scope(r, scope, flags)) return true;
    if (const auto* l = std::get_if<types::LocalScopeEntry>(&scope); l && l->scope.self_ty) {
      walked_self = *l->scope.self_ty;
    }
  }
  return false;
}

bool lookup_member(LookupRequest& r, Ty type, std::uint16_t flags) {
  types::Db& db = *r.db;
  if (!type) return false;
  if (flags & FullSearch) type = type.resolve(db);
  const types::TyData* data = &db.Ty_data(type).data;
  if (const auto* ref = data->get<types::TyClassRef>()) {
    type = ref->instance ? ref->instance.resolve(db) : ref->instance;
    flags |= ClassReference;
    if (type) data = &db.Ty_data(type).data;
  }
  for (std::size_t steps = 0; type && steps < 64; ++steps) {
    const auto* ptr = data->get<types::TyPointer>();
    if (!ptr) break;
    type = ptr->target ? ptr->target.resolve(db) : ptr->target;
    if (type) data = &db.Ty_data(type).data;
  }
  if (!type) return false;
  const auto* obj = data->get<types::TyObject>();
  if (!obj) return !(flags & InheritedOnly) && lookup_in_type(r, type, flags);
  return lookup_object_members(r, type, db.ObjectDef_data(obj->def), flags);
}

namespace {

bool lookup_ancestors(LookupRequest& r, Ty type, const types::ObjectDefData& object, std::uint16_t flags);

bool lookup_object_members(LookupRequest& r, Ty type, const types::ObjectDefData& object, std::uint16_t flags) {
  if (!(flags & InheritedOnly) && (try_helper(r, type, flags) || lookup_in_object(r, type, object, flags))) return true;
  // In a helper's method, "inherited" reaches the helped type's own members
  // first, then the ancestor helpers'.
  Ty helped = (flags & InheritedOnly) && is_helper_kind(object.kind) ? object.helped_ty : Ty{};
  if (!helped) return lookup_ancestors(r, type, object, flags);
  // The helper's record is read again: the helped type's walk may add object definitions.
  const types::ObjectDef def = r.db->Ty_data(type).data.get<types::TyObject>()->def;
  if (lookup_member(r, helped, static_cast<std::uint16_t>((flags & ~InheritedOnly) | NoHelpers))) return true;
  return lookup_ancestors(r, type, r.db->ObjectDef_data(def), flags);
}

// The ancestors' members, nearest first; a helper's ancestors must be helpers.
bool lookup_ancestors(LookupRequest& r, Ty type, const types::ObjectDefData& object, std::uint16_t flags) {
  types::Db& db = *r.db;
  const types::ObjectDefData* def = &object;
  bool helper = is_helper_kind(def->kind);
  WalkSeen visited;
  visited.insert(type);
  // The type arguments of the type walked so far, which its ancestor is written in.
  types::TypeArgs args = db.Ty_data(type).data.get<types::TyObject>()->args;
  while (true) {
    Ty ancestor = def->ancestor;
    if (!ancestor) return false;
    const types::TyData* data = nullptr;
    if (flags & FullSearch) {
      Ty resolved = ancestor.resolve(db);
      data = &db.Ty_data(resolved).data;
      if (resolved == ancestor && data->tag() == TyTag::GenericInstance) return false;
      ancestor = resolved;
    }
    if (args && (data ? data : &db.Ty_data(ancestor).data)->tag() == TyTag::Object) {
      // Resolving may make types and move the records: the data is read again.
      ancestor = types::GenericInstance::resolve_ty(db, ancestor, args);
      data = &db.Ty_data(ancestor).data;
    }
    if (!visited.insert(ancestor)) return false;
    if (!data) data = &db.Ty_data(ancestor).data;
    const auto* obj = data->get<types::TyObject>();
    if (!obj) return !helper && lookup_in_type(r, ancestor, flags);
    args = obj->args;
    def = &db.ObjectDef_data(obj->def);
    if (helper && !is_helper_kind(def->kind)) return false;
    if (try_helper(r, ancestor, flags) || lookup_in_object(r, ancestor, *def, flags)) return true;
  }
}

// The members of the helper in force for `type`.
bool try_helper(LookupRequest& r, Ty type, std::uint16_t flags) {
  if (flags & NoHelpers) return false;
  types::UnitScope* unit = first_unit_scope(r);
  if (!unit) return false;
  Ty helper;
  if (flags & FullSearch) {
    helper = scope::helper_for(unit->helpers, *r.db, type, true);
  } else if (const Ty* own = scope::own_helper(unit->helpers, type)) {
    // Without the used units' helpers the unit's own map answers.
    helper = *own;
  } else {
    return false;
  }
  return helper && helper != type && lookup_member(r, helper, flags | NoHelpers);
}

// An object type's own members; for a helper not derived from a helper, the helped type's.
bool lookup_in_object(LookupRequest& r, Ty type, const types::ObjectDefData& def, std::uint16_t flags) {
  if (try_table(r, type, def.members, flags)) return true;
  if (!def.helped_ty) return false;
  if (def.ancestor && is_helper(*r.db, def.ancestor)) return false;
  return lookup_in_helped(r, def.helped_ty, flags | NoHelpers);
}

}  // namespace

bool lookup_in_type(LookupRequest& r, Ty type, std::uint16_t flags) {
  types::Db& db = *r.db;
  if (try_helper(r, type, flags)) return true;
  const types::TyData& data = db.Ty_data(type).data;
  switch (data.tag()) {
    case TyTag::Ordinal: {
      const auto* ord = data.get<types::TyOrdinal>();
      if (ord->cls != types::OrdClass::Enum || ord->sub != 1 || !ord->enum_def) return false;
      return try_table(r, type, db.EnumDef_data(ord->enum_def).members, flags);
    }
    case TyTag::Object: return lookup_in_object(r, type, db.ObjectDef_data(data.get<types::TyObject>()->def), flags);
    case TyTag::GenParam: {
      // Kept: a walk through a constraint may grow the type table.
      std::shared_ptr<const types::TypeConstraints> constraints = data.get<types::TyGenParam>()->constraints;
      if (!constraints || r.constraint_depth >= kMaxConstraintDepth) return false;
      ++r.constraint_depth;
      bool found = false;
      for (Ty constraint : constraints->constraint_types) {
        if (constraint && constraint != type && lookup_member(r, constraint, flags)) {
          found = true;
          break;
        }
      }
      --r.constraint_depth;
      return found;
    }
    case TyTag::Unit: {
      types::Unit unit = data.get<types::TyUnit>()->unit;
      if (try_unit(r, unit, flags)) return true;
      types::Unit intf = db.Unit_intf(unit);
      return intf && intf != unit && try_unit(r, intf, flags);
    }
    case TyTag::Namespace: {
      const auto* ns = data.get<types::TyNamespace>();
      if (try_table(r, {}, ns->members, flags)) return true;
      types::UnitScope* current = first_unit_scope(r);
      if (!ns->unit || !current) return false;
      r.read_unit = true;
      types::Unit named = db.unit(ns->unit);
      if (!named) return false;
      // The unit's own name reaches its implementation part's symbols too.
      types::Unit own = current->unit;
      types::Unit intf = db.Unit_intf(own);
      if (named != own && named != intf) return try_unit(r, named, flags);
      if (try_unit(r, own, flags)) return true;
      return intf && intf != own && try_unit(r, intf, flags);
    }
    default: return false;
  }
}

bool lookup_in_object_scope(LookupRequest& r, Ty type, std::uint16_t flags) {
  return type && lookup_in_object_record(r, type, r.db->Ty_data(type), flags);
}

namespace {

bool lookup_in_object_record(LookupRequest& r, Ty type, const types::TyRecord& record, std::uint16_t flags) {
  const auto* obj = record.data.get<types::TyObject>();
  if (!obj) return false;
  Sym owner = record.sym;
  const types::ObjectDefData& def = r.db->ObjectDef_data(obj->def);
  if (lookup_object_members(r, type, def, flags)) return true;
  if (try_type_params(r, owner, type, flags)) return true;
  Ty helped = def.helped_ty;
  return helped && lookup_member(r, helped, flags | NoHelpers);
}

}  // namespace

void lookup_member_for_kibitz(LookupRequest& r, Ty type, std::uint16_t flags) {
  if (r.visit) lookup_member(r, type, flags);
}

void lookup_name_for_kibitz(LookupRequest& r, std::uint16_t flags) {
  if (r.visit) lookup_name(r, {}, flags);
}

Sym lookup_type_sym(SemaState& state, Ty qualifier, std::string_view name, std::uint8_t arity, bool attribute) {
  std::uint16_t flags = FullSearch | TypesOnly | (attribute ? AttributeRef : 0);
  return scope::resolve_name(state, qualifier, name, arity, flags).sym;
}

Sym resolve_method_name(SemaState& state, Ty qualifier, std::string_view name, std::uint8_t arity,
                        std::uint16_t flags) {
  // Searching no helper, a member walk over an object type finds its own members first.
  if (qualifier && flags == NoHelpers) {
    types::Db& db = state.database();
    if (const auto* obj = db.Ty_data(qualifier).data.get<types::TyObject>()) {
      if (Sym own = db.ObjectDef_data(obj->def).members.get(name, arity)) return own;
    }
  }
  scope::ResolvedName found = scope::resolve_name(state, qualifier, name, arity, flags);
  if (found.sym || arity == 0) return found.sym;
  found = scope::resolve_name(state, qualifier, name, 0, flags);
  return found.sym && state.database().Sym_data(found.sym).kind.is_method() ? found.sym : Sym{};
}

}  // namespace sema::lookup

namespace sema::scope {

namespace {

using namespace lookup;

void check_scope_count(const SemaState& state) {
  if (state.scopes.size() > 0xFFFFFF00u) utils::panic("scope count out of range");
}

// For a walk the lookup cache keeps: whether the cache holds its answer, and
// under which hash of the name.
struct Held {
  std::uint32_t hash = 0;
  bool held = false;
};

// The work of resolve_name, which `held`, when given, follows.
[[gnu::always_inline]] inline ResolvedName resolve_name_in(SemaState& state, types::Ty qualifier,
                                                           std::string_view name, std::uint8_t arity,
                                                           std::uint16_t flags, Held* held) {
  check_scope_count(state);
  // Walks through the scopes that stay inside this unit's analysis are cached;
  // a cached answer is returned before the walk's request is built.
  const bool cached = !qualifier && !(flags & (FullSearch | AttributeRef));
  std::uint32_t name_hash = 0;
  LookupCache::Stamp before;
  std::optional<ResolvedName> kept;
  if (cached) {
    name_hash = types::name_key_hash(name, arity);
    if (const LookupCache::Answer* a = state.lookup_cache.find(state.scopes.size(), name, arity, flags, name_hash)) {
      ResolvedName answer{a->container, a->sym, static_cast<Origin>(a->origin)};
      if (!lookup_cache_check().verify) {
        if (held) *held = {name_hash, true};
        return answer;
      }
      ++lookup_cache_check().hits;
      kept = answer;
    }
    before = LookupCache::stamp(name_hash);
  }
  LookupRequest r{.db = state.db, .scopes = &state.scopes, .scope_count = state.scopes.size(), .name = name,
                  .arity = arity, .name_hash = name_hash, .hashed = static_cast<std::uint8_t>(cached ? 1 : 0)};
  if (flags & AttributeRef) {
    if (!lookup_name(r, qualifier, flags | TypesOnly | AttributeSuffix)) {
      lookup_name(r, qualifier, static_cast<std::uint16_t>((flags & ~AttributeSuffix) | TypesOnly));
    }
  } else {
    lookup_name(r, qualifier, flags);
  }
  if (cached) {
    ResolvedName walked = r.found ? ResolvedName{r.container, r.sym, r.origin} : ResolvedName{};
    if (kept && (kept->container != walked.container || kept->sym != walked.sym || kept->origin != walked.origin)) {
      ++lookup_cache_check().mismatches;
    }
    if (!r.read_unit && walked.origin != Origin::UsedUnit) {
      bool stored = state.lookup_cache.store(r.scope_count, name, arity, flags, r.name_hash, before,
                                             {walked.container, walked.sym, static_cast<std::uint8_t>(walked.origin)});
      if (held) *held = {r.name_hash, stored};
    }
  }
  if (!r.found) return {};
  if (r.origin == Origin::UsedUnit) {
    auto* unit = state.scopes.empty() ? nullptr : std::get_if<types::UnitScope>(&state.scopes.front());
    if (!unit) utils::panic("internal error: entered unreachable code");
    // Cached under the name actually found, so "[Foo]" finding FooAttribute
    // leaves a plain "Foo" to find Foo.
    std::string key(name);
    if (r.with_suffix) key += "Attribute";
    unit->imports.insert({runestr::RuneStr(key), arity}, r.sym);
  }
  return {r.container, r.sym, r.origin};
}

// A plain type name's lookup, for resolve_type_ref to hold its answer.
[[gnu::noinline]] ResolvedName resolve_type_name(SemaState& state, std::string_view name, std::uint8_t arity,
                                                 Held& held) {
  return resolve_name_in(state, {}, name, arity, TypesOnly, &held);
}

}  // namespace

ResolvedName resolve_name(SemaState& state, types::Ty qualifier, std::string_view name, std::uint8_t arity,
                          std::uint16_t flags) {
  return resolve_name_in(state, qualifier, name, arity, flags, nullptr);
}

}  // namespace sema::scope

namespace sema::lookup {

namespace {

bool same_answer(const LookupCache::Answer& a, const scope::ResolvedName& b) {
  return a.container == b.container && a.sym == b.sym && static_cast<Origin>(a.origin) == b.origin;
}

}  // namespace

Ty resolve_type_ref(SemaState& state, Ty qualifier, std::string_view name, std::uint8_t arity, bool attribute,
                    types::TypeArgs args) {
  types::Db& db = state.database();
  scope::ResolvedName found;
  // A plain name asked again at once takes the last answer, and the name
  // interned for its placeholder, whole. While the cache's check runs, what
  // it holds is compared with the walk's answer and the interned name.
  LookupCache::Recent* recent = nullptr;
  std::optional<LookupCache::Recent> checked;
  if (!qualifier && !attribute) {
    scope::check_scope_count(state);
    recent = state.lookup_cache.recent(state.scopes.size(), name, arity, TypesOnly);
    if (recent && !lookup_cache_check().verify) {
      found = {recent->answer.container, recent->answer.sym, static_cast<Origin>(recent->answer.origin)};
    } else {
      if (recent) checked = *recent;
      scope::Held held;
      found = scope::resolve_type_name(state, name, arity, held);
      if (checked) {
        ++lookup_cache_check().hits;
        if (!same_answer(checked->answer, found)) ++lookup_cache_check().mismatches;
      }
      recent = held.held ? state.lookup_cache.hold_recent(name, arity, TypesOnly, held.hash,
                                                          {found.container, found.sym,
                                                           static_cast<std::uint8_t>(found.origin)})
                         : nullptr;
    }
  } else {
    found = scope::resolve_name(state, qualifier, name, arity, TypesOnly | (attribute ? AttributeRef : 0));
  }
  if (found.sym) {
    Ty ty = db.Sym_data(found.sym).ty;
    if (ty && arity == 0) return ty;
  }
  types::SymName interned;
  if (recent && recent->name) {
    interned = recent->name;
  } else {
    interned = state.names.name(db, name);
    if (recent) recent->name = interned;
    if (checked && checked->name && checked->name != interned) ++lookup_cache_check().mismatches;
  }
  return Ty::create(db, found.sym, types::TyGenericInstance{std::nullopt, interned, args},
                    scope::placeholder_owner(state));
}

bool is_declared(SemaState& state, std::string_view name) {
  return static_cast<bool>(scope::resolve_name(state, {}, name, 0, FullSearch).sym);
}

std::vector<scope::ResolvedName> overloads_in_later_units(SemaState& state, Sym routine) {
  types::Db& db = state.database();
  std::vector<scope::ResolvedName> out;
  const types::SymData& data = db.Sym_data(routine);
  if (!data.kind.is_method() || !data.flags.has(types::SymFlag::Overload)) return out;
  if (!data.parent || !db.Sym_data(data.parent).kind.is_unit()) return out;
  LookupRequest r{.db = &db, .scopes = &state.scopes, .scope_count = state.scopes.size(), .name = routine.name_text(db)};
  types::UnitScope* scope = first_unit_scope(r);
  if (!scope) return out;
  bool passed = false;  // the unit that declares `routine` is behind
  // False once a unit declares the name otherwise.
  auto take = [&](types::Unit unit) {
    Sym sym = probe(r, db.Unit_data(unit).symbols, 0);
    if (!sym) return true;
    if (!passed) {
      for (Sym s = sym; s && !passed; s = s.next_overload(db)) passed = s == routine;
      return true;
    }
    if (!db.Sym_data(sym).kind.is_method() || !sym.is_overload(db)) return false;
    out.push_back({db.Unit_ty(unit), sym, Origin::UsedUnit});
    return true;
  };
  const types::Unit own = scope->unit;
  const types::Unit intf = db.Unit_intf(own);
  if (!take(own) || (intf && intf != own && !take(intf))) return out;
  walk_used_units(db, own, [&](types::UnitInfo key) {
    types::Unit found = db.unit(key);
    return found && !take(found);
  });
  return out;
}

}  // namespace sema::lookup
