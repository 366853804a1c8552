#include "sema/member_visibility.h"

#include "types/sym.h"
#include "types/ty.h"

namespace sema {
namespace {

using types::Sym;
using types::Ty;

// Walks up owners and ancestors stop here: a cycle in wrong source ends them.
constexpr int kMaxVisibilitySteps = 64;

// Calls `visit` with each object type whose code holds the place (the
// scopes' object types and routines' Self types, with the types they are
// nested in) and with each type a helper among them helps, until it
// answers true.
template <class Visit>
bool any_own_type(types::Db& db, const MemberPlace& place, Visit&& visit) {
  if (!place.scopes) return false;
  for (std::size_t i = 0; i < place.scope_count && i < place.scopes->size(); ++i) {
    const types::Scope& scope = (*place.scopes)[i];
    Ty ty;
    if (const auto* o = std::get_if<types::ObjectScope>(&scope)) ty = o->ty;
    else if (const auto* c = std::get_if<types::ContainerScope>(&scope)) ty = c->ty;
    else if (const auto* l = std::get_if<types::LocalScopeEntry>(&scope); l && l->scope.self_ty) ty = *l->scope.self_ty;
    for (int steps = 0; ty && steps < kMaxVisibilitySteps; ++steps) {
      if (const types::ObjectDef def = ty.object_def(db).def) {
        if (visit(def, false)) return true;
        if (Ty helped = def.helped_ty(db)) {
          if (const types::ObjectDef of = helped.resolve(db).object_def(db).def; of && visit(of, true)) return true;
        }
      }
      ty = db.Ty_data(ty).owner;
    }
  }
  return false;
}

// A method of the declaring type or of a descendant, or of a helper of one.
bool in_descendant(types::Db& db, const MemberPlace& place, types::ObjectDef declaring) {
  return any_own_type(db, place, [&](types::ObjectDef def, bool) { return object_derives_from(db, def, declaring); });
}

bool unit_is(types::Db& db, types::Unit unit, types::UnitInfo key) { return unit && db.Unit_data(unit).key == key; }

// Whether `ty` reaches `declaring` through a descendant that the place's
// unit declares.
bool via_unit_descendant(types::Db& db, const MemberPlace& place, Ty ty, types::ObjectDef declaring) {
  ty = object_type_reached(db, ty);
  for (int steps = 0; ty && steps < kMaxVisibilitySteps; ++steps) {
    const types::ObjectDef def = ty.object_def(db).def;
    if (!def || def == declaring) return false;
    if (Sym named = db.Ty_data(ty).sym; named && unit_is(db, named.containing_unit(db), place.unit)) return true;
    ty = object_type_reached(db, def.ancestor(db));
  }
  return false;
}

// A protected member reached, through the qualifier or an open
// with-statement, through a descendant that the place's unit declares (the
// declaring type's own unit is judged before).
bool through_unit_descendant(types::Db& db, const MemberPlace& place, types::ObjectDef declaring) {
  if (place.qualifier) return via_unit_descendant(db, place, place.qualifier, declaring);
  if (!place.scopes) return false;
  for (std::size_t i = 0; i < place.scope_count && i < place.scopes->size(); ++i) {
    const auto* local = std::get_if<types::LocalScopeEntry>(&(*place.scopes)[i]);
    if (!local) continue;
    for (const types::WithScope& with : local->scope.with_scopes)
      if (via_unit_descendant(db, place, with.ty, declaring)) return true;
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

bool member_visible_at(types::Db& db, const MemberPlace& place, Sym sym) {
  const types::SymData& d = db.Sym_data(sym);
  if (d.visibility >= types::Visibility::Public) return true;
  if (d.kind.tag() == types::SymKindTag::Param || d.kind.tag() == types::SymKindTag::TypeParam) return true;
  const types::ObjectDef declaring = d.parent ? d.parent.type_object_def(db) : types::ObjectDef{};
  if (!declaring) return true;
  switch (d.visibility) {
    case types::Visibility::StrictPrivate:
      return any_own_type(db, place, [&](types::ObjectDef def, bool helped) { return !helped && def == declaring; });
    case types::Visibility::Private: return unit_is(db, sym.containing_unit(db), place.unit);
    case types::Visibility::StrictProtected: return in_descendant(db, place, declaring);
    default:
      return unit_is(db, sym.containing_unit(db), place.unit) || in_descendant(db, place, declaring) ||
             through_unit_descendant(db, place, declaring);
  }
}

}  // namespace sema
