// The structured-logging front end every module logs through: events with a
// level, a target (the module path, e.g. "tessit_db::parse"), a message and
// named fields. One process-wide sink receives them; with none installed an
// event costs one relaxed atomic load.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace utils::log {

// Numbered as the command line accepts them: 1 error .. 5 trace.
enum class Level : uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct Field {
  std::string_view name;
  std::string value;
};

struct Event {
  Level level;
  std::string_view target;
  std::string message;
  std::vector<Field> fields;
};

// The installed subscriber. `enabled` is the per-target filter; `write` may be
// called from any thread at once and must not block on I/O.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool enabled(Level level, std::string_view target) const = 0;
  virtual void write(const Event& event) = 0;
};

namespace detail {
// Highest level any target may pass; 0 while no sink is installed.
inline std::atomic<uint8_t> g_max_level{0};
bool sink_enabled(Level level, std::string_view target);
}  // namespace detail

// Installs the process-wide sink (nullptr removes it). `max_level` bounds what
// reaches `Sink::enabled` at all. The sink must outlive every logging thread.
void set_sink(Sink* sink, Level max_level);

inline bool enabled(Level level, std::string_view target) {
  return uint8_t(level) <= detail::g_max_level.load(std::memory_order_relaxed) &&
         detail::sink_enabled(level, target);
}

void emit(Level level, std::string_view target, std::string message,
          std::initializer_list<Field> fields = {});

// Formats a field value with fmt.
template <class T>
Field field(std::string_view name, const T& value) {
  return Field{name, fmt::format("{}", value)};
}

std::string_view level_name(Level level);  // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"

}  // namespace utils::log

// CORVANE_LOG(Warn, "tessit_env::toolchain", "Failed to read {}", path);
// Arguments are not evaluated when the event is filtered out.
#define CORVANE_LOG(level, target, ...)                                          \
  do {                                                                           \
    if (::utils::log::enabled(::utils::log::Level::level, target))               \
      ::utils::log::emit(::utils::log::Level::level, target, ::fmt::format(__VA_ARGS__)); \
  } while (0)

// CORVANE_LOG_FIELDS(Info, "tessit_db::parse", "parsed", {field("unit", name)});
#define CORVANE_LOG_FIELDS(level, target, message, ...)                          \
  do {                                                                           \
    if (::utils::log::enabled(::utils::log::Level::level, target))               \
      ::utils::log::emit(::utils::log::Level::level, target, message, __VA_ARGS__); \
  } while (0)
