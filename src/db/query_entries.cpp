// The named entry points of the model's queries: fetch, specify and set,
// each calling the generic one.
#include "db/database.h"

namespace db {

namespace {
// A unit whose interface this handle is analysing is no unit to its readers.
template <Query Q>
types::QueryResult<typename Q::Value> entry(QueryDb& db, const typename Q::Key& key) {
  if constexpr (std::same_as<Q, queries::unit>) {
    if (db.unit_in_progress(key)) return types::Unit{};
  }
  return db.fetch<Q>(key);
}
}  // namespace

#define QUERY(name, key, value, slot, side)                                                       \
  CORVANE_DB_SIDE_##side(                                                                         \
      types::QueryResult<value> QueryDb::name(key k) { return entry<queries::name>(*this, k); }         \
      CORVANE_DB_SPECIFY_##slot(void QueryDb::specify_##name(key k, value v) {                   \
        specify<queries::name>(k, std::move(v));                                                 \
      }) void Database::set_##name(key k, value v) { set<queries::name>(k, std::move(v)); })
#include "types/queries.def"

}  // namespace db
