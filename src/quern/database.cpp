/*
 * Formats the messages with which the dispatch stops and hands them to quern::panic.
 */
#include "quern/database.h"

#include "quern/panic.h"

namespace quern {

void invalid_ingredient_kind(uint32_t kind) { quern::panic(fmt::format("Invalid ingredient kind {}", kind)); }

void unreachable_mark_validated_output(std::string_view ingredient) {
  quern::panic(fmt::format("internal error: entered unreachable code: mark_validated_output: {}", ingredient));
}

void missing_key(DependencyIndex input) {
  quern::panic(fmt::format("internal error: dependency without key: {}", debug(input)));
}

// Id 1 is what Id::from_index(0) gives; it returns quietly, and any other value panics with both
// ids printed.
void check_keyless_id(Id id) {
  if (id.value != 1)
    quern::panic(fmt::format("assertion `left == right` failed\n  left: {}\n right: {}", debug(id), debug(Id{1})));
}

}  // namespace quern
