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

[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace utils
