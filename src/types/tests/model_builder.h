// Builds small type models by hand over the TestDb: a unit with the common
// builtin-like types, named classes and interfaces, and methods with
// parameters (a second declaration of a name chains as an overload).
#pragma once

#include <string_view>
#include <vector>

#include "types/db.h"
#include "types/tests/test_db.h"

namespace types::testing {

struct ModelBuilder {
  TestDb db;
  Unit unit;
  Sym unit_sym;
  Ty unit_ty;
  Ty integer, byte, int64, dbl, chr, str, short_str, untyped, error, variant;

  ModelBuilder() {
    UnitInfo info = db.add_unit_info(UnitInfoData{{}, "Main", Package{}, 0});
    unit = db.add_unit(info);
    unit_ty = Ty::create(db, Sym{}, TyData{TyUnit{unit}}, Ty{});
    unit_sym = Sym::create(db, name("Main"), SymKind{SymUnit{}}, Visibility::Public,
                           {SymFlag::Interface}, unit_ty, Sym{});
    integer = named("Integer", TyData{TyOrdinal{OrdRepr::Int32, INT32_MIN, INT32_MAX, OrdClass::Int}});
    byte = named("Byte", TyData{TyOrdinal{OrdRepr::UInt8, 0, 255, OrdClass::Int}});
    int64 = named("Int64", TyData{TyOrdinal{OrdRepr::Int64, INT64_MIN, INT64_MAX, OrdClass::Int}});
    dbl = named("Double", TyData{TyReal{RealKind::Double}});
    chr = named("Char", TyData{TyOrdinal{OrdRepr::UInt16, 0, 65535, OrdClass::WChar}});
    str = named("string", TyData{TyString{StringKind::Unicode}});
    short_str = named("ShortString", TyData{TyString{StringKind::Short, 255, 0}});
    untyped = anon(TyData{TyUntyped{}});
    error = anon(TyData{TyError{}});
    variant = named("Variant", TyData{TyVariant{}});
  }

  SymName name(std::string_view t) { return SymName::create(db, t); }
  Ty anon(TyData d) { return Ty::create(db, Sym{}, std::move(d), unit_ty); }
  Sym sym(std::string_view n, SymKind k, Ty ty = {}, Sym parent = {},
          Visibility vis = Visibility::Public, SymFlags flags = {}) {
    return Sym::create(db, name(n), std::move(k), vis, flags, ty, parent ? parent : unit_sym);
  }
  // A named type: a Type symbol whose type names it back.
  Ty named(std::string_view n, TyData d) {
    Sym s = sym(n, SymKind{SymType{}});
    Ty t = Ty::create(db, s, std::move(d), unit_ty);
    s.set_ty(db, t);
    return t;
  }
  Ty array(Ty index, Ty element) { return anon(TyData{TyArray{index, element}}); }
  Ty pointer(Ty target) { return anon(TyData{TyPointer{target}}); }
  Ty instance(std::string_view generic, std::vector<Ty> args) {
    return anon(TyData{TyGenericInstance{std::nullopt, name(generic), type_args(args)}});
  }
  TypeArgs type_args(const std::vector<Ty>& items) {
    return items.empty() ? TypeArgs{} : TypeArgs::create(db, items);
  }

  // A named object type with the given ancestor and listed interfaces.
  Ty object(std::string_view n, ObjectKind kind, Ty ancestor = {}, std::vector<Ty> interfaces = {},
            uint8_t flags = 0) {
    ObjectDefData d;
    d.kind = kind;
    d.flags = flags;
    d.ancestor = ancestor;
    d.interfaces = std::move(interfaces);
    return named(n, TyData{TyObject{TypeArgs{}, ObjectDef::create(db, std::move(d))}});
  }
  ObjectDef def(Ty object_ty) { return object_ty.object_def(db).def; }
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
    for (std::size_t i = 0; i < params.size(); ++i) {
      std::string n = "P" + std::to_string(i);
      d.params.push_back(sym(n, SymKind{SymParam{params[i].modifier, std::nullopt}}, params[i].ty));
    }
    d.counts = ParamCounts{0, uint8_t(params.size()), uint8_t(params.size())};
    return ProcDef::create(db, std::move(d));
  }
  Ty proc_ty(ProcDef p, TypeArgs args = {}) { return anon(TyData{TyProc{args, p}}); }

  // Adds a member to an object type; a name already present (same arity)
  // becomes the new member's next overload.
  Sym add_member(Ty owner, std::string_view n, SymKind kind, Ty ty,
                 Visibility vis = Visibility::Public, SymFlags flags = {}) {
    SymTable& members = def_mut(owner).members;
    Sym previous = members.get(n, 0);
    if (auto* m = std::get_if<SymMethod>(&kind.v)) m->next_overload = previous;
    if (auto* p = std::get_if<SymProperty>(&kind.v)) p->next_overload = previous;
    Sym s = sym(n, std::move(kind), ty, owner.sym(db), vis, flags);
    members.insert({n, 0}, s);
    return s;
  }
  Sym add_method(Ty owner, std::string_view n, std::vector<Param> params, SymFlags flags = {},
                 Visibility vis = Visibility::Public, RoutineKind kind = RoutineKind::Procedure) {
    Ty t = proc_ty(signature(std::move(params), Ty{}, kind));
    return add_member(owner, n, SymKind{SymMethod{kind, Sym{}}}, t, vis, flags);
  }
  Sym add_field(Ty owner, std::string_view n, Ty ty, Visibility vis = Visibility::Public) {
    return add_member(owner, n, SymKind{SymField{false}}, ty, vis);
  }
};

}  // namespace types::testing
