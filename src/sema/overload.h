// Overload resolution: among the routines chained under one name (and the
// overloads a descendant adds to its ancestors'), the one whose parameters
// best take the arguments, ranked argument by argument as the compiler ranks
// them; and a tally of the decisions for the probe.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sema/expr.h"
#include "types/generics.h"

namespace sema::expr {

// One resolution step of a type (none stays none).
inline types::Ty resolved(types::Db& db, types::Ty ty) { return types::ty::resolve_step(db, ty); }

// `ty` instantiated with `args` (none stays none).
inline types::Ty instantiate(types::Db& db, types::Ty ty, types::TypeArgs args) {
  return ty ? types::GenericInstance::resolve_ty(db, ty, args) : ty;
}

struct Overload {
  types::Sym sym;
  types::Ty ty;  // its declared type, instantiated
  types::Ty context_ty;  // the type through which it was found
  // None chosen for want of a type or an ancestor this analysis does not
  // see, where the compiler would decide.
  bool undecided = false;
};
// The candidate that beats every other; none when nothing fits, or when two
// tie that the compiler could not tell apart either. `units_searched`: the
// name was found as Operand::units_searched says.
Overload resolve_overload(SemaState& state, types::Sym first, types::Ty context_ty, types::TypeArgs type_args,
                          std::span<const Operand> args, bool units_searched = false);

// The type arguments a generic routine's own type parameters take from the
// arguments of a call that gives none; those no argument shows stay themselves.
types::TypeArgs inferred_type_args(SemaState& state, types::Sym routine, std::span<const Operand> args);

// Of the indexed properties of `property`'s name in its type and the
// ancestors (array properties overloaded by their index types), the one the
// index arguments pick; none when there is no choice or nothing fits.
Overload resolve_indexed_property(SemaState& state, types::Sym property, types::Ty context_ty,
                                  std::span<const Operand> args);

// Whether two routines, each under the type arguments of the type it was
// found through, take the same parameters.
bool same_parameters(types::Db& db, types::Sym a, types::Ty context_a, types::Sym b, types::Ty context_b);

// "nil": the Pointer constant 0 that names nothing.
bool is_nil_operand(SemaState& state, const Operand& operand);

// Whether a member found through `context_ty` is a helper's: a call of it
// is resolved even when it has no overloads.
bool found_in_helper(types::Db& db, types::Ty context_ty);

// The type arguments that instantiate a member: those of the type through
// which it was found, then the explicit ones.
types::TypeArgs member_type_args(types::Db& db, types::Ty context_ty, types::TypeArgs explicit_args);

// The overloaded calls of this thread while `on`: those with two or more
// candidates, how they were decided, and with `list` one line per call that
// was not (unit, callee, argument types).
struct OverloadTally {
  bool on = false;
  bool list = false;
  std::uint64_t calls = 0;
  std::uint64_t chosen = 0;
  std::uint64_t ambiguous = 0;
  std::uint64_t no_fit = 0;
  // Of the ambiguous and unfit calls: an argument's type is not known here.
  std::uint64_t unknown = 0;
  std::vector<std::string> misses;
};
inline constinit thread_local OverloadTally tls_overload_tally{};
inline OverloadTally& overload_tally() { return tls_overload_tally; }  // this thread's

}  // namespace sema::expr
