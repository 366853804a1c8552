/*
 * Runs each input through exercise and, on a violation, prints the first and aborts so libFuzzer
 * reports it.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto outcome = server::fuzzing::exercise({reinterpret_cast<const char*>(data), size});
  if (outcome.violations) {
    std::fprintf(stderr, "%s\n", outcome.first_violation.c_str());
    std::abort();
  }
  return 0;
}
