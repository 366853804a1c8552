/*
 * Checks the names of the trace levels and the layer that turns log events into records for the
 * client. The layer and the test share one TraceCell, so a level stored there applies to the next
 * event; accepted events are read back from a channel.
 */
#include "server/trace.h"

#include <gtest/gtest.h>

namespace server::trace {
namespace {

using utils::log::Event;
using utils::log::Level;

TEST(TraceValue, NamesRoundTrip) {
  for (TraceValue v : {TraceValue::Off, TraceValue::Messages, TraceValue::Verbose})
    EXPECT_EQ(parse_trace_value(trace_value_name(v)), v);
  // Names must match exactly: other letter case, a number or a trailing space is refused.
  for (const char* bad : {"", "Off", "MESSAGES", "1", "verbose "}) EXPECT_EQ(parse_trace_value(bad), std::nullopt) << bad;
}

// Four events go in and two come out, because those sent while the level is Off are dropped and
// not kept for later.
TEST(ForwardingLayer, ForwardsOnlyWhileTheTraceValueIsNotOff) {
  auto cell = std::make_shared<TraceCell>();
  EXPECT_EQ(cell->load(), TraceValue::Off);
  auto [tx, rx] = make_channel<LogRecord>();
  ForwardingLayer layer(std::move(tx), cell);
  Event event{Level::Warn, "tessit_server::server", "Loaded \"x\"", {{"unit", "Main"}, {"n", "3"}}};

  layer.forward_event(event);
  cell->store(TraceValue::Messages);
  layer.forward_event(event);
  cell->store(TraceValue::Verbose);
  layer.forward_event(Event{Level::Info, "corvane", "second", {}});
  cell->store(TraceValue::Off);
  layer.forward_event(event);

  auto first = rx.recv_for(std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<LogRecord>(first));
  const LogRecord& r = std::get<LogRecord>(first);
  // Quotes inside the message are escaped, and the fields keep the order in which they were given.
  EXPECT_EQ(r.message,
            R"(Event { level: WARN, target: "tessit_server::server", message: "Loaded \"x\"", fields: { unit: "Main", n: "3" } })");
  EXPECT_EQ(r.verbose, std::nullopt);
  auto second = rx.recv_for(std::chrono::milliseconds(0));
  ASSERT_TRUE(std::holds_alternative<LogRecord>(second));
  EXPECT_EQ(std::get<LogRecord>(second).message,
            R"(Event { level: INFO, target: "corvane", message: "second", fields: {} })");
  // A timeout, and not a closed channel, is expected here because the layer still holds the
  // sender.
  EXPECT_TRUE(std::holds_alternative<RecvTimeout>(rx.recv_for(std::chrono::milliseconds(0))));
}

}  // namespace
}  // namespace server::trace
