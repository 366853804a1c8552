// The server state that every handler works on, the configuration that
// start-up fills once, and the start-up itself (`run_server`).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/channel.h"
#include "server/off_loop.h"
#include "server/position_encoding.h"
#include "server/protocol_lsp.h"
#include "server/protocol_toolchain.h"
#include "server/router.h"
#include "server/trace.h"
#include "server/transport.h"
#include "server/update_settings.h"
#include "server/version.h"
#include "update/signed_update.h"
#include "types/ids.h"

namespace db {
class Database;
}

namespace server {

inline constexpr std::string_view kServerTarget = "tessit_server::server";

enum class UpdateChannel : uint8_t { Stable = 0, Vantry = 1 };

// Where the update signing key comes from: this variable's base64 text when
// set, else the built-in default.
inline constexpr std::string_view kSigningKeyVariable = "CORVANE_UPDATE_SIGNING_KEY";

struct ServerConfig {
  std::optional<Receiver<trace::LogRecord>> log_receiver;  // taken out by the main loop
  std::string update_signing_key;                          // bytes
  UpdateSettings update;
  Json capabilities = Json::object();                      // the standard server capabilities
  std::string app_id = "corvane";
  std::string product_name = "Corvane";
  Version version;
  UpdateChannel channel = UpdateChannel::Vantry;
  std::shared_ptr<trace::TraceCell> trace;
};

// A failed run: its text and the chain of causes, outermost first.
struct ServerError {
  std::string message;
  std::vector<std::string> causes;
};

// The toolchain choice that was applied last, kept to re-apply it for
// another platform.
struct AppliedToolchain {
  ToolchainOptions options;
  std::optional<EnvVars> env_vars;
};

class Server {
 public:
  // Seeds the database's three singleton inputs (no open files, an empty
  // project group, the default toolchain's environment options) so that no
  // message can meet an unset input; "initialize" replaces them.
  explicit Server(ServerConfig config);
  Server(Server&&) noexcept;
  ~Server();

  // The main loop: registers every handler on `router`, does the handshake
  // and serves one message at a time until shutdown or the end of input.
  // Work that a handler left off the loop is stopped before it returns.
  std::optional<ServerError> run(Connection& connection, Router<Server> router);

  ServerConfig config;
  std::optional<ClientInfo> client_info;
  std::optional<ClientCapabilities> client_capabilities;
  std::unique_ptr<db::Database> database;  // never null
  std::shared_ptr<trace::TraceCell> trace;
  std::unordered_map<std::string, types::SourceFile> documents;  // by URI text
  std::set<types::SourceFile> client_texts;                      // files whose text the client gave
  std::optional<update::VerifyingKey> update_verifying_key;     // created on first use
  types::Project active_project{};                               // 0: none
  PositionEncoding position_encoding = PositionEncoding::Utf16;
  // The main loop's dynamic-registration flag, fixed after the handshake; a
  // later "initialize" answers by it, so its answer and the loop agree.
  std::optional<bool> document_symbol_registration;
  std::optional<AppliedToolchain> toolchain;
  OffLoop off_loop;  // installer downloads; their jobs never touch the state
};

// The signing key's bytes from `setting` (base64; nullopt: the built-in
// default), or the reason it does not decode.
utils::Result<std::string> build_update_signing_key(const std::optional<std::string>& setting);

// Start-up: builds the configuration and the state, runs the main loop on
// `connection` and returns its outcome after the state is dropped.
std::optional<ServerError> run_server(Connection& connection, Receiver<trace::LogRecord> log_receiver,
                                      std::shared_ptr<trace::TraceCell> trace);

}  // namespace server
