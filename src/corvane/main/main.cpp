// The `corvane` executable.
#ifdef CORVANE_MIMALLOC
#include <mimalloc.h>
#endif

#include "corvane/main_body.h"
#include "server/transport.h"

namespace {

// Serves until the server's own main loop takes over: the transport's
// shutdown handshake, -32601 for every other request, notifications dropped.
std::optional<cli::RunError> serve_transport_only(server::Connection& connection,
                                                  server::Receiver<server::trace::LogRecord>,
                                                  std::shared_ptr<server::trace::TraceCell>) {
  while (std::optional<server::Message> message = connection.receiver.recv()) {
    auto* request = std::get_if<server::Request>(&*message);
    if (request == nullptr) continue;
    auto shutdown = connection.handle_shutdown(*request);
    if (auto* error = std::get_if<server::TransportError>(&shutdown)) return cli::RunError{error->message, {}};
    if (std::get<server::Connection::Shutdown>(shutdown) == server::Connection::Shutdown::Exit) break;
    if (!connection.sender.send(server::make_error(request->id, -32601, "Method not found: " + request->method)))
      return cli::RunError{std::string(server::kOutputClosed), {}};
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef CORVANE_MIMALLOC
  (void)mi_version();  // keeps mimalloc, the process allocator, linked in
#endif
  return cli::main_body(argc, argv, &serve_transport_only);
}
