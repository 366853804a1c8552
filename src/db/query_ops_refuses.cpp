// The query entry points of the queries whose slot is Refuses.
#include "db/query_ops.h"

namespace db {

#define CORVANE_DB_OPS_Refuses(name, key, value) CORVANE_DB_QUERY_OPS(name, key, value, Refuses)
#define CORVANE_DB_OPS_Specifies(name, key, value)
#define CORVANE_DB_OPS_Empty(name, key, value)
#define QUERY(name, key, value, slot, side) CORVANE_DB_OPS_##slot(name, key, value)
#include "types/queries.def"
#undef CORVANE_DB_OPS_Refuses
#undef CORVANE_DB_OPS_Specifies
#undef CORVANE_DB_OPS_Empty

}  // namespace db
