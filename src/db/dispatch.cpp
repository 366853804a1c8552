// The engine's calls back into the database, dispatched by ingredient.
#include "db/database.h"

#include "quern/panic.h"

namespace db {

// Picks the table by the kind and then the member number packed in the ingredient index. The
// macros expand to one case per table, so a table added to the list is dispatched without an edit
// here.
bool QueryDb::maybe_changed_after(quern::DependencyIndex input, quern::Revision revision) {
  const quern::IngredientIndex ingredient = input.ingredient_index;
  const Ingredients& tb = tables();
  switch (ingredient.kind_number()) {
    case uint32_t(IngredientKind::Interned):
      switch (InternedKind(ingredient.member())) {
// The table answers as a whole: the key in `input` is not passed on, and none is required.
#define INTERNED(name, ...) \
  case InternedKind::name: return tb.name.maybe_changed_after(revision);
#include "db/ingredients.def"
      }
      // Reached only when the member number matches no table; the answer is then unchanged.
      return false;
    case uint32_t(IngredientKind::Tracked):
      switch (TrackedKind(ingredient.member())) {
#define TRACKED(name, ...) \
  case TrackedKind::name: return tb.name.maybe_changed_after(revision);
#include "db/ingredients.def"
      }
      return false;
    case uint32_t(IngredientKind::Input):
      // Inputs are checked record by record, so a dependency on one must name its key. The check
      // comes before the key is used below.
      if (!input.key_index.present()) quern::missing_key(input);
      switch (InputKind(ingredient.member())) {
#define INPUT(name, ...) \
  case InputKind::name: return tb.name.maybe_changed_after(input.key_index, revision);
#include "db/ingredients.def"
      }
      return false;
    case uint32_t(IngredientKind::Singleton):
      switch (SingletonKind(ingredient.member())) {
// A singleton holds one value, so the revision alone decides and the key is ignored.
#define SINGLETON(name, ...) \
  case SingletonKind::name: return tb.name.maybe_changed_after(revision);
#include "db/ingredients.def"
      }
      return false;
    case uint32_t(IngredientKind::Query):
      if (!input.key_index.present()) quern::missing_key(input);
      switch (QueryKind(ingredient.member())) {
// The stored key id is turned back into the query's own key type. The engine gets the memo table
// together with this database, through which it can call back in here for the query's own
// dependencies.
#define QUERY(name, ...)                                                                           \
  case QueryKind::name:                                                                          \
    return quern::maybe_changed_after<queries::name>(                                             \
        t().memo<queries::name>(), *this, quern::id_to_key<queries::name>(input.key_index), revision);
#include "db/queries.def"
      }
      // Each generated case returns, so this is reached only with a member number that matches no
      // query.
      quern::invalid_ingredient_kind(ingredient.kind_number());
    default: quern::invalid_ingredient_kind(ingredient.kind_number());
  }
}

quern::CycleRecoveryStrategy QueryDb::cycle_recovery_strategy(quern::IngredientIndex ingredient) {
  return quern::panic_strategy_for(ingredient);
}

void QueryDb::mark_validated_output(quern::DatabaseKeyIndex executor, quern::DependencyIndex output) {
  const quern::IngredientIndex ingredient = output.ingredient_index;
  switch (ingredient.kind_number()) {
    // Nothing is done for tracked entities here; their validation needs no step from the database.
    case uint32_t(IngredientKind::Tracked): return;
    case uint32_t(IngredientKind::Interned):
    case uint32_t(IngredientKind::Input):
    case uint32_t(IngredientKind::Singleton):
      // Interned values, inputs and singletons are not outputs of a query, so meeting one here
      // means the engine's bookkeeping is broken. The ingredient's debug text names the culprit.
      quern::unreachable_mark_validated_output(ingredient_debug(ingredient.value));
    case uint32_t(IngredientKind::Query):
      switch (QueryKind(ingredient.member())) {
// A specified value is an output of the query that specified it, so the executor's key goes along
// with the output's own key.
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
