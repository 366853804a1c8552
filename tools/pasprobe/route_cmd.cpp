// pasprobe route [LOG_FILE]: serves JSON-RPC on standard input and output
// through the transport and the router, with the state-free protocol
// handlers and two probe methods: the request "probe/echoProject" answers
// its ProjectIdentifier params, the notification "probe/didChangeActiveProject"
// decodes its params and does nothing. Router events go to LOG_FILE as
// "LEVEL target message" lines (the transport's own events left out). Ends after "shutdown" and "exit", or at the
// end of the input.
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "probe.h"
#include "server/protocol_handlers.h"
#include "server/protocol_workspace.h"
#include "server/router.h"
#include "server/transport.h"
#include "utils/log.h"

namespace {

constexpr std::string_view kRouteUsage = "route [LOG_FILE]";

class FileSink : public utils::log::Sink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  // The transport's own trace stays out: it is written from its threads.
  bool enabled(utils::log::Level, std::string_view target) const override {
    return !target.starts_with(server::kTransportTarget);
  }
  void write(const utils::log::Event& e) override {
    fmt::print(f_, "{} {} {}\n", utils::log::level_name(e.level), e.target, e.message);
    std::fflush(f_);
  }

 private:
  std::FILE* f_;
};

struct ProbeState {};

int run_route(std::span<const std::string_view> args) {
  if (args.size() > 1) return pasprobe::usage_error(kRouteUsage);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, &std::fclose);
  std::unique_ptr<FileSink> sink;
  if (!args.empty()) {
    log.reset(std::fopen(std::string(args[0]).c_str(), "a"));
    if (!log) {
      fmt::print(stderr, "pasprobe route: cannot open {}\n", args[0]);
      return 1;
    }
    sink = std::make_unique<FileSink>(log.get());
    utils::log::set_sink(sink.get(), utils::log::Level::Trace);
  }

  server::Router<ProbeState> router;
  server::register_protocol_handlers(router);
  router.on_request("probe/echoProject",
                    server::routing::request_handler<server::ProjectIdentifier, server::ProjectIdentifier, ProbeState>(
                        [](server::ProjectIdentifier p) -> server::RequestResult<server::ProjectIdentifier> {
                          return p;
                        }));
  server::routing::on_notification_of<server::DidChangeActiveProjectParams>(
      router, "probe/didChangeActiveProject", [](ProbeState&, server::DidChangeActiveProjectParams) {});

  auto [connection, threads] = server::open_stdio_transport();
  ProbeState state;
  int status = 0;
  while (std::optional<server::Message> message = connection.receiver.recv()) {
    if (auto* n = std::get_if<server::Notification>(&*message)) {
      server::routing::dispatch_notification(router, state, std::move(*n));
      continue;
    }
    auto* request = std::get_if<server::Request>(&*message);
    if (!request) continue;
    auto shutdown = connection.handle_shutdown(*request);
    if (auto* error = std::get_if<server::TransportError>(&shutdown)) {
      fmt::print(stderr, "pasprobe route: {}\n", error->message);
      status = 1;
      break;
    }
    if (std::get<server::Connection::Shutdown>(shutdown) == server::Connection::Shutdown::Exit) break;
    auto reply = server::routing::dispatch_request(router, state, std::move(*request));
    if (reply && !connection.sender.send(std::move(*reply))) {
      status = 1;
      break;
    }
  }
  threads.finish(std::chrono::seconds(5));
  utils::log::set_sink(nullptr, utils::log::Level::Error);
  return status;
}

const pasprobe::ProbeCommand kRouteCmd{"route", kRouteUsage, &run_route};

}  // namespace
