/*
 * Runs the server's message loop on one connection, from the handshake to the last message.
 * Handlers are registered before the first message is read, since initialize itself is dispatched
 * through the router; the next message must then be the initialized notification. After that,
 * requests and notifications are dispatched one at a time, and responses are matched to the
 * server's own outgoing requests. An empty result means a normal end, a ServerError an abnormal
 * one.
 */
#include "server/main_loop.h"

#include <array>

#include "server/document_sync.h"
#include "server/forwarding.h"
#include "server/initialize.h"
#include "server/registration.h"
#include "server/server.h"
#include "server/toolchain_options.h"
#include "server/transport_thread.h"
#include "server/update_handlers.h"
#include "utils/log.h"

namespace server {
namespace {

using ServerRouter = Router<Server>;

constexpr std::array kWorkspaceNotifications = {std::string_view("halvik/workspace/didChangeToolchain"),
                                                std::string_view("halvik/project/didChangeConfiguration"),
                                                std::string_view("halvik/workspace/didChangeActiveProject")};

bool is_workspace_notification(std::string_view method) {
  for (std::string_view m : kWorkspaceNotifications)
    if (m == method) return true;
  return false;
}

ServerError output_closed() { return ServerError{std::string(kOutputClosed), {}}; }

}  // namespace

// Each level is checked for presence and type before the next is read, so a malformed capability
// counts as unsupported instead of throwing. A flag given as the string "true" gives false,
// because only a JSON boolean is accepted.
bool supports_document_symbol_registration(const Json& caps) {
  if (!caps.is_object()) return false;
  auto doc = caps.find("textDocument");
  if (doc == caps.end() || !doc->is_object()) return false;
  auto symbols = doc->find("documentSymbol");
  if (symbols == doc->end() || !symbols->is_object()) return false;
  auto flag = symbols->find("dynamicRegistration");
  return flag != symbols->end() && flag->is_boolean() && flag->get<bool>();
}

void register_handlers(ServerRouter& router, const Json& caps) {
  router.on_request("halvik/update/check", routing::request_handler<UpdateCheckRequestParams, UpdateCheckResponse,
                                                                    Server>(&handle_update_check));
  router.on_request("halvik/update/download",
                    routing::request_handler<UpdateDownloadParams, UpdateDownloadResponse, Server>(
                        &handle_update_download));
  router.on_request("initialize", routing::request_handler<InitializeParams, InitializeResultEx, Server>(
                                      &handle_initialize));
  routing::on_notification_of<SetTraceParams>(router, "$/setTrace", &handle_set_trace);
  router.on_request("halvik/toolchain/scan",
                    routing::request_handler<NoParams, std::vector<Toolchain>, Server>(
                        []() -> RequestResult<std::vector<Toolchain>> { return scan_toolchains(); }));
  register_workspace_handlers(router);
  register_document_handlers(router);
  register_feature_handlers(router, caps);
}

std::optional<ServerError> Server::run(Connection& connection, ServerRouter router) {
  CORVANE_LOG(Info, kServerTarget, "Starting LSP Server...");
  register_handlers(router, config.capabilities);
  // Work left off the loop answers on the connection, and ends with the loop on every return.
  off_loop.set_sender(connection.sender);
  // Declared ahead of the handshake so that its destructor covers the early error returns too.
  // stop() joins the worker, so run() does not return while a job is still running.
  struct StopOffLoop {
    OffLoop& work;
    ~StopOffLoop() { work.stop(); }
  } stop_off_loop{off_loop};

  // Handshake.
  auto first = connection.wait_for_initialize();
  if (auto* error = std::get_if<TransportError>(&first)) return ServerError{error->message, {}};
  Request& init = std::get<Request>(first);
  // The request is rebuilt with the literal method name so that it reaches the handler registered
  // as initialize. Its id and params are moved out, so init must not be read afterwards.
  Request initialize{std::move(init.id), "initialize", std::move(init.params)};
  if (auto reply = routing::dispatch_request(router, *this, std::move(initialize));
      reply && !connection.sender.send(std::move(*reply)))
    return output_closed();

  std::optional<Message> next = connection.receiver.recv();
  if (!next) return ServerError{"Disconnected", {}};
  auto* initialized = std::get_if<Notification>(&*next);
  if (initialized == nullptr || initialized->method != "initialized")
    return ServerError{"Expect initialized, got " + render(*next), {}};

  // Log forwarding, on its own clone of the sending end.
  MessageSender forward_sender = connection.sender;
  if (config.log_receiver) {
    Receiver<trace::LogRecord> records = std::move(*config.log_receiver);
    config.log_receiver.reset();
    // The detached thread can outlive run(), so the lambda owns its sender and receiver and refers
    // to no local. The shared pointer lets the lambda be copied without copying the receiver.
    auto shared = std::make_shared<Receiver<trace::LogRecord>>(std::move(records));
    spawn_guarded("log-forwarding", [sender = std::move(forward_sender), shared]() {
      trace::log_forwarding_thread(sender, std::move(*shared));
    }).detach();
  }

  OutgoingRequests outgoing;
  const bool dynamic_registration =
      client_capabilities && supports_document_symbol_registration(client_capabilities->value);
  document_symbol_registration = dynamic_registration;
  bool registered = false;

  // Before the first renew nothing is registered, so this succeeds without sending. The registered
  // flag does not go back to false, because each withdraw in the loop is followed by a renew or by
  // leaving run().
  auto withdraw = [&]() { return !registered || connection.sender.send(unregister_document_symbol_capability(outgoing)); };
  auto renew = [&]() {
    registered = true;
    return connection.sender.send(register_document_symbol_capability(outgoing));
  };

  // When recv gives nothing the loop ends as it does on exit, without an error.
  while (std::optional<Message> message = connection.receiver.recv()) {
    if (auto* request = std::get_if<Request>(&*message)) {
      auto shutdown = connection.handle_shutdown(*request);
      if (auto* error = std::get_if<TransportError>(&shutdown)) return ServerError{error->message, {}};
      if (std::get<Connection::Shutdown>(shutdown) == Connection::Shutdown::Exit) break;
      // Taken before the dispatch, which moves the request away. For a load the client is sent the
      // unregistration, then the reply if there is one, then the new registration; the first load
      // has nothing to unregister.
      bool load = dynamic_registration && request->method == "halvik/workspace/load";
      if (load && !withdraw()) return output_closed();
      if (auto reply = routing::dispatch_request(router, *this, std::move(*request));
          reply && !connection.sender.send(std::move(*reply)))
        return output_closed();
      if (load && !renew()) return output_closed();
    } else if (auto* response = std::get_if<Response>(&*message)) {
      // A response without an id cannot be matched to a request and is ignored.
      if (response->id) outgoing.answered(*response->id);
    } else {
      auto& notification = std::get<Notification>(*message);
      bool workspace = dynamic_registration && is_workspace_notification(notification.method);
      if (workspace && !withdraw()) return output_closed();
      routing::dispatch_notification(router, *this, std::move(notification));
      if (workspace && !renew()) return output_closed();
    }
  }

  CORVANE_LOG(Info, kServerTarget, "Shutting down...");
  return std::nullopt;
}

}  // namespace server
