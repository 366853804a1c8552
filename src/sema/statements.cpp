/*
 * Works out two things about statements: the type a for-in loop's elements have, and which symbol
 * a loop variable or label name stands for. Sets, arrays and strings give their element type from
 * the resolved type's data, while object types go through GetEnumerator and then Current, each
 * typed like a written member access. The lookups return an empty symbol on a miss, and a hit at
 * the cursor is also stored in the state's code_insight.
 */
#include "sema/statements.h"

#include <string>

#include "sema/builtins.h"
#include "sema/decl.h"
#include "sema/lookup.h"
#include "sema/scope.h"
#include "types/generics.h"
#include "types/ty.h"

namespace sema::expr {
namespace {

// `operand`'s member `name`, called when it is a routine.
std::optional<Operand> member_value(SemaState& state, const Operand& operand, std::string_view name) {
  NameStep step;
  step.ident = name;
  step.full_search = true;
  std::optional<Operand> found = type_postfix(state, &operand, step);
  if (!found) return std::nullopt;
  // A callable hit is replaced by its call, so the type read afterwards is the result's and not
  // the routine's own.
  if (found->callable) *found = type_call(state, std::move(*found));
  if (!found->ty) return std::nullopt;
  return found;
}

}  // namespace

types::Ty for_in_element_type(SemaState& state, const Operand& collection) {
  types::Db& db = state.database();
  types::Ty ty = operand_ty_or_builtin(state, collection);
  if (!ty) return {};
  const types::TyData& data = db.Ty_data(types::ty::resolve_step(db, ty)).data;
  if (const auto* set = data.get<types::TySet>()) return set->element;
  if (const auto* array = data.get<types::TyArray>()) return array->element;
  if (const auto* string = data.get<types::TyString>()) return types::ty::string_char_type(builtin_types(state), string->kind);
  if (!data.get<types::TyObject>()) return {};
  Operand owner;
  // Only the type is carried over, so the member search sees a plain value of that type and
  // nothing else of the collection expression.
  owner.ty = ty;
  std::optional<Operand> enumerator = member_value(state, owner, "GetEnumerator");
  if (!enumerator) return {};
  Operand holder;
  holder.ty = enumerator->ty;
  std::optional<Operand> current = member_value(state, holder, "Current");
  return current ? current->ty : types::Ty{};
}

}  // namespace sema::expr

namespace sema::lookup {

types::Sym lookup_decl_name(SemaState& state, std::string_view name, bool at_cursor) {
  types::Sym sym = scope::resolve_decl_name(state, name, 0);
  if (at_cursor && sym) state.code_insight.sym = sym;
  return sym;
}

types::Sym lookup_loop_variable(SemaState& state, std::string_view name, bool at_cursor) {
  types::Sym sym = lookup_decl_name(state, name, at_cursor);
  if (sym || !at_cursor) return sym;
  // A main block's or a unit section's loop runs over a variable of the unit.
  sym = scope::resolve_name(state, {}, name, 0, 0).sym;
  if (sym) {
    state.code_insight.sym = sym;
    // Both are cleared so that values from an earlier target do not stay beside the new symbol.
    state.code_insight.expr_ty = {};
    state.code_insight.container = {};
  }
  return sym;
}

types::Sym lookup_label(SemaState& state, std::string_view name) {
  std::string storage;
  types::Sym sym = scope::resolve_name(state, {}, decl::label_key(name, storage), 0, 0).sym;
  // The scopes may hold something other than a label under this key, and such a hit counts as
  // none.
  return sym && state.database().Sym_data(sym).kind.tag() == types::SymKindTag::Label ? sym : types::Sym{};
}

}  // namespace sema::lookup
