#include "sema/kibitz_queries.h"

#include <algorithm>
#include <functional>
#include <string>

#include "sema/lookup.h"
#include "types/compat.h"
#include "types/display.h"
#include "types/sym.h"
#include "types/ty.h"
#include "utils/panic.h"

namespace sema {
namespace {

using types::Sym;
using types::Ty;

// Walks up owners and ancestors stop here: a cycle in wrong source ends them.
constexpr int kMaxSteps = 64;

// Where the cursor stands, as Delphi's member visibility judges a place.
struct MemberPlace {
  types::UnitInfo unit;
  // The object types whose methods or bodies hold the cursor, with the
  // types they are nested in.
  std::vector<types::ObjectDef> own;
  // The types that helpers among them help: a helper's methods see their
  // members as a descendant's would.
  std::vector<types::ObjectDef> helped;
  // The types the members are reached through: the qualifier, or the types
  // of the open with-statements.
  std::vector<Ty> through;
  bool qualified = false;
  // The qualifier names a type, and the instance methods of what it names
  // may be named through it too: after "@", or in an instance method of a
  // class or object type that derives from it.
  bool type_qualifier = false;
  bool methods_through_type = false;
};

void add_once(std::vector<types::ObjectDef>& defs, types::ObjectDef def) {
  if (def && std::find(defs.begin(), defs.end(), def) == defs.end()) defs.push_back(def);
}

// `ty`, its helped type when it is a helper, and the types it is nested in.
void add_own_type(types::Db& db, MemberPlace& place, Ty ty) {
  for (int steps = 0; ty && steps < kMaxSteps; ++steps) {
    const types::ObjectDef def = ty.object_def(db).def;
    if (def) {
      add_once(place.own, def);
      if (Ty helped = def.helped_ty(db)) add_once(place.helped, helped.resolve(db).object_def(db).def);
    }
    ty = db.Ty_data(ty).owner;
  }
}

bool derives_from(types::Db& db, types::ObjectDef def, types::ObjectDef base) {
  for (int steps = 0; def && steps < kMaxSteps; ++steps) {
    if (def == base) return true;
    def = def.ancestor_object(db);
  }
  return false;
}

// The object type a qualifier names or points at.
Ty object_of(types::Db& db, Ty ty) {
  for (int steps = 0; ty && steps < kMaxSteps; ++steps) {
    ty = ty.resolve(db);
    const types::TyData& data = db.Ty_data(ty).data;
    if (data.get<types::TyObject>()) return ty;
    if (const auto* ref = data.get<types::TyClassRef>()) ty = ref->instance;
    else if (const auto* ptr = data.get<types::TyPointer>()) ty = ptr->target;
    else return {};
  }
  return {};
}

// The qualifier read before the "." of a member in an expression.
MemberQualifier qualifier_of(const KibitzContext& context) {
  const CompletionContext& c = context.completion_kind;
  if (!context.container || c.completion_tag() != CompletionTag::Member || c.payload[0] != 0) {
    return MemberQualifier::Value;
  }
  return static_cast<MemberQualifier>(c.payload[1]);
}

// In an instance method of a class or object type derived from `named`, the
// method's Self stands for the instance a type name's instance method is
// called on (as "inherited" does).
bool self_derives_from(types::Db& db, Ty self, Ty named) {
  const Ty object = self ? object_of(db, named) : Ty{};
  const types::ObjectDef base = object ? object.object_def(db).def : types::ObjectDef{};
  if (!base) return false;
  const types::ObjectKind kind = base.kind(db);
  if (kind != types::ObjectKind::Class && kind != types::ObjectKind::Object) return false;
  return derives_from(db, self.object_def(db).def, base);
}

MemberPlace member_place(const KibitzResult& result, types::Db& db, std::size_t scope_count) {
  MemberPlace place;
  if (result.unit) place.unit = db.Unit_data(result.unit).key;
  // The Self of the innermost method that holds the cursor, when it is an instance.
  Ty self;
  for (std::size_t i = 0; i < scope_count; ++i) {
    const types::Scope& scope = result.scopes[i];
    if (const auto* o = std::get_if<types::ObjectScope>(&scope)) add_own_type(db, place, o->ty);
    else if (const auto* c = std::get_if<types::ContainerScope>(&scope)) add_own_type(db, place, c->ty);
    else if (const auto* l = std::get_if<types::LocalScopeEntry>(&scope)) {
      if (l->scope.self_ty) {
        add_own_type(db, place, *l->scope.self_ty);
        const Sym routine = l->scope.proc_ty ? db.Ty_data(l->scope.proc_ty).sym : Sym{};
        self = routine && routine.is_class_member(db) ? Ty{} : *l->scope.self_ty;
      }
      for (const types::WithScope& with : l->scope.with_scopes) place.through.push_back(with.ty);
    }
  }
  if (result.context.container) {
    place.through = {result.context.container};
    place.qualified = true;
  }
  const MemberQualifier qualifier = qualifier_of(result.context);
  place.type_qualifier = qualifier != MemberQualifier::Value;
  place.methods_through_type = qualifier == MemberQualifier::TypeAddress ||
                               (qualifier == MemberQualifier::Type &&
                                self_derives_from(db, self, result.context.container));
  return place;
}

// A member that only an instance can be asked for: an instance field,
// property or method, or a constructor of an object type (which is called
// on its instance).
bool needs_instance(types::Db& db, Sym sym) {
  const types::SymKind& kind = db.Sym_data(sym).kind;
  if (const auto* f = std::get_if<types::SymField>(&kind.v)) return !f->is_class;
  if (const auto* p = std::get_if<types::SymProperty>(&kind.v)) return !p->is_class;
  const auto* m = std::get_if<types::SymMethod>(&kind.v);
  if (!m) return false;
  switch (m->kind) {
    case types::RoutineKind::Procedure:
    case types::RoutineKind::Function:
    case types::RoutineKind::Destructor: return true;
    case types::RoutineKind::Constructor: {
      const Sym parent = db.Sym_data(sym).parent;
      const types::ObjectDef declaring = parent ? parent.type_object_def(db) : types::ObjectDef{};
      return declaring && declaring.kind(db) == types::ObjectKind::Object;
    }
    default: return false;
  }
}

// InstanceMembersOnly keeps what is not a class member; ClassReference, in
// force through a class reference or a type's name, what may be named
// without an instance (and a type's instance methods where the place may
// name them through it); TypesOnly the types and namespaces.
bool kept(types::Db& db, const MemberPlace& place, Sym sym, std::uint16_t flags) {
  if (flags & lookup::InstanceMembersOnly) return !sym.is_class_member(db);
  if (flags & lookup::ClassReference) {
    return !needs_instance(db, sym) || (place.methods_through_type && db.Sym_data(sym).kind.is_method());
  }
  if (flags & lookup::TypesOnly) return sym.data(db).kind.is_type_or_namespace();
  return true;
}

// A method of the declaring type or of a descendant, or of a helper of one.
bool in_descendant(types::Db& db, const MemberPlace& place, types::ObjectDef declaring) {
  for (types::ObjectDef def : place.own)
    if (derives_from(db, def, declaring)) return true;
  for (types::ObjectDef def : place.helped)
    if (derives_from(db, def, declaring)) return true;
  return false;
}

bool in_unit(types::Db& db, types::Unit unit, types::UnitInfo key) { return unit && db.Unit_data(unit).key == key; }

// A protected member reached through a descendant that the place's unit
// declares (the declaring type's own unit is judged before).
bool through_unit_descendant(types::Db& db, const MemberPlace& place, types::ObjectDef declaring) {
  for (Ty ty : place.through) {
    ty = object_of(db, ty);
    for (int steps = 0; ty && steps < kMaxSteps; ++steps) {
      const types::ObjectDef def = ty.object_def(db).def;
      if (!def || def == declaring) break;
      if (Sym named = db.Ty_data(ty).sym; named && in_unit(db, named.containing_unit(db), place.unit)) return true;
      ty = object_of(db, def.ancestor(db));
    }
  }
  return false;
}

// Whether completion at the place may offer the symbol: a member of an
// object type by its section (strict private to the type's own methods and
// nested types, private to its unit, strict protected to the methods of the
// type and its descendants, protected to these and to its unit and to a
// unit that declares a descendant it is reached through); a class operator
// never by name after a qualifier. Lookup itself judges nothing: navigation
// reaches every member.
bool offered_at(types::Db& db, const MemberPlace& place, Sym sym) {
  const types::SymData& d = db.Sym_data(sym);
  if (place.qualified) {
    if (const auto* method = std::get_if<types::SymMethod>(&d.kind.v);
        method && method->kind == types::RoutineKind::ClassOperator)
      return false;
  }
  if (d.visibility >= types::Visibility::Public) return true;
  if (d.kind.tag() == types::SymKindTag::Param || d.kind.tag() == types::SymKindTag::TypeParam) return true;
  const types::ObjectDef declaring = d.parent ? d.parent.type_object_def(db) : types::ObjectDef{};
  if (!declaring) return true;
  switch (d.visibility) {
    case types::Visibility::StrictPrivate:
      return std::find(place.own.begin(), place.own.end(), declaring) != place.own.end();
    case types::Visibility::Private: return in_unit(db, sym.containing_unit(db), place.unit);
    case types::Visibility::StrictProtected: return in_descendant(db, place, declaring);
    default:
      return in_unit(db, sym.containing_unit(db), place.unit) || in_descendant(db, place, declaring) ||
             through_unit_descendant(db, place, declaring);
  }
}

}  // namespace

namespace kibitz {

CompletionEntry completion_entry(types::Db& db, Sym sym) {
  std::string label;
  types::fmt::SymDisplay::name_only(db, sym).fmt(label);
  types::SymFlags flags = sym.flags(db);
  std::uint8_t marks = 0;
  if (flags.has(types::SymFlag::Builtin)) marks |= kMarkBuiltin;
  if (flags.has(types::SymFlag::Special)) marks |= kMarkSpecial;
  return {runestr::RuneStr(label), types::symbol_kind(db, sym), marks};
}

std::vector<Sym> completion_scopes(KibitzResult& result, types::Db& db, std::uint16_t flags) {
  std::vector<Sym> out;
  std::size_t count = std::min<std::size_t>(result.current_scope, result.scopes.size());
  const MemberPlace place = member_place(result, db, count);
  std::function<void(Sym, std::uint16_t)> visit = [&](Sym sym, std::uint16_t in_force) {
    if (kept(db, place, sym, in_force) && offered_at(db, place, sym)) out.push_back(sym);
  };
  lookup::LookupRequest r{.db = &db, .scopes = &result.scopes, .scope_count = count, .visit = &visit};
  // A type's name is qualified by what a class reference is.
  if (place.type_qualifier) flags |= lookup::ClassReference;
  if (result.context.container) lookup::lookup_member_for_kibitz(r, result.context.container, flags);
  else lookup::lookup_name_for_kibitz(r, flags);
  return out;
}

void completion_members(std::vector<Sym>&& symbols, std::vector<CompletionEntry>& items, types::Db& db) {
  std::vector<Sym> list = std::move(symbols);
  for (Sym sym : list) items.push_back(completion_entry(db, sym));
}

Ty current_object_type(const KibitzResult& result) {
  if (result.current_scope == 0 || result.current_scope > result.scopes.size()) {
    utils::panic("index out of bounds: the current scope is not among the recorded scopes");
  }
  const auto* object = std::get_if<types::ObjectScope>(&result.scopes[result.current_scope - 1]);
  return object ? object->ty : Ty{};
}

bool type_filter_accepts(TypeFilter filter, types::Db& db, Ty candidate) {
  Ty payload = Ty::from_value(filter.payload);
  switch (filter.tag) {
    case TypeFilter::Tag::Any: return true;
    case TypeFilter::Tag::Type:
      if (candidate == payload) return true;
      return candidate && payload && candidate.resolve(db) == payload.resolve(db);
    case TypeFilter::Tag::Assignable:
      return types::ty::assign_compat(db, candidate ? candidate.resolve(db) : candidate, payload) !=
             types::CompatLevel::Incompatible;
    case TypeFilter::Tag::Forms:
      return candidate && ((filter.payload >> static_cast<std::uint8_t>(types::ty::ty_kind(db, candidate))) & 1u);
  }
  return false;
}

}  // namespace kibitz

}  // namespace sema
