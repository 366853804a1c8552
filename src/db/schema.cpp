#include "db/schema.h"

namespace db {

std::optional<IngredientRow> find_ingredient(uint32_t index) {
  for (const IngredientRow& row : kIngredients)
    if (row.index() == index) return row;
  return std::nullopt;
}

}  // namespace db
