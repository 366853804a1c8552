// The client's trace setting, shared by the whole process, and the logging
// hook that turns log events into records for "$/logTrace" while the
// setting is not off.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/channel.h"
#include "utils/log.h"

namespace server::trace {

enum class TraceValue : uint8_t { Off = 0, Messages = 1, Verbose = 2 };

std::optional<TraceValue> parse_trace_value(std::string_view text);  // "off", "messages", "verbose"
std::string_view trace_value_name(TraceValue value);

// One atomic byte; written on the main thread, read by every thread that logs.
class TraceCell {
 public:
  TraceValue load() const;  // a byte outside the three values is an invariant violation
  void store(TraceValue value) { value_.store(uint8_t(value), std::memory_order_relaxed); }

 private:
  std::atomic<uint8_t> value_{uint8_t(TraceValue::Off)};
};

struct LogRecord {
  std::string message;
  std::optional<std::string> verbose;  // never filled by the hook
};

// The event with its level, target, message and fields, as the "$/logTrace" message.
std::string render_event(const utils::log::Event& event);

// The forwarding layer of the log subscriber: owns the log channel's sender.
class ForwardingLayer {
 public:
  ForwardingLayer(Sender<LogRecord> sender, std::shared_ptr<const TraceCell> trace)
      : sender_(std::move(sender)), trace_(std::move(trace)) {}

  // Costs one byte read while the trace value is off; never waits. A record
  // that finds no receiver is dropped.
  void forward_event(const utils::log::Event& event) const;

 private:
  Sender<LogRecord> sender_;
  std::shared_ptr<const TraceCell> trace_;
};

}  // namespace server::trace
