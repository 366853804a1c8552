// Type identity: whether two type ids denote the same type (implementation
// headings, overrides, overload chains). Resolution of generic instances and
// signature matching are members of `Ty` and `ProcDef` (ids.h).
#pragma once

#include <optional>

#include "types/db.h"
#include "types/ids.h"

namespace types::ty {

// Equal ids; arrays with the same index id and identical elements; generic
// parameters of one index; generic instances of one name (ASCII case folded)
// with identical arguments. Any other two ids are different types.
inline bool same_type(Db& db, Ty a, Ty b);
// same_type by its walk alone.
bool same_type_walk(Db& db, Ty a, Ty b);

// same_type's answer without its walk for the pairs a heading's parameters
// mostly give: one id, or two instances of one name id without arguments
// (placeholders of a name read twice). None for any other pair.
inline std::optional<bool> same_type_at_once(Db& db, Ty a, Ty b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const auto* x = db.Ty_data(a).data.get<TyGenericInstance>();
  const auto* y = x ? db.Ty_data(b).data.get<TyGenericInstance>() : nullptr;
  if (!y || x->name != y->name || x->args || y->args) return std::nullopt;
  return x->refs == y->refs;
}

inline bool same_type(Db& db, Ty a, Ty b) {
  if (std::optional<bool> same = same_type_at_once(db, a, b)) return *same;
  return same_type_walk(db, a, b);
}

}  // namespace types::ty

namespace types::ty {

// One resolution step that lets none through.
inline Ty resolve_step(Db& db, Ty t) { return t ? t.resolve(db) : t; }

// same_type, or one generic type over arguments that are the same types
// (two instantiations of one declaration are two ids); type parameters of
// two declarations are one when their positions are.
bool same_instance(Db& db, Ty a, Ty b);

}  // namespace types::ty
