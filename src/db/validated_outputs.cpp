// The engine's cycle strategy and output re-validation, dispatched by ingredient.
#include "db/database.h"

#include "quern/panic.h"

namespace db {

quern::CycleRecoveryStrategy QueryDb::cycle_recovery_strategy(quern::IngredientIndex ingredient) {
  return quern::panic_strategy_for(ingredient);
}

void QueryDb::mark_validated_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) {
  const quern::IngredientIndex ingredient = output.ingredient_index;
  switch (ingredient.kind_number()) {
    case uint32_t(IngredientKind::Tracked): return;
    case uint32_t(IngredientKind::Interned):
    case uint32_t(IngredientKind::Input):
    case uint32_t(IngredientKind::Singleton):
      quern::unreachable_mark_validated_output(ingredient_debug(ingredient.value));
    case uint32_t(IngredientKind::Query):
      switch (QueryKind(ingredient.member())) {
#define QUERY(name, ...)                                                                           \
  case QueryKind::name:                                                                          \
    return quern::mark_validated_output<queries::name>(                                           \
        t().memo<queries::name>(), *this, executor, quern::id_to_key<queries::name>(output.key_index));
#include "db/queries.def"
      }
      quern::invalid_ingredient_kind(ingredient.kind_number());
    default: quern::invalid_ingredient_kind(ingredient.kind_number());
  }
}

}  // namespace db
