/*
 * Maps a symbol to its numeric client code by switching on its kind tag. Most tags have a fixed
 * code; constants, methods and types need a further look at the symbol's type or parent. The
 * numbers are the contract listed in the header, so they must change together with it.
 */
#include "types/symbol_kind.h"

#include "types/db.h"
#include "types/sym.h"
#include "types/ty.h"

namespace types {
namespace {

bool is_enumeration(Db& db, Ty ty) {
  if (!ty) return false;
  const TyOrdinal* ord = ty.data(db).get<TyOrdinal>();
  return ord && ord->cls == OrdClass::Enum;
}

// Objects are split by their definition's kind. Ordinals other than enumerations, and whatever
// matches no test, end as 20.
SymbolKindCode type_kind(Db& db, Ty ty) {
  if (!ty) return 20;
  const TyData& data = ty.data(db);
  if (data.get<TyOrdinal>()) return is_enumeration(db, ty) ? 18 : 20;
  if (const TyObject* obj = data.get<TyObject>()) {
    switch (obj->def.kind(db)) {
      case ObjectKind::Class: return 11;
      case ObjectKind::Object: return 13;
      case ObjectKind::Record: return 12;
      case ObjectKind::Interface: return 14;
      case ObjectKind::DispInterface: return 15;
      case ObjectKind::ClassHelper: return 16;
      case ObjectKind::RecordHelper: return 17;
    }
    return 20;
  }
  if (data.get<TyProc>()) return 19;
  return 20;
}

}  // namespace

SymbolKindCode symbol_kind(Db& db, Sym sym) {
  const SymData& d = sym.data(db);
  switch (d.kind.tag()) {
    case SymKindTag::Var:
    case SymKindTag::ThreadVar: return 21;
    case SymKindTag::TypedConstant: return 22;
    case SymKindTag::ResourceString: return 23;
    case SymKindTag::Field: return 26;
    case SymKindTag::Property: return 28;
    case SymKindTag::Label: return 30;
    case SymKindTag::TypeParam: return 31;
    case SymKindTag::Param: return 32;
    case SymKindTag::Unit:
    case SymKindTag::Namespace: return 9;
    case SymKindTag::Error: return 20;
    // Decided by type alone, so a constant of an enumeration type gets 25 however it was declared.
    case SymKindTag::Constant: return is_enumeration(db, d.ty) ? 25 : 22;
    case SymKindTag::Method: {
      bool member = d.parent && d.parent.data(db).kind.is_type();
      // The RoutineKind value is itself the code, Procedure 0 to ClassOperator 8, so reordering
      // that enum would change the results.
      return member ? static_cast<SymbolKindCode>(std::get<SymMethod>(d.kind.v).kind) : 24;
    }
    case SymKindTag::Type: return type_kind(db, d.ty);
  }
  return 20;
}

}  // namespace types
