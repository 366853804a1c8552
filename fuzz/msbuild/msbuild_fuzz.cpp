/*
 * Passes the fuzzer's bytes to exercise unchanged and ignores the returned count.
 */
#include <cstddef>
#include <cstdint>

#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msbuild::fuzzing::exercise(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
