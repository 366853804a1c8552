// The named entry points of the model's queries: fetch, specify and set,
// each calling the generic one.
#include "db/database.h"

namespace db {

#define QUERY(name, key, value, slot, side)                                                       \
  CORVANE_DB_SIDE_##side(                                                                         \
      types::QueryResult<value> QueryDb::name(key k) { return fetch<queries::name>(k); }         \
      CORVANE_DB_SPECIFY_##slot(void QueryDb::specify_##name(key k, value v) {                   \
        specify<queries::name>(k, std::move(v));                                                 \
      }) void Database::set_##name(key k, value v) { set<queries::name>(k, std::move(v)); })
#include "db/queries.def"

}  // namespace db
