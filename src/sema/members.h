// Object types under construction: the type a structured declaration
// begins, its flags, ancestor, interfaces, helped type and default property,
// and class references. The hooks that change an object definition work on
// the Object scope at the declaration scope: the body being read.
#pragma once

#include <vector>

#include "sema/state.h"
#include "types/ids.h"
#include "types/ty.h"

namespace sema::ty {

// With a symbol that already has a type (declared forward in this type
// section) that type is completed in place; otherwise a new object type is
// created, named by `sym` and owned by the current container.
types::Ty begin_object_type(SemaState& state, types::Sym sym, types::ObjectKind kind);
void object_kind_flag(SemaState& state, types::ObjectFlag flag);
// The first heritage entry. A type that is the one being declared or one of
// its descendants is reported as E2086 at start..end and the error type
// stands in, so that no ancestor chain is a cycle.
void set_object_ancestor(SemaState& state, types::Ty ancestor, source::SourcePos start, source::SourcePos end);
// The default ancestor by kind, when there is no heritage list.
void set_implicit_ancestor(SemaState& state);
void set_object_interfaces(SemaState& state, std::vector<types::Ty> interfaces);
// The type after "for" of a helper, entered into the unit's helper map.
void set_helped_type(SemaState& state, types::Ty helped);
void set_default_property(SemaState& state, types::Sym property);
types::Ty make_class_ref_type(SemaState& state, types::Sym sym, types::Ty instance);
types::Ty make_error_ty(SemaState& state, types::Sym sym);

}  // namespace sema::ty
