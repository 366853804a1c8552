#include "sema/member_visibility.h"

#include <algorithm>

#include "types/sym.h"
#include "types/ty.h"

namespace sema {
namespace {

using types::Sym;
using types::Ty;

// Walks up owners and ancestors stop here: a cycle in wrong source ends them.
constexpr int kMaxVisibilitySteps = 64;

void add_def_once(std::vector<types::ObjectDef>& defs, types::ObjectDef def) {
  if (def && std::find(defs.begin(), defs.end(), def) == defs.end()) defs.push_back(def);
}

// `ty`, its helped type when it is a helper, and the types it is nested in.
void add_own_type(types::Db& db, MemberPlace& place, Ty ty) {
  for (int steps = 0; ty && steps < kMaxVisibilitySteps; ++steps) {
    const types::ObjectDef def = ty.object_def(db).def;
    if (def) {
      add_def_once(place.own, def);
      if (Ty helped = def.helped_ty(db)) add_def_once(place.helped, helped.resolve(db).object_def(db).def);
    }
    ty = db.Ty_data(ty).owner;
  }
}

// A method of the declaring type or of a descendant, or of a helper of one.
bool in_descendant(types::Db& db, const MemberPlace& place, types::ObjectDef declaring) {
  for (types::ObjectDef def : place.own)
    if (object_derives_from(db, def, declaring)) return true;
  for (types::ObjectDef def : place.helped)
    if (object_derives_from(db, def, declaring)) return true;
  return false;
}

bool unit_is(types::Db& db, types::Unit unit, types::UnitInfo key) { return unit && db.Unit_data(unit).key == key; }

// A protected member reached through a descendant that the place's unit
// declares (the declaring type's own unit is judged before).
bool through_unit_descendant(types::Db& db, const MemberPlace& place, types::ObjectDef declaring) {
  for (Ty ty : place.through) {
    ty = object_type_reached(db, ty);
    for (int steps = 0; ty && steps < kMaxVisibilitySteps; ++steps) {
      const types::ObjectDef def = ty.object_def(db).def;
      if (!def || def == declaring) break;
      if (Sym named = db.Ty_data(ty).sym; named && unit_is(db, named.containing_unit(db), place.unit)) return true;
      ty = object_type_reached(db, def.ancestor(db));
    }
  }
  return false;
}

}  // namespace

bool object_derives_from(types::Db& db, types::ObjectDef def, types::ObjectDef base) {
  for (int steps = 0; def && steps < kMaxVisibilitySteps; ++steps) {
    if (def == base) return true;
    def = def.ancestor_object(db);
  }
  return false;
}

Ty object_type_reached(types::Db& db, Ty ty) {
  for (int steps = 0; ty && steps < kMaxVisibilitySteps; ++steps) {
    ty = ty.resolve(db);
    const types::TyData& data = db.Ty_data(ty).data;
    if (data.get<types::TyObject>()) return ty;
    if (const auto* ref = data.get<types::TyClassRef>()) ty = ref->instance;
    else if (const auto* ptr = data.get<types::TyPointer>()) ty = ptr->target;
    else return {};
  }
  return {};
}

MemberPlace member_place_in_scopes(types::Db& db, types::UnitInfo unit, const std::vector<types::Scope>& scopes,
                                   std::size_t count) {
  MemberPlace place;
  place.unit = unit;
  for (std::size_t i = 0; i < count && i < scopes.size(); ++i) {
    const types::Scope& scope = scopes[i];
    if (const auto* o = std::get_if<types::ObjectScope>(&scope)) add_own_type(db, place, o->ty);
    else if (const auto* c = std::get_if<types::ContainerScope>(&scope)) add_own_type(db, place, c->ty);
    else if (const auto* l = std::get_if<types::LocalScopeEntry>(&scope)) {
      if (l->scope.self_ty) {
        add_own_type(db, place, *l->scope.self_ty);
        const Sym routine = l->scope.proc_ty ? db.Ty_data(l->scope.proc_ty).sym : Sym{};
        place.self = routine && routine.is_class_member(db) ? Ty{} : *l->scope.self_ty;
      }
      for (const types::WithScope& with : l->scope.with_scopes) place.through.push_back(with.ty);
    }
  }
  return place;
}

bool member_visible_at(types::Db& db, const MemberPlace& place, Sym sym) {
  const types::SymData& d = db.Sym_data(sym);
  if (d.visibility >= types::Visibility::Public) return true;
  if (d.kind.tag() == types::SymKindTag::Param || d.kind.tag() == types::SymKindTag::TypeParam) return true;
  const types::ObjectDef declaring = d.parent ? d.parent.type_object_def(db) : types::ObjectDef{};
  if (!declaring) return true;
  switch (d.visibility) {
    case types::Visibility::StrictPrivate:
      return std::find(place.own.begin(), place.own.end(), declaring) != place.own.end();
    case types::Visibility::Private: return unit_is(db, sym.containing_unit(db), place.unit);
    case types::Visibility::StrictProtected: return in_descendant(db, place, declaring);
    default:
      return unit_is(db, sym.containing_unit(db), place.unit) || in_descendant(db, place, declaring) ||
             through_unit_descendant(db, place, declaring);
  }
}

}  // namespace sema
