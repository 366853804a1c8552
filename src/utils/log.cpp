/*
 * Holds the process-wide sink pointer and hands events to it. The acquire loads pair with the
 * release store in set_sink, so a thread that sees the pointer also sees the sink's construction.
 */
#include "utils/log.h"

namespace utils::log {
namespace {
std::atomic<Sink*> g_sink{nullptr};
}

bool detail::sink_enabled(Level level, std::string_view target) {
  Sink* sink = g_sink.load(std::memory_order_acquire);
  return sink != nullptr && sink->enabled(level, target);
}

void set_sink(Sink* sink, Level max_level) {
  g_sink.store(sink, std::memory_order_release);
  // Levels start at 1, so 0 filters out every event.
  detail::g_max_level.store(sink ? uint8_t(max_level) : 0, std::memory_order_relaxed);
}

void emit(Level level, std::string_view target, std::string message,
          std::initializer_list<Field> fields) {
  Sink* sink = g_sink.load(std::memory_order_acquire);
  // The sink may have been removed since the caller's enabled() check.
  if (sink == nullptr) return;
  sink->write(Event{level, target, std::move(message), std::vector<Field>(fields)});
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "?";
}

}  // namespace utils::log
