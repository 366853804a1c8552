/*
 * Sets libsodium up on the first call; threads arriving meanwhile wait, and failure panics.
 */
#include "update/sodium_ready.h"

#include <mutex>

#include <sodium.h>

#include "utils/panic.h"

namespace update {

void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) utils::panic("libsodium cannot be initialised");
  });
}

}  // namespace update
