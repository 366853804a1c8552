// Routine and property signatures beyond the plain declaration: which
// declaration a method implementation implements, where its parameters lie,
// the signature of an indexed property, the type parameters named in an
// implementation heading and the method resolution clauses of classes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "runestr/rune_str.h"
#include "sema/decl.h"
#include "sema/state.h"

namespace sema::decl {

// The symbol of the declaration on the overload chain from `candidate` that
// the implementation heading implements, or 0. Each implementation
// parameter's place is recorded for the first declared parameter of its name.
types::Sym implement_method_declaration(SemaState& state, types::Sym candidate, const RoutineHeading& heading);
// The one declaration of its name, with a procedural type, that an
// implementation heading of the name implements whatever its parameters:
// none when the name is overloaded. Read once, for the heading's declaring.
struct SoleDeclaration {
  types::Ty ty;       // 0: none
  types::Sym sym;     // the one the type belongs to, which an implementation takes
  types::ProcDef def;
};
inline SoleDeclaration sole_method_declaration(SemaState& state, types::Sym candidate);

// A parameter of an implementation heading: its name, the name's place, its type.
struct ImplementationParam {
  std::string_view name;
  source::SourcePos start;
  std::uint32_t length = 0;
  types::Ty ty;
};
// Whether a heading of an ordinary method with these parameters (in
// parentheses, or none without) implements `declaration`, a sole one, as
// implement_method_declaration decides; if so, each parameter's place is
// recorded as it records them.
bool implement_sole_declaration(SemaState& state, const SoleDeclaration& declaration, bool parens,
                                std::span<const ImplementationParam> params);
// An indexed property's signature: a function of the index parameters
// returning `ty`, set as the property's type.
types::Ty declare_property(SemaState& state, types::Sym property, const std::vector<ParamEntry>& index_params,
                           types::Ty ty);
// An implementation's type parameters without constraints of their own take
// those its declaration gave them.
void take_type_param_constraints(SemaState& state, types::Sym declaration, std::span<const types::Sym> params);
// A method implementation that implements no declaration: a symbol of the
// container that no lookup finds.
types::Sym declare_unmatched_method(SemaState& state, const DeclInfo& info, const DeclName& name,
                                    types::RoutineKind kind, types::Ty container);

// Whether the method's name is overloaded: flagged so, or a later
// declaration of it is on the chain.
inline bool is_overloaded(const types::SymData& data) {
  const auto* method = std::get_if<types::SymMethod>(&data.kind.v);
  return data.flags.has(types::SymFlag::Overload) || (method && method->next_overload);
}

// Inline: asked before every heading a code-insight run may skim.
inline SoleDeclaration sole_method_declaration(SemaState& state, types::Sym candidate) {
  types::Db& db = state.database();
  if (!candidate) return {};
  // The symbol's record read once: its kind, is_overloaded's test on it, then its type.
  const types::SymData& data = db.Sym_data(candidate);
  if (!data.kind.is_method() || is_overloaded(data) || !data.ty) return {};
  const types::TyRecord& record = db.Ty_data(data.ty);
  const auto* proc = record.data.get<types::TyProc>();
  if (!proc || !proc->def) return {};
  return {data.ty, record.sym, proc->def};
}

}  // namespace sema::decl

namespace sema::ty {

// The type arguments of a generic routine or property: its own type
// parameters' types in order, or 0 (also when one of them has no type).
// The outer count is 0: the enclosing generic types' arguments come first
// once they are combined with the container's.
std::pair<types::TypeArgs, std::uint8_t> type_args_of(SemaState& state, types::Sym sym);

// "procedure IFoo.Bar = Baz;" on the object type being declared.
void add_method_resolution(SemaState& state, types::Ty interface, runestr::RuneStr interface_method,
                           runestr::RuneStr implementing_method);

}  // namespace sema::ty
