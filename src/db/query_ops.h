// The generic entry points of the queries. Each query_ops_*.cpp compiles them
// for the queries of one slot kind of queries.def, so that no includer of
// db/database.h instantiates the engine and no one unit compiles them all.
#pragma once

#include "db/ingredients.h"

namespace db {

template <Query Q>
const typename Q::Value& QueryDb::fetch(const typename Q::Key& key) {
  return quern::fetch<Q>(t().template memo<Q>(), *this, key);
}

template <Query Q>
bool QueryDb::claimed_elsewhere(const typename Q::Key& key) {
  return quern::claimed_elsewhere<Q>(t().template memo<Q>(), *this, key);
}

template <Specifiable Q>
void QueryDb::specify(const typename Q::Key& key, typename Q::Value value) {
  quern::specify<Q>(t().template memo<Q>(), *this, key, std::move(value));
}

template <Query Q>
void Database::set(const typename Q::Key& key, typename Q::Value value) {
  auto [tables, runtime] = storage_.get_mut();
  quern::set<Q>(tables.template memo<Q>(), runtime, key, std::move(value), quern::Durability::LOW);
}

template <Query Q>
void Database::evict(const typename Q::Key& key) {
  auto [tables, runtime] = storage_.get_mut();
  quern::evict<Q>(tables.template memo<Q>(), key);
}

}  // namespace db

// The explicit instantiations for one query.
#define CORVANE_DB_QUERY_OPS(name, key, value, slot)                                            \
  template const value& QueryDb::fetch<queries::name>(const key&);                              \
  template bool QueryDb::claimed_elsewhere<queries::name>(const key&);                          \
  CORVANE_DB_SPECIFY_##slot(template void QueryDb::specify<queries::name>(const key&, value);) \
  template void Database::set<queries::name>(const key&, value);                                \
  template void Database::evict<queries::name>(const key&);
