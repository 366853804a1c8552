/*
 * Compiles the change question for the symbol queries alone.
 */
#include "db/changed_queries.h"

namespace db {
template bool QueryDb::query_changed_after<QueryConcern::Symbols>(quern::DependencyIndex, quern::Revision);
}  // namespace db
