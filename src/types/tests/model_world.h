// A small hand-built unit for the display and key tests: unit U with a few
// named builtin-like types and helpers that declare types, routines,
// parameters and members the way the analysis does.
#pragma once

#include <string_view>
#include <vector>

#include "types/db.h"
#include "types/tests/test_db.h"

namespace types::testing {

struct ModelWorld {
  TestDb db;
  Unit unit;
  Sym unit_sym;
  Ty unit_ty;
  Ty integer, byte, int64, untyped, string_ty, double_ty;

  explicit ModelWorld(std::string_view unit_name = "U") {
    UnitInfo info = db.add_unit_info(UnitInfoData{{}, runestr::RuneStr(unit_name), Package{}, 0});
    unit = db.add_unit(info);
    unit_ty = Ty::create(db, Sym{}, TyData{TyUnit{unit}}, Ty{});
    unit_sym = Sym::create(db, spelling(unit_name), SymKind{SymUnit{}}, Visibility::Public,
                           {SymFlag::Interface}, unit_ty, Sym{});
    db.Unit_data_mut(unit).sym = unit_sym;
    db.Unit_ty_values[unit] = unit_ty;
    integer = ordinal_type("Integer", OrdRepr::Int32, OrdClass::Int, -2147483648LL, 2147483647LL);
    byte = ordinal_type("Byte", OrdRepr::UInt8, OrdClass::Int, 0, 255);
    int64 = ordinal_type("Int64", OrdRepr::Int64, OrdClass::Int, INT64_MIN, INT64_MAX);
    untyped = Ty::create(db, Sym{}, TyData{TyUntyped{}}, unit_ty);
    string_ty = type("string", TyData{TyString{StringKind::Unicode}}).ty(db);
    double_ty = type("Double", TyData{TyReal{RealKind::Double}}).ty(db);
  }

  SymName name(std::string_view t) { return SymName::create(db, t); }
  SymSpelling spelling(std::string_view t) { return SymSpelling::create(db, t); }
  Ty anon(TyData d, Ty owner = {}) { return Ty::create(db, Sym{}, std::move(d), owner ? owner : unit_ty); }

  Sym sym(std::string_view n, SymKind k, Ty ty = {}, Sym parent = {}, SymFlags flags = {}) {
    return Sym::create(db, spelling(n), std::move(k), Visibility::Public, flags, ty,
                       parent ? parent : unit_sym);
  }
  // Enters a symbol into its container's table (unit, object or enumeration).
  void enter(SymTable& table, Sym s, uint8_t arity = 0) {
    table.insert(NameKey{runestr::RuneStr(s.name_text(db)), arity}, s);
  }
  // A Type symbol whose type names it back, owned by `owner` (the unit by default).
  Sym type(std::string_view n, TyData d, Sym parent = {}, Ty owner = {}) {
    Sym s = sym(n, SymKind{SymType{}}, Ty{}, parent);
    Ty t = Ty::create(db, s, std::move(d), owner ? owner : unit_ty);
    s.set_ty(db, t);
    return s;
  }
  Ty ordinal_type(std::string_view n, OrdRepr r, OrdClass c, int64_t lo, int64_t hi) {
    return type(n, TyData{TyOrdinal{r, lo, hi, c, 0, EnumDef{}}}).ty(db);
  }
  ObjectDef def_of(Sym type_sym) { return type_sym.ty(db).object_def(db).def; }
  ObjectDefData& object_data(Sym type_sym) { return db.ObjectDef_data_mut(def_of(type_sym)); }
  // A class, record, ... type; members are added with method()/field().
  Sym object(std::string_view n, ObjectKind k, Ty ancestor = {}, Sym parent = {}, TypeArgs args = {}) {
    ObjectDefData d;
    d.kind = k;
    d.ancestor = ancestor;
    return type(n, TyData{TyObject{args, ObjectDef::create(db, std::move(d))}}, parent);
  }
  Sym param(std::string_view n, Ty ty, ParamModifier m = ParamModifier::None,
            std::optional<ConstValue> default_value = std::nullopt) {
    return sym(n, SymKind{SymParam{m, std::move(default_value)}}, ty);
  }
  // A routine of kind k in container `parent`; its procedural type is named by it.
  Sym method(std::string_view n, RoutineKind k, std::vector<Sym> params, Ty result, Sym parent,
             SymFlags flags = {}, Sym next_overload = {}) {
    Sym m = sym(n, SymKind{SymMethod{k, next_overload}}, Ty{}, parent, flags);
    ProcDefData d;
    d.routine_kind = k;
    d.result = result;
    d.counts.required = d.counts.total = static_cast<uint8_t>(params.size());
    for (Sym p : params) db.Sym_data_mut(p).parent = m;
    d.params = std::move(params);
    Ty t = Ty::create(db, m, TyData{TyProc{TypeArgs{}, ProcDef::create(db, std::move(d))}},
                      parent ? parent.ty(db) : unit_ty);
    m.set_ty(db, t);
    return m;
  }
};

}  // namespace types::testing
