/*
 * Turns a packed ingredient index back into its table row by linear search, and into debug text
 * that shows the bare member number when no row matches.
 */
#include "db/schema.h"

#include <fmt/format.h>

namespace db {

std::optional<IngredientRow> find_ingredient(uint32_t index) {
  for (const IngredientRow& row : kIngredients)
    if (row.index() == index) return row;
  return std::nullopt;
}

std::string ingredient_debug(uint32_t index) {
  auto row = find_ingredient(index);
  auto kind = quern::ingredient_kind_name(quern::IngredientIndex{index}.kind());
  return row ? fmt::format("{}({})", kind, row->name) : fmt::format("{}({})", kind, index & 0xFFFF);
}

}  // namespace db
