/*
 * Settles the session's state during the handshake, in an order that matters: the client's
 * parameters are read first, the toolchain and empty database inputs follow, and the parameters
 * are moved into the server last. The answer is then built from the server's configuration and the
 * negotiated encoding.
 */
#include "server/initialize.h"

#include "db/database.h"
#include "server/capabilities.h"
#include "server/forwarding.h"
#include "server/main_loop.h"
#include "server/server.h"
#include "server/toolchain_options.h"
#include "utils/log.h"

namespace server {
namespace {

// Absent, null and undecodable options all give a default-constructed value, so the caller needs
// no failure path.
InitializationOptions read_options(const std::optional<Json>& raw) {
  if (!raw || raw->is_null()) return {};
  auto decoded = json::decode<InitializationOptions>(*raw);
  if (decoded) return std::move(decoded).value();
  CORVANE_LOG(Warn, kServerTarget, "Ignoring initialization options that do not decode: {}",
              decoded.error().message);
  return {};
}

}  // namespace

RequestResult<InitializeResultEx> handle_initialize(Server& server, InitializeParams params) {
  if (params.client_info)
    CORVANE_LOG(Info, kServerTarget, "Client '{}' {}", params.client_info->name,
                params.client_info->version.value_or(""));

  server.position_encoding = negotiate_position_encoding(params.capabilities.value);
  // When the client sends no trace value, the cell keeps the one it had.
  if (params.trace) server.trace->store(to_trace_value(*params.trace));

  InitializationOptions options = read_options(params.initialization_options);
  CORVANE_LOG(Debug, kServerTarget, "Initialization options: {}", format_diagnostic(options));

  // The environment variables are passed on even when the default toolchain stands in.
  apply_toolchain_options(server, options.toolchain.value_or(default_toolchain_options()), options.env_vars,
                          options::Platform::Win32);

  server.database->set_OpenFiles(db::OpenFilesData{});
  server.database->set_ProjectGroup(db::ProjectGroupData{});

  // A value set on the server wins, even false: a client that supports registration then still
  // gets the static announcement. The client's capabilities decide only when nothing is set.
  const bool registered = server.document_symbol_registration.value_or(
      supports_document_symbol_registration(params.capabilities.value));
  // Moved only now, since the capabilities are still read just above.
  server.client_info = std::move(params.client_info);
  server.client_capabilities = std::move(params.capabilities);

  return initialize_result(server.config.capabilities, server.position_encoding,
                           registered ? DocumentSymbolAnnouncement::Registered : DocumentSymbolAnnouncement::Static,
                           server.config.product_name, server.config.version);
}

}  // namespace server
