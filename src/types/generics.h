// Type identity: whether two type ids denote the same type (implementation
// headings, overrides, overload chains). Resolution of generic instances and
// signature matching are members of `Ty` and `ProcDef` (ids.h).
#pragma once

#include "types/ids.h"

namespace types::ty {

// Equal ids; arrays with the same index id and identical elements; generic
// parameters of one index; generic instances of one name (ASCII case folded)
// with identical arguments. Any other two ids are different types.
bool same_type(Db& db, Ty a, Ty b);

}  // namespace types::ty

namespace types::ty {

// One resolution step that lets none through.
inline Ty resolve_step(Db& db, Ty t) { return t ? t.resolve(db) : t; }

}  // namespace types::ty
