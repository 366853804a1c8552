/*
 * Compiles the change question for the project queries alone.
 */
#include "db/changed_queries.h"

namespace db {
template bool QueryDb::query_changed_after<QueryConcern::Project>(quern::DependencyIndex, quern::Revision);
}  // namespace db
