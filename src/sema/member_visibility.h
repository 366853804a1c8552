// Member visibility as Delphi judges it: which members of object types the
// code at a place of the scope stack may name. Completion offers only those;
// a name without qualifier passes over the others to the outer scopes.
#pragma once

#include <cstddef>
#include <vector>

#include "types/db.h"
#include "types/scope.h"

namespace sema {

// A place: the code inside the first `scope_count` scopes, in `unit`. The
// object types whose methods or bodies hold it (with the types they are
// nested in, and the types that helpers among them help) are read from the
// scopes when a member asks, so a place costs nothing to make.
struct MemberPlace {
  types::UnitInfo unit;
  const std::vector<types::Scope>* scopes = nullptr;
  std::size_t scope_count = 0;
  // The type the members are reached through after a qualifier; without
  // one, the types of the scopes' open with-statements.
  types::Ty qualifier;
};

// Whether code at the place may name the symbol, by the section of the
// object type that declares it: strict private to the type's own methods and
// nested types, private to its unit, strict protected to the methods of the
// type and its descendants (and of their helpers), protected to these and to
// its unit and to a unit that declares a descendant it is reached through.
// What no object type declares (and parameters) is always visible.
bool member_visible_at(types::Db& db, const MemberPlace& place, types::Sym sym);

// Whether `def` is `base` or derives from it.
bool object_derives_from(types::Db& db, types::ObjectDef def, types::ObjectDef base);
// The object type `ty` is, or that its class reference or pointer names.
types::Ty object_type_reached(types::Db& db, types::Ty ty);

}  // namespace sema
