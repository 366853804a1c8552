/*
 * Filters and formats log events for the client's trace channel. A thread that logs hands its
 * event to the forwarding layer, which reads the shared trace cell and, unless that is off,
 * renders the event to text and sends it as a record.
 */
#include "server/trace.h"

#include <fmt/format.h>

#include "utils/panic.h"

namespace server::trace {

// The match is exact: "Off" or an empty text gives nullopt.
std::optional<TraceValue> parse_trace_value(std::string_view text) {
  if (text == "off") return TraceValue::Off;
  if (text == "messages") return TraceValue::Messages;
  if (text == "verbose") return TraceValue::Verbose;
  return std::nullopt;
}

std::string_view trace_value_name(TraceValue value) {
  switch (value) {
    case TraceValue::Off: return "off";
    case TraceValue::Messages: return "messages";
    case TraceValue::Verbose: return "verbose";
  }
  return "off";
}

TraceValue TraceCell::load() const {
  // Relaxed order is enough, as the byte publishes no other data.
  uint8_t byte = value_.load(std::memory_order_relaxed);
  if (byte > uint8_t(TraceValue::Verbose)) utils::panic("invalid trace value in the trace cell");
  return TraceValue(byte);
}

std::string render_event(const utils::log::Event& event) {
  std::string out = fmt::format("Event {{ level: {}, target: {:?}, message: {:?}, fields: {{",
                                utils::log::level_name(event.level), std::string(event.target),
                                event.message);
  for (size_t i = 0; i < event.fields.size(); ++i)
    out += fmt::format("{} {}: {:?}", i ? "," : "", std::string(event.fields[i].name),
                       event.fields[i].value);
  // Without fields the text ends in `fields: {} }`; otherwise a space precedes the inner brace.
  out += event.fields.empty() ? "} }" : " } }";
  return out;
}

void ForwardingLayer::forward_event(const utils::log::Event& event) const {
  if (trace_->load() == TraceValue::Off) return;
  sender_.send(LogRecord{render_event(event), std::nullopt});
}

}  // namespace server::trace
