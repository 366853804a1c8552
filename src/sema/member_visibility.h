// Member visibility as Delphi judges it: which members of object types the
// code at a place of the scope stack may name. Completion offers only those;
// a name without qualifier passes over the others to the outer scopes.
#pragma once

#include <cstddef>
#include <vector>

#include "types/db.h"
#include "types/scope.h"

namespace sema {

struct MemberPlace {
  types::UnitInfo unit;
  // The object types whose methods or bodies hold the place, with the
  // types they are nested in.
  std::vector<types::ObjectDef> own;
  // The types that helpers among them help: a helper's methods see their
  // members as a descendant's would.
  std::vector<types::ObjectDef> helped;
  // The types the members are reached through: the qualifier, or the types
  // of the open with-statements.
  std::vector<types::Ty> through;
  // The Self of the innermost method that holds the place, when that method
  // is an instance method.
  types::Ty self;
  bool qualified = false;
  // The qualifier names a type, and the instance methods of what it names
  // may be named through it too: after "@", or in an instance method of a
  // class or object type that derives from it.
  bool type_qualifier = false;
  bool methods_through_type = false;
};

// The place of code inside the first `count` scopes of `scopes`, in the unit
// `unit`, with no qualifier: its types and the types of its with-statements.
MemberPlace member_place_in_scopes(types::Db& db, types::UnitInfo unit, const std::vector<types::Scope>& scopes,
                                   std::size_t count);

// Whether code at the place may name the symbol, by the section of the
// object type that declares it: strict private to the type's own methods and
// nested types, private to its unit, strict protected to the methods of the
// type and its descendants, protected to these and to its unit and to a
// unit that declares a descendant it is reached through. What no object
// type declares (and parameters) is always visible.
bool member_visible_at(types::Db& db, const MemberPlace& place, types::Sym sym);

// Whether `def` is `base` or derives from it.
bool object_derives_from(types::Db& db, types::ObjectDef def, types::ObjectDef base);
// The object type `ty` is, or that its class reference or pointer names.
types::Ty object_type_reached(types::Db& db, types::Ty ty);

}  // namespace sema
