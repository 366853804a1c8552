// The engine's cycle strategy, output re-validation and stale outputs,
// dispatched by ingredient.
#include "db/ingredients.h"

#include "quern/panic.h"

namespace db {

quern::CycleRecoveryStrategy QueryDb::cycle_recovery_strategy(quern::IngredientIndex ingredient) {
  return quern::panic_strategy_for(ingredient);
}

// An entity its creator no longer makes is gone; a value no longer specified stays.
void QueryDb::on_stale_output(quern::DatabaseKeyIndex, quern::DependencyIndex output) {
  // Outputs of other kinds, and tracked outputs without a key, are left untouched.
  if (output.ingredient_index.kind() != IngredientKind::Tracked || !output.key_index.present()) return;
  switch (TrackedKind(output.ingredient_index.member())) {
// Expands to one case per tracked type, each returning; a member with no case falls out of the
// switch and changes nothing.
#define TRACKED(name, ...) \
  case TrackedKind::name: return t().name.mark_gone(rt(), output.key_index);
#include "types/ingredients.def"
  }
}

// Dispatches on the kind of the output: a tracked entity needs nothing here, while a query's value
// is validated in that query's own memo table on behalf of `executor`.
void QueryDb::mark_validated_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) {
  const quern::IngredientIndex ingredient = output.ingredient_index;
  switch (ingredient.kind_number()) {
    case uint32_t(IngredientKind::Tracked): return;
    case uint32_t(IngredientKind::Interned):
    case uint32_t(IngredientKind::Input):
    case uint32_t(IngredientKind::Singleton):
      // These kinds cannot be a query's output. The call must not return, since control would
      // otherwise run on into the Query case.
      quern::unreachable_mark_validated_output(ingredient_debug(ingredient.value));
    case uint32_t(IngredientKind::Query):
      switch (QueryKind(ingredient.member())) {
#define QUERY(name, ...)                                                                           \
  case QueryKind::name:                                                                          \
    return quern::mark_validated_output<queries::name>(                                           \
        t().memo<queries::name>(), *this, executor, quern::id_to_key<queries::name>(output.key_index));
#include "types/queries.def"
      }
      // Reached only when the member number matches no query, because each generated case returns.
      quern::invalid_ingredient_kind(ingredient.kind_number());
    default: quern::invalid_ingredient_kind(ingredient.kind_number());
  }
}

}  // namespace db
