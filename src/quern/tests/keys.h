// The query ingredient and key records the engine tests build on.
#pragma once

#include <cstdint>

#include "quern/quern.h"

namespace quern_test {

inline constexpr quern::IngredientIndex kQuery = quern::IngredientIndex::of(quern::IngredientKind::Query, 0);

inline quern::DatabaseKeyIndex q(uint32_t key) { return {kQuery, quern::Id{key}}; }

}  // namespace quern_test
