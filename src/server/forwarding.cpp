/*
 * Connects the logging side to the client: one handler changes the trace level in a cell shared
 * through the server, and a thread loop drains the record channel, wrapping and sending one record
 * at a time.
 */
#include "server/forwarding.h"

#include "server/server.h"

namespace server {

trace::TraceValue to_trace_value(TraceValue value) {
  switch (value) {
    case TraceValue::Off: return trace::TraceValue::Off;
    case TraceValue::Messages: return trace::TraceValue::Messages;
    case TraceValue::Verbose: return trace::TraceValue::Verbose;
  }
  // A value that matches no case counts as tracing switched off.
  return trace::TraceValue::Off;
}

void handle_set_trace(Server& server, SetTraceParams params) { server.trace->store(to_trace_value(params.value)); }

namespace trace {

Notification log_trace_notification(const LogRecord& record) {
  Json params = {{"message", record.message}};
  // Without verbose text the member is left out, not sent as null.
  if (record.verbose) params["verbose"] = *record.verbose;
  return Notification{"$/logTrace", std::move(params)};
}

void log_forwarding_thread(MessageSender sender, Receiver<LogRecord> records) {
  while (std::optional<LogRecord> record = records.recv())
    if (!sender.send(log_trace_notification(*record))) return;
}

}  // namespace trace
}  // namespace server
