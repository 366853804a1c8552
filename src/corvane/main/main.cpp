// The `corvane` executable.
#ifdef CORVANE_MIMALLOC
#include <mimalloc.h>
#endif

#include "corvane/main_body.h"
#include "server/server.h"

namespace {

// Adapts the server's own error to the RunError that main_body reports. No error stays nullopt and
// ends in exit status 0; otherwise the message and causes are moved across, and main_body prints
// them and returns 1.
std::optional<cli::RunError> serve(server::Connection& connection,
                                   server::Receiver<server::trace::LogRecord> log_receiver,
                                   std::shared_ptr<server::trace::TraceCell> trace) {
  auto error = server::run_server(connection, std::move(log_receiver), std::move(trace));
  if (!error) return std::nullopt;
  return cli::RunError{std::move(error->message), std::move(error->causes)};
}

}  // namespace

int main(int argc, char** argv) {
#ifdef CORVANE_MIMALLOC
  (void)mi_version();  // keeps mimalloc, the process allocator, linked in
#endif
  return cli::main_body(argc, argv, &serve);
}
