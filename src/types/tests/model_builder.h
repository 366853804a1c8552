// Type hierarchies on top of ModelWorld: named classes and interfaces with
// ancestors and listed interfaces, members with visibility (a second
// declaration of a name chains as an overload), signatures, arrays,
// pointers and generic instances.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "types/tests/model_world.h"

namespace types::testing {

struct ModelBuilder : ModelWorld {
  // Extra types beside those of ModelWorld, filled in the constructor body once the base has set
  // up its database and unit.
  Ty chr, short_str, error, variant;

  ModelBuilder() : ModelWorld("Main") {
    chr = named("Char", TyData{TyOrdinal{OrdRepr::UInt16, 0, 65535, OrdClass::WChar}});
    short_str = named("ShortString", TyData{TyString{StringKind::Short, 255, 0}});
    error = anon(TyData{TyError{}});
    variant = named("Variant", TyData{TyVariant{}});
  }

  Ty named(std::string_view n, TyData d) { return type(n, std::move(d)).ty(db); }
  Ty array(Ty index, Ty element) { return anon(TyData{TyArray{index, element}}); }
  Ty pointer(Ty target) { return anon(TyData{TyPointer{target}}); }
  // Stores only the name and the arguments. The generic is found when the instance is resolved, by
  // name and argument count, so it must be registered in a unit's symbols under that count.
  Ty instance(std::string_view generic, std::vector<Ty> args) {
    return anon(TyData{TyGenericInstance{std::nullopt, name(generic), type_args(args)}});
  }
  // An empty list becomes the null id, which is how a type without arguments is represented, and
  // not an interned empty list.
  TypeArgs type_args(const std::vector<Ty>& items) {
    return items.empty() ? TypeArgs{} : TypeArgs::create(db, items);
  }

  // A named object type with the given ancestor and listed interfaces.
  Ty object_type(std::string_view n, ObjectKind kind, Ty ancestor = {},
                 std::vector<Ty> interfaces = {}, uint8_t flags = 0) {
    Sym s = object(n, kind, ancestor);
    // The definition already exists at this point; interfaces and flags are filled in through the
    // reference before the type is handed out.
    ObjectDefData& d = object_data(s);
    d.interfaces = std::move(interfaces);
    d.flags = flags;
    return s.ty(db);
  }
  ObjectDef def(Ty object_ty) { return object_ty.object_def(db).def; }
  // Gives write access after creation, which is what lets a test point an ancestor back at a type
  // made later.
  ObjectDefData& def_mut(Ty object_ty) { return db.ObjectDef_data_mut(def(object_ty)); }

  struct Param {
    Ty ty;
    ParamModifier modifier = ParamModifier::None;
  };
  ProcDef signature(std::vector<Param> params, Ty result = {},
                    RoutineKind kind = RoutineKind::Procedure,
                    CallingConvention cc = CallingConvention::Register) {
    ProcDefData d;
    d.routine_kind = kind;
    d.result = result;
    d.calling_convention = cc;
    for (std::size_t i = 0; i < params.size(); ++i)
      d.params.push_back(param("P" + std::to_string(i), params[i].ty, params[i].modifier));
    // The counts are single bytes, so they hold for at most 255 parameters; 256 would become 0.
    d.counts = ParamCounts{0, uint8_t(params.size()), uint8_t(params.size())};
    return ProcDef::create(db, std::move(d));
  }
  Ty proc_ty(ProcDef p, TypeArgs args = {}) { return anon(TyData{TyProc{args, p}}); }

  // Adds a member to an object type; a name already present (same arity)
  // becomes the new member's next overload.
  Sym add_member(Ty owner, std::string_view n, SymKind kind, Ty ty,
                 Visibility vis = Visibility::Public, SymFlags flags = {}) {
    SymTable& members = def_mut(owner).members;
    // Must be read before the insert below, or the new member would find itself and become its own
    // next overload.
    Sym previous = members.get(n, 0);
    // Only methods and properties carry a link; other kinds simply take over the name.
    if (auto* m = std::get_if<SymMethod>(&kind.v)) m->next_overload = previous;
    if (auto* p = std::get_if<SymProperty>(&kind.v)) p->next_overload = previous;
    Sym s = Sym::create(db, spelling(n), std::move(kind), vis, flags, ty, owner.sym(db));
    // The newest declaration takes the table entry. After Draw(Integer) and Draw(string), a lookup
    // gives the string version, which links to the Integer one.
    members.insert({n, 0}, s);
    return s;
  }
  Sym add_method(Ty owner, std::string_view n, std::vector<Param> params, SymFlags flags = {},
                 Visibility vis = Visibility::Public, RoutineKind kind = RoutineKind::Procedure) {
    // The routine kind goes into both the signature and the symbol, keeping the two in agreement.
    Ty t = proc_ty(signature(std::move(params), Ty{}, kind));
    return add_member(owner, n, SymKind{SymMethod{kind, Sym{}}}, t, vis, flags);
  }
  // The false makes it an instance field, not a class member.
  Sym add_field(Ty owner, std::string_view n, Ty ty, Visibility vis = Visibility::Public) {
    return add_member(owner, n, SymKind{SymField{false}}, ty, vis);
  }
};

}  // namespace types::testing
