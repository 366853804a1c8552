/*
 * Panics when a table index is too large for an id.
 */
#include "types/ids.h"

#include "utils/panic.h"

namespace types {

void id_index_overflow() { utils::panic("assertion failed: x < Self::MAX_U32"); }

}  // namespace types
