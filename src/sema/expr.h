// Expression typing: the operand each expression step leaves (what it names,
// its type, its constant value), the typing of names, calls, indexes,
// operators and the builtin directive functions, and overload resolution by
// assignment-compatibility levels. Nothing here reports a diagnostic.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "sema/literals.h"
#include "sema/state.h"
#include "types/const_value.h"
#include "types/ids.h"
#include "types/ops.h"

namespace sema::expr {

// What a following "(" means to the parser.
enum class CalleeKind : std::uint8_t { DefinedBuiltin, DeclaredBuiltin, SizeOfBuiltin, Call };

struct Operand {
  std::optional<types::ConstValue> value;
  types::Sym sym;
  types::Ty ty;
  types::TypeArgs type_args;
  types::Ty context_ty;  // the type through which a member was found
  // Names a routine or procedural value: used without "()" it is a call.
  bool callable = false;
  bool at_cursor = false;
  // A variable, field, element or dereference: it can be passed to a "var"
  // parameter.
  bool addressable = false;
  // A "[...]" constructor, a set or an open array by where it goes; `ty` is
  // its first element's type (0 when it has none), or that of the first
  // constant outside 0..255, which makes it no set (`beyond_set`).
  bool set_constructor = false;
  bool beyond_set = false;
  // A type's name standing as a value: for a class, a class reference.
  bool type_reference = false;
  // Named without a qualifier and found through the scopes with the used
  // units searched: a unit's overloaded routine joins the overloads of the
  // units searched after its own.
  bool units_searched = false;
  // A constant of a type of its own: a cast, a bound of a type, a
  // parameter's default, an operation on one, a constant declared with one.
  // It is of that type; only other constants rank by their value.
  bool typed_value = false;
  CalleeKind callee_kind = CalleeKind::Call;
};

Operand literal_operand(SemaState& state, literals::LiteralKind kind, source::SourcePos position,
                        std::uint32_t length);

struct NameStep {
  std::string_view ident;
  types::TypeArgs type_args;
  bool at_cursor = false;
  bool directive = false;    // inside a conditional directive
  bool constant = false;     // in a constant expression: SizeOf folds
  bool inherited = false;    // after "inherited"
  bool full_search = false;  // also the used units
};
// A name, or a member after "." when `previous` is given; none when not found.
std::optional<Operand> type_postfix(SemaState& state, const Operand* previous, const NameStep& step);
// A routine named without parentheses, called.
Operand type_call(SemaState& state, Operand operand);
Operand type_call_args(SemaState& state, Operand callee, std::span<const Operand> args);

// The result type of a callable operand's call; 0 when there is none.
types::Ty expr_symbol_type(SemaState& state, const Operand& operand);

Operand type_index(SemaState& state, Operand operand, std::span<const Operand> args);
bool names_indexed_property(SemaState& state, const Operand& operand);
// The property a name denotes once its index is read: of the indexed
// properties of its name (down the ancestors), the one the index picks.
Operand indexed_property_named(SemaState& state, Operand property, std::span<const Operand> args);
Operand type_dereference(SemaState& state, Operand operand);
Operand type_unary(SemaState& state, types::ops::UnaryOp op, Operand operand);
Operand type_binary(SemaState& state, types::ops::BinaryOp op, Operand left, Operand right);
Operand type_if_expression(SemaState& state, Operand condition, Operand then_value, Operand else_value);
Operand set_constructor_operand(SemaState& state, std::span<const Operand> elements);
// A bare "inherited": the inherited member of the enclosing method's name.
Operand inherited_operand(SemaState& state);
Operand sizeof_operand(SemaState& state, const Operand& argument);
Operand boolean_constant_operand(SemaState& state, bool value);
Operand builtin_operand_a(SemaState& state);  // the word "string"
Operand builtin_operand_b(SemaState& state);  // the word "file"
Operand nil_operand(types::Ty ty);
// The end of a whole expression: a small integer type widens to Integer.
Operand finish_expression(SemaState& state, Operand operand);
// finish_expression for the value of a constant: a set constructor gets a
// set type of its elements.
Operand finish_constant(SemaState& state, Operand operand);
bool condition_value(const Operand& operand);
types::Ty operand_ty_or_builtin(SemaState& state, const Operand& operand);
// The operand's value given to `ty` (a cast, a parameter's default): an
// integer takes an integer type's size and sign, read as its own type reads it.
std::optional<types::ConstValue> value_as(SemaState& state, const Operand& operand, types::Ty ty);
bool is_constructor_call(SemaState& state, const Operand& operand);
// The symbol a name at the cursor designates, with its type and the type it
// was reached through, into the code-insight record. False when there is no
// target yet: nothing named, or a routine whose body is still to come.
bool record_cursor_target(SemaState& state, const Operand& operand, KibitzMode mode);
// A field name of a record value given for `record` («(Size: 2; Inner: (D: 3))»):
// the field it names, with the field's type; nothing when it names no field.
std::optional<Operand> constant_field(SemaState& state, types::Ty record, const NameStep& step);
// The type of the elements of an array value given for `ty`; 0 for no array.
types::Ty constant_element_type(SemaState& state, types::Ty ty);
// The routine an exports item names, keeping its own type; with a parameter
// list («exports P(A: Integer)»), the overload whose parameters have its
// types (`param_types`, 0 for an untyped one).
Operand exported_routine(SemaState& state, Operand operand, std::optional<std::span<const types::Ty>> param_types);

}  // namespace sema::expr
