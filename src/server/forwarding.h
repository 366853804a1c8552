// Log forwarding to the client: "$/setTrace" and the thread that sends the
// records the logging hook queues as "$/logTrace" notifications.
#pragma once

#include "server/protocol_lsp.h"
#include "server/trace.h"
#include "server/transport.h"

namespace server {

class Server;

trace::TraceValue to_trace_value(TraceValue value);

// "$/setTrace": stores the value in the shared trace cell.
void handle_set_trace(Server& server, SetTraceParams params);

namespace trace {

// Sends each queued record as "$/logTrace" until the log channel closes or
// the connection's output is gone.
void log_forwarding_thread(MessageSender sender, Receiver<LogRecord> records);

// The "$/logTrace" notification of one record.
Notification log_trace_notification(const LogRecord& record);

}  // namespace trace
}  // namespace server
