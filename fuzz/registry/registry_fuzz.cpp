/*
 * Hands the bytes to exercise, which aborts on a mismatch itself.
 */
#include <cstddef>
#include <cstdint>

#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  registry_fuzz::exercise({reinterpret_cast<const char*>(data), size});
  return 0;
}
