// Test helper for modules above the engine: runs `fn` inside a synthetic
// active query, so that code which must run in a query (entity creation,
// specify) can be tested without a query table.
#pragma once

#include <utility>

#include "quern/database.h"

namespace quern::testing {

inline constexpr DatabaseKeyIndex kTestQuery{IngredientIndex::of(IngredientKind::Query, 0xFFFF), Id{1}};

template <class Fn>
decltype(auto) with_active_query(Runtime& runtime, Fn&& fn) {
  auto guard = runtime.push_active_query(kTestQuery);
  return std::forward<Fn>(fn)();
}

template <class Fn>
decltype(auto) with_active_query(Database& db, Fn&& fn) {
  return with_active_query(db.runtime(), std::forward<Fn>(fn));
}

}  // namespace quern::testing
