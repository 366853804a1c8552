// The change question of the queries of one concern. Each
// changed_queries_<concern>.cpp instantiates it for its concern, so that a
// translation unit compiles the engine routine of its own queries only.
#pragma once

#include "db/ingredients.h"
#include "quern/panic.h"

namespace db {

namespace changed {
template <class Q, QueryConcern C>
bool query_changed_after(QueryDb& db, quern::MemoTable<Q>& memo, quern::DependencyIndex input,
                         quern::Revision revision) {
  if constexpr (concern_of(Q::kKind) == C) {
    return quern::maybe_changed_after<Q>(memo, db, quern::id_to_key<Q>(input.key_index), revision);
  } else {
    quern::invalid_ingredient_kind(input.ingredient_index.kind_number());
  }
}
}  // namespace changed

template <QueryConcern C>
bool QueryDb::query_changed_after(quern::DependencyIndex input, quern::Revision revision) {
  switch (QueryKind(input.ingredient_index.member())) {
#define QUERY(name, ...) \
  case QueryKind::name:  \
    return changed::query_changed_after<queries::name, C>(*this, t().memo<queries::name>(), input, revision);
#include "types/queries.def"
  }
  quern::invalid_ingredient_kind(input.ingredient_index.kind_number());
}

}  // namespace db
