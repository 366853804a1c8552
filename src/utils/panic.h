// Fatal invariant stops. `panic` runs the process-wide panic hook (which the
// program sets to write to stderr and the log) and then unwinds with `Panic`.
// `Panic` deliberately does not derive from std::exception, so a
// `catch (const std::exception&)` in ordinary code cannot swallow it.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace utils {

struct Panic {
  std::string message;      // the fixed text, e.g. "finish_node called without start_node"
  std::string description;  // "file:line: message", what the hook reports
};

// Receives the panic's description (source location and message).
using PanicHook = void (*)(std::string_view description);

// The default hook writes the description and a line feed to stderr.
void set_panic_hook(PanicHook hook);
PanicHook panic_hook();

// While a guard lives on a thread, panics on that thread skip the hook (the
// caller catches and handles them itself).
class PanicReportingOff {
 public:
  PanicReportingOff();
  ~PanicReportingOff();
  PanicReportingOff(const PanicReportingOff&) = delete;
  PanicReportingOff& operator=(const PanicReportingOff&) = delete;
};

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// For a standard library without std::source_location under this compiler
// (clang 14 over libstdc++ 12, which the fuzz build uses).
struct SourceLocation {
  const char* file = "";
  unsigned line_number = 0;
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) noexcept {
    return {file, line};
  }
  constexpr const char* file_name() const noexcept { return file; }
  constexpr unsigned line() const noexcept { return line_number; }
};
#endif

// False while a PanicReportingOff guard lives on this thread. Code that
// unwinds with its own value after calling the hook checks it too.
bool panic_reporting_on();

[[noreturn]] void panic(std::string_view message,
                        SourceLocation where = SourceLocation::current());

}  // namespace utils
