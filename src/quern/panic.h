// The engine's three ways of abandoning work. `Panic` (an invariant stop) is
// the process-wide one; `Cancelled` and `Cycle` are the engine's own unwinding
// payloads. None derives from std::exception, so a query body's
// `catch (const std::exception&)` cannot swallow them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quern/id.h"
#include "utils/panic.h"

namespace quern {

using Panic = utils::Panic;

[[noreturn]] inline void panic(std::string_view message,
                               utils::SourceLocation where = utils::SourceLocation::current()) {
  utils::panic(message, where);
}

// Thrown when a thread's work is to be abandoned; never reported as a panic.
struct Cancelled {
  enum Kind : uint8_t { WritePending = 0, PeerPanicked = 1 };
  Kind kind;
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};

// A dependency cycle: participants in cycle order, smallest key first.
struct Cycle {
  std::shared_ptr<const std::vector<DatabaseKeyIndex>> participants;

  const std::vector<DatabaseKeyIndex>& all() const { return *participants; }
  std::string debug() const;

  // Unwinds with this cycle without the panic hook (offers a debug event).
  [[noreturn]] void raise() const;
  // Unwinds with this cycle after running the panic hook.
  [[noreturn]] void panic() const;
};

}  // namespace quern
