// The size in bytes that a value of a type occupies on a target platform.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "options/version.h"
#include "types/db.h"

namespace sema::ty {

// None when no size can be determined: a record or object that contains
// itself, or no type at all. `visited` holds the records being summed.
std::optional<uint64_t> type_size(types::Db& db, options::Platform platform, types::Ty type,
                                  std::vector<types::Ty>& visited);
std::optional<uint64_t> type_size(types::Db& db, options::Platform platform, types::Ty type);

}  // namespace sema::ty
