// The engine's change question for any recorded input, dispatched by
// ingredient; a query's is answered by its concern's translation unit
// (changed_queries.h). The output re-validation (validated_outputs.cpp)
// compiles apart too: each instantiates an engine routine per query.
#include "db/ingredients.h"

#include "quern/panic.h"

namespace db {

bool QueryDb::maybe_changed_after(quern::DependencyIndex input, quern::Revision revision) {
  const quern::IngredientIndex ingredient = input.ingredient_index;
  const Ingredients& tb = tables();
  switch (ingredient.kind_number()) {
    case uint32_t(IngredientKind::Interned):
      switch (InternedKind(ingredient.member())) {
#define INTERNED(name, ...) \
  case InternedKind::name: return tb.name.maybe_changed_after(revision);
#include "types/ingredients.def"
      }
      return false;
    case uint32_t(IngredientKind::Tracked):
      // One entity's own change, else the table's (never reset after the first revision).
      switch (TrackedKind(ingredient.member())) {
#define TRACKED(name, ...)                                                                          \
  case TrackedKind::name:                                                                           \
    return input.key_index.present() ? tb.name.maybe_changed_after(rt(), input.key_index, revision) \
                                     : tb.name.maybe_changed_after(revision);
#include "types/ingredients.def"
      }
      return false;
    case uint32_t(IngredientKind::Input):
      if (!input.key_index.present()) quern::missing_key(input);
      switch (InputKind(ingredient.member())) {
#define INPUT(name, ...) \
  case InputKind::name: return tb.name.maybe_changed_after(input.key_index, revision);
#include "types/ingredients.def"
      }
      return false;
    case uint32_t(IngredientKind::Singleton):
      switch (SingletonKind(ingredient.member())) {
#define SINGLETON(name, ...) \
  case SingletonKind::name: return tb.name.maybe_changed_after(revision);
#include "types/ingredients.def"
      }
      return false;
    case uint32_t(IngredientKind::Query):
      if (!input.key_index.present()) quern::missing_key(input);
      switch (concern_of(QueryKind(ingredient.member()))) {
        case QueryConcern::Parse: return query_changed_after<QueryConcern::Parse>(input, revision);
        case QueryConcern::Project: return query_changed_after<QueryConcern::Project>(input, revision);
        case QueryConcern::Symbols: return query_changed_after<QueryConcern::Symbols>(input, revision);
      }
      quern::invalid_ingredient_kind(ingredient.kind_number());
    default: quern::invalid_ingredient_kind(ingredient.kind_number());
  }
}

}  // namespace db
