#include "sema/decl.h"
#include "sema/expr.h"
#include "types/sym.h"

namespace sema::expr {

bool record_cursor_target(SemaState& state, const Operand& operand, KibitzMode mode) {
  KibitzContext& record = state.code_insight;
  types::Db& db = state.database();
  types::Ty ty = operand.ty ? operand.ty : expr_symbol_type(state, operand);
  record.container = operand.context_ty;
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
  return !decl::pending_set_contains(state, record.sym);
}

}  // namespace sema::expr
