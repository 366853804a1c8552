/*
 * Settles what a name or type stands for in four places: at the code-insight cursor, in record
 * constants, in array constants and in exports items. Names arrive as operands or are looked up
 * through type_postfix, and types are resolved before their structure is read. Only the cursor
 * case writes shared state, the code-insight record; the others just return their answer.
 */
#include "sema/decl.h"
#include "sema/expr.h"
#include "sema/overload.h"
#include "types/generics.h"
#include "types/sym.h"

namespace sema::expr {

bool record_cursor_target(SemaState& state, const Operand& operand, KibitzMode mode) {
  KibitzContext& record = state.code_insight;
  types::Db& db = state.database();
  types::Ty ty = operand.ty ? operand.ty : expr_symbol_type(state, operand);
  record.container = operand.context_ty;
  // Without a symbol, even TypeDefinition takes the else branch, which still records the
  // expression's type before returning false.
  if (mode == KibitzMode::TypeDefinition && operand.sym) {
    types::Sym target = decl::type_definition_target(db, operand.sym);
    record.sym = target;
    record.expr_ty = target ? db.Sym_data(target).ty : types::Ty{};
    if (!target) return false;
  } else {
    record.sym = operand.sym;
    record.expr_ty = ty;
    if (!operand.sym) return false;
  }
  // The record stays filled when this is false, so callers must go by the result.
  return !decl::pending_set_contains(state, record.sym) && record.sym != state.declaring_value;
}

std::optional<Operand> constant_field(SemaState& state, types::Ty record, const NameStep& step) {
  if (!record) return std::nullopt;
  Operand owner;
  owner.ty = record;
  std::optional<Operand> found = type_postfix(state, &owner, step);
  if (!found || !found->sym) return std::nullopt;
  // The member lookup can also find a property or method, which cannot be given a value here.
  if (state.database().Sym_data(found->sym).kind.tag() != types::SymKindTag::Field) return std::nullopt;
  return found;
}

types::Ty constant_element_type(SemaState& state, types::Ty ty) {
  types::Db& db = state.database();
  ty = resolved(db, ty);
  const auto* array = ty ? db.Ty_data(ty).data.get<types::TyArray>() : nullptr;
  return array ? array->element : types::Ty{};
}

namespace {

bool has_param_types(types::Db& db, types::Sym routine, std::span<const types::Ty> param_types) {
  types::Ty ty = routine.ty(db);
  types::ProcDef def = ty ? ty.proc_def_id(db) : types::ProcDef{};
  if (!def) return false;
  const std::vector<types::Sym>& params = def.data(db).params;
  if (params.size() != param_types.size()) return false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    types::Ty own = params[i] ? params[i].ty(db) : types::Ty{};
    // An untyped parameter matches only an untyped one: (const A) against {0} passes, against
    // {Integer} fails.
    if (!own && !param_types[i]) continue;
    if (!own || !param_types[i] || !types::ty::same_type(db, own, param_types[i])) return false;
  }
  return true;
}

}  // namespace

Operand exported_routine(SemaState& state, Operand operand, std::optional<std::span<const types::Ty>> param_types) {
  types::Db& db = state.database();
  if (!operand.sym || !db.Sym_data(operand.sym).kind.is_method()) return operand;
  if (param_types && operand.sym.is_overload(db)) {
    // If no overload matches, the operand keeps the symbol it came with.
    for (types::Sym candidate = operand.sym; candidate; candidate = candidate.next_overload(db)) {
      if (has_param_types(db, candidate, *param_types)) {
        operand.sym = candidate;
        break;
      }
    }
  }
  operand.ty = resolved(db, operand.sym.ty(db));
  return operand;
}

}  // namespace sema::expr
