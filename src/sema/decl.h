// Declarations: the places of declared symbols, their flags, the pending set
// of routines without a body yet, routine signatures, and the end of a
// declaration, where a code-insight run may stop.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runestr/rune_str.h"
#include "sema/state.h"
#include "types/const_value.h"
#include "types/sym.h"
#include "types/ty.h"

namespace sema::decl {

// One declared parameter name of a routine heading.
struct ParamEntry {
  std::optional<types::ConstValue> default_value;
  runestr::RuneStr name;
  source::SourcePos name_start;
  std::uint32_t name_len = 0;
  types::Ty ty;  // 0: untyped
  types::ParamModifier modifier = types::ParamModifier::None;
  bool kibitz = false;  // the code-insight cursor follows the name
  // The group's, then those written before the name.
  std::vector<types::Attribute> attributes;
};

// What a routine heading says about the routine's signature.
struct RoutineHeading {
  std::optional<std::vector<ParamEntry>> params;  // absent: no parentheses
  types::Ty result;
  std::uint16_t routine_flags = 0;  // RoutineFlag bits
  std::uint16_t hint_flags = 0;     // SymFlag bits of the hint directives
  types::CallingConvention calling_convention = types::CallingConvention::Register;
  types::RoutineKind kind = types::RoutineKind::Procedure;
  // bit 0: no body follows; bit 1: a directive stood after a ";"; bit 2 (kNoOwnTypeParams): the
  // routine's name declares no type parameters, so only its container's are asked for.
  std::uint8_t heading_flags = 0;
  // An implementation heading's own type parameters, which its declaration
  // has as many of; kAnyTypeParams where that is not asked.
  std::uint8_t own_type_params = 0xFF;
};
inline constexpr std::uint8_t kNoOwnTypeParams = 4;
inline constexpr std::uint8_t kAnyTypeParams = 0xFF;

// What the parser declares; the extra byte of `declare` is the generic arity
// (Type), the class flag (Field, Property), the RoutineKind (Method), the
// ParamModifier (Param) or the ordinal (TypeParam).
enum class DeclKind : std::uint8_t {
  Var, ThreadVar, Constant, TypedConstant, ResourceString, Type, EnumMember, Field, Method, Property,
  Param, TypeParam, Label,
};

struct DeclInfo {
  source::SourcePos doc_start;  // 0: none
  std::uint32_t doc_len = 0;
};

struct DeclName {
  runestr::RuneStr text;
  source::SourcePos start;
  source::SourcePos end;
  bool kibitz = false;
};

// The key a label is entered and found under: a number label's value in
// decimal, so that one value written in any base or with leading zeros
// ("$1F", "31", "031") names one label; `storage` holds a key that differs
// from the name.
std::string_view label_key(std::string_view name, std::string& storage);

// Creates the symbol, enters it into the declaration scope (a TypeParam into
// the top WithTypeParams scope), chains overloads of methods and properties
// and reports any other redeclaration as E2004.
types::Sym declare(SemaState& state, const DeclInfo& info, const DeclName& name, DeclKind kind,
                   std::uint8_t extra = 0);
void set_ty(SemaState& state, types::Sym sym, types::Ty ty);
// Into a Constant or ResourceString; none changes nothing.
void set_const_value(SemaState& state, types::Sym sym, std::optional<types::ConstValue> value);

void set_sym_flags(SemaState& state, types::Sym sym, std::uint16_t bits);

// Type sections and their forward class and interface declarations.
void begin_type_section(SemaState& state, source::SourcePos keyword);
// Returns the section's marked flag.
bool end_type_section(SemaState& state);
bool type_section_has(const SemaState& state, types::Sym sym);
void mark_type_section(SemaState& state, types::Sym sym);
void add_forward_object(SemaState& state, types::Sym sym, std::uint8_t forward_kind);
// The forward declaration {name, arity} completes, taken off the list; or 0.
types::Sym complete_forward_type(SemaState& state, const DeclInfo& info, std::string_view name,
                                 std::uint8_t arity);

// Records sym's declaration span start..end with its name's span.
void record_location(SemaState& state, types::Sym sym, source::SourcePos start, source::SourcePos end,
                     source::SourcePos name_start, std::uint32_t name_len);

// The analysis's half of ending a declaration: records the span (ending one
// past `end`, or at `current` when end is 0) and tells whether a code-insight
// run of `mode` has found what it looked for and must stop.
bool finish_decl(SemaState& state, KibitzMode mode, types::Sym sym, source::SourcePos start,
                 source::SourcePos end, source::SourcePos current, source::SourcePos name_start,
                 std::uint32_t name_len);
bool declaration_complete_at_cursor(SemaState& state, types::Sym sym, KibitzMode mode);
// What a type-definition request on sym goes to: the symbol of its type (of
// a method's result type; a redeclared property's from the property that
// declared it), resolved through generic instances; 0 when none.
types::Sym type_definition_target(types::Db& db, types::Sym sym);

void pending_set_insert(SemaState& state, types::Sym sym);
void pending_set_remove(SemaState& state, types::Sym sym);
bool pending_set_contains(const SemaState& state, types::Sym sym);

// The procedural type of a heading; with a symbol, also its type.
types::Ty declare_routine(SemaState& state, types::Sym sym, const RoutineHeading& heading);
std::vector<types::Sym> declare_parameters(SemaState& state, types::Sym routine,
                                           const std::vector<ParamEntry>& params);

}  // namespace sema::decl
