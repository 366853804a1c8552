// The query ingredient, key records and edge lists the engine tests build on.
#pragma once

#include <cstdint>
#include <vector>

#include "quern/quern.h"

namespace quern_test {

inline constexpr quern::IngredientIndex kQuery = quern::IngredientIndex::of(quern::IngredientKind::Query, 0);

inline quern::DatabaseKeyIndex q(uint32_t key) { return {kQuery, quern::Id{key}}; }

// The dependency edges a memo recorded, in order.
inline std::vector<quern::QueryEdge> edges_of(const quern::QueryRevisions& r) {
  auto s = r.origin.edges_span();
  return {s.begin(), s.end()};
}

}  // namespace quern_test
