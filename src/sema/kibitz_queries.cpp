#include "sema/kibitz_queries.h"

#include <algorithm>
#include <functional>
#include <string>

#include "sema/lookup.h"
#include "sema/member_visibility.h"
#include "types/compat.h"
#include "types/display.h"
#include "types/sym.h"
#include "types/ty.h"
#include "utils/panic.h"

namespace sema {
namespace {

using types::Sym;
using types::Ty;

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
  const Ty object = self ? object_type_reached(db, named) : Ty{};
  const types::ObjectDef base = object ? object.object_def(db).def : types::ObjectDef{};
  if (!base) return false;
  const types::ObjectKind kind = base.kind(db);
  if (kind != types::ObjectKind::Class && kind != types::ObjectKind::Object) return false;
  return object_derives_from(db, self.object_def(db).def, base);
}

// Where the cursor stands, for what completion may offer there.
struct CompletionPlace {
  MemberPlace members;
  bool qualified = false;
  // The qualifier names a type, and the instance methods of what it names
  // may be named through it too: after "@", or in an instance method of a
  // class or object type that derives from it.
  bool type_qualifier = false;
  bool methods_through_type = false;
};

// The Self of the innermost method among the scopes, when it is an instance method.
Ty instance_self(types::Db& db, const KibitzResult& result, std::size_t scope_count) {
  Ty self;
  for (std::size_t i = 0; i < scope_count; ++i) {
    const auto* l = std::get_if<types::LocalScopeEntry>(&result.scopes[i]);
    if (!l || !l->scope.self_ty) continue;
    const Sym routine = l->scope.proc_ty ? db.Ty_data(l->scope.proc_ty).sym : Sym{};
    self = routine && routine.is_class_member(db) ? Ty{} : *l->scope.self_ty;
  }
  return self;
}

CompletionPlace completion_place(const KibitzResult& result, types::Db& db, std::size_t scope_count) {
  CompletionPlace place;
  place.members = {result.unit ? db.Unit_data(result.unit).key : types::UnitInfo{}, &result.scopes, scope_count,
                   result.context.container};
  place.qualified = static_cast<bool>(result.context.container);
  const MemberQualifier qualifier = qualifier_of(result.context);
  place.type_qualifier = qualifier != MemberQualifier::Value;
  place.methods_through_type =
      qualifier == MemberQualifier::TypeAddress ||
      (qualifier == MemberQualifier::Type &&
       self_derives_from(db, instance_self(db, result, scope_count), result.context.container));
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
bool kept(types::Db& db, const CompletionPlace& place, Sym sym, std::uint16_t flags) {
  if (flags & lookup::InstanceMembersOnly) return !sym.is_class_member(db);
  if (flags & lookup::ClassReference) {
    return !needs_instance(db, sym) || (place.methods_through_type && db.Sym_data(sym).kind.is_method());
  }
  if (flags & lookup::TypesOnly) return sym.data(db).kind.is_type_or_namespace();
  return true;
}

// Whether completion at the place may offer the symbol: what its section
// lets the place name (as a name without qualifier finds it); a class
// operator never by name after a qualifier.
bool offered_at(types::Db& db, const CompletionPlace& place, Sym sym) {
  if (place.qualified) {
    if (const auto* method = std::get_if<types::SymMethod>(&db.Sym_data(sym).kind.v);
        method && method->kind == types::RoutineKind::ClassOperator)
      return false;
  }
  return member_visible_at(db, place.members, sym);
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
  const CompletionPlace place = completion_place(result, db, count);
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
