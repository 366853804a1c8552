// The analysis' side of statements: the element type of a for-in loop and
// the loop variable named without "var".
#pragma once

#include <string_view>

#include "sema/expr.h"
#include "sema/state.h"
#include "types/ids.h"

namespace sema::expr {

// The element type of a for-in collection: a set's base type, an array's
// element type, a string's character type, or the type of "Current" on what
// "GetEnumerator" returns; 0 when none.
types::Ty for_in_element_type(SemaState& state, const Operand& collection);

}  // namespace sema::expr

namespace sema::lookup {

// A name in the declaration scope's own table; at the cursor the hit becomes
// the code-insight target.
types::Sym lookup_decl_name(SemaState& state, std::string_view name, bool at_cursor);
// The variable a for statement without "var" names: one of the declaration
// scope, else (only asked at the cursor, where it becomes the target) one
// the scopes reach within the unit.
types::Sym lookup_loop_variable(SemaState& state, std::string_view name, bool at_cursor);
// The label a goto or a labelled statement names, or 0.
types::Sym lookup_label(SemaState& state, std::string_view name);

}  // namespace sema::lookup
