/*
 * Compiles the change question for the parse queries alone.
 */
#include "db/changed_queries.h"

namespace db {
template bool QueryDb::query_changed_after<QueryConcern::Parse>(quern::DependencyIndex, quern::Revision);
}  // namespace db
