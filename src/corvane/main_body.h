// The program's entry: parses the command line, installs the panic hook and
// logging, opens the transport on standard input and output, runs the
// server and turns the outcome into the exit status.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/channel.h"
#include "server/trace.h"
#include "server/transport.h"

namespace cli {

// A failed server run: its text and the chain of causes, outermost first.
struct RunError {
  std::string message;
  std::vector<std::string> causes;
};

// Runs the server on the open connection until it ends.
using RunServer = std::function<std::optional<RunError>(
    server::Connection& connection, server::Receiver<server::trace::LogRecord> log_receiver,
    std::shared_ptr<server::trace::TraceCell> trace)>;

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitServerError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPanic = 101;

// Writes the panic's description to standard error and logs it under
// "corvane", with a stack backtrace when CORVANE_BACKTRACE is set to a value
// other than "0".
void panic_hook(std::string_view description);

// The start-up steps in order, then the tear-down; returns the exit status.
// A panic that reaches it ends it with 101.
int main_body(int argc, const char* const* argv, const RunServer& run_server);

// "Error: <message>" and, when there are causes, "Caused by:" with one per line.
std::string error_report(const RunError& error);

}  // namespace cli
