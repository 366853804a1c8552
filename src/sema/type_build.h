// Type construction: the hooks the type readers call to make a new `Ty` for
// each type form (named by the declaring symbol, if any, and owned by the
// current container), type-argument lists and their combination with those
// of enclosing generic types, and the type parameters of generic declarations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "runestr/rune_str.h"
#include "sema/decl.h"
#include "sema/state.h"
#include "types/const_value.h"
#include "types/ids.h"
#include "types/sym.h"
#include "types/ty.h"

namespace sema::ty {

// A constant operand as the type readers hand it over: its value, if it has
// one, and its type (0 when unknown).
struct ConstOperand {
  std::optional<types::ConstValue> value;
  types::Ty ty;
};

types::TypeArgs intern_type_args(SemaState& state, std::span<const types::Ty> items);
// The container's type arguments followed by `own` (or own alone when the
// container has none), and how many of them are outer (0 at 256 or more).
std::pair<types::TypeArgs, std::uint8_t> instantiate_type_args(types::Db& db, types::Ty container,
                                                               types::TypeArgs own);


types::Ty make_subrange_ty(SemaState& state, types::Sym sym, const ConstOperand& low, const ConstOperand& high);
types::Ty make_array_ty(SemaState& state, types::Sym sym, types::Ty index, types::Ty element);
types::Ty make_dynamic_array_ty(SemaState& state, types::Sym sym, types::Ty element);
types::Ty make_open_array_ty(SemaState& state, types::Ty element);
types::Ty make_array_of_const_ty(SemaState& state);
types::Ty make_set_type(SemaState& state, types::Sym sym, types::Ty element);
types::Ty make_pointer_type(SemaState& state, types::Sym sym, types::Ty target);
types::Ty make_file_type(SemaState& state, types::Sym sym, types::Ty element);
types::Ty make_class_ref_type(SemaState& state, types::Sym sym, types::Ty instance);
types::Ty make_shortstring_ty(SemaState& state, types::Sym sym, const std::optional<types::ConstValue>& length);
types::Ty make_codepage_string_ty(SemaState& state, types::Sym sym,
                                  const std::optional<types::ConstValue>& code_page);
types::Ty make_distinct_copy(SemaState& state, types::Sym sym, types::Ty existing);
types::Ty make_error_ty(SemaState& state, types::Sym sym);
// A new enumeration with an empty member table.
types::Ty declare_enum_type(SemaState& state, types::Sym sym, types::EnumScoping mode);

}  // namespace sema::ty

namespace sema::decl {

// One type parameter as the parser hands it over.
struct TypeParamName {
  runestr::RuneStr name;
  source::SourcePos start;
  std::uint32_t length = 0;
  bool kibitz = false;
  std::vector<types::Attribute> attributes;
  DeclInfo info;  // its documentation comment
};

struct TypeParamGroupDecl {
  std::vector<TypeParamName> params;
  std::optional<types::TypeConstraints> constraints;
};

// Declares the groups' parameters into the top WithTypeParams scope, each
// typed by a type parameter whose ordinal follows those of the owner's
// container, and records them as the owner's type parameters.
void declare_type_params(SemaState& state, types::Sym owner, const std::vector<TypeParamGroupDecl>& groups);
// The type parameters of a routine heading, in the top WithTypeParams
// scope: each typed by a type parameter of its index among them, after the
// type arguments of `container` (a method implementation's class), with its
// group's constraints.
std::vector<types::Sym> declare_type_param_names(SemaState& state, const std::vector<TypeParamGroupDecl>& groups,
                                                 types::Ty container = {});

// An enumeration element's ordinal; the enumeration's bounds widen to it.
void set_enum_member_value(SemaState& state, types::Sym sym, types::ConstValue value);
// The unit-level copy of an element of an unscoped enumeration.
types::Sym publish_enum_member(SemaState& state, types::Sym sym, source::SourcePos start, source::SourcePos end);

// A name after "^" that the type section has not declared yet: a placeholder
// type, whose pointer gets the named type at the section's end.
types::Ty declare_in_type_section(SemaState& state, types::Sym referring, const DeclName& name);

}  // namespace sema::decl
