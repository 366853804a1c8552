// The failure value of toolchain discovery: a message, and the operating
// system's error number when the system reported the failure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/registry.h"
#include "utils/result.h"

namespace env {

struct EnvError {
  uint32_t os_code = 0;  // a Win32 error number; 0 for the discovery's own failures
  std::string message;

  static EnvError os(uint32_t code) { return EnvError{code, platform::Win32Error{code}.message()}; }
  static EnvError text(std::string message) { return EnvError{0, std::move(message)}; }
  friend bool operator==(const EnvError&, const EnvError&) = default;
};

template <typename T>
using EnvResult = utils::Result<T, EnvError>;

}  // namespace env
