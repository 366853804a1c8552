// The failure value of toolchain discovery: a message, and the operating
// system's error number when the system reported the failure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "platform/registry.h"

namespace env {

struct EnvError {
  uint32_t os_code = 0;  // a Win32 error number; 0 for the discovery's own failures
  std::string message;

  static EnvError os(uint32_t code) { return EnvError{code, platform::Win32Error{code}.message()}; }
  static EnvError text(std::string message) { return EnvError{0, std::move(message)}; }
  friend bool operator==(const EnvError&, const EnvError&) = default;
};

template <typename T>
class [[nodiscard]] EnvResult {
 public:
  EnvResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  EnvResult(EnvError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  // Precondition: ok().
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Precondition: !ok().
  const EnvError& error() const& { return std::get<1>(v_); }

 private:
  std::variant<T, EnvError> v_;
};

}  // namespace env
