/*
 * Panics with the table's name and the rejected id's raw value.
 */
#include "quern/interner.h"

namespace quern {

void invalid_id(std::string_view kind, Id id) { quern::panic(fmt::format("invalid {} id {}", kind, id.value)); }

}  // namespace quern
