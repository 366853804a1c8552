/*
 * Turns the process environment into a ServerConfig, constructs the server state from it and runs
 * the main loop. Settings are read and checked before any state exists, so a bad key or update
 * setting ends start-up with a ServerError and no message is served.
 */
#include "server/server.h"

#include <cstdlib>

#include <sodium.h>

#include "db/database.h"
#include "db/env_options.h"
#include "server/capabilities.h"
#include "utils/panic.h"

namespace server {
namespace {

// The default of the signing-key setting: 18 bytes as 24 base64 characters.
constexpr std::string_view kDefaultSigningKey = "Y29ydmFuZS11cGRhdGUta2V5";
constexpr std::string_view kProductVersion = "1.1.0.2";

}  // namespace

utils::Result<std::string> build_update_signing_key(const std::optional<std::string>& setting) {
  std::string_view text = setting ? std::string_view(*setting) : kDefaultSigningKey;
  std::string bytes(text.size(), '\0');
  size_t length = 0;
  // Decoding never yields more bytes than characters, so a buffer of the text's size is enough: 8
  // characters give at most 6 bytes. With no ignore set and no end pointer, libsodium rejects
  // stray characters, line breaks included. A variable that is set but empty is an error and does
  // not fall back to the default.
  if (text.empty() ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length == 0)
    return utils::Error{"the update signing key is not a base64 text"};
  bytes.resize(length);
  return bytes;
}

Server::Server(ServerConfig cfg)
    : config(std::move(cfg)), database(std::make_unique<db::Database>()), trace(config.trace) {
  // Without a cell from the caller, one is created and stored in both places, so the configuration
  // and the state share it.
  if (!trace) trace = config.trace = std::make_shared<trace::TraceCell>();
  database->set_OpenFiles(db::OpenFilesData{});
  database->set_ProjectGroup(db::ProjectGroupData{});
  db::EnvOptionsData env;
  env.version = options::DelphiVersion::default_version();
  env.platform = options::Platform::Win32;
  env.env_vars = db::env::process_environment();
  database->set_EnvOptions(std::move(env));
}

// Defaulted here, where db::Database is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
Server::Server(Server&&) noexcept = default;
Server::~Server() = default;

std::optional<ServerError> run_server(Connection& connection, Receiver<trace::LogRecord> log_receiver,
                                      std::shared_ptr<trace::TraceCell> trace) {
  Json capabilities = server_capabilities();

  std::optional<std::string> setting;
  if (const char* value = std::getenv(std::string(kSigningKeyVariable).c_str())) setting = value;
  auto key = build_update_signing_key(setting);
  if (!key) return ServerError{"Failed to build the update signing key", {key.error().message}};

  auto update = read_update_settings([](std::string_view name) -> std::optional<std::string> {
    if (const char* value = std::getenv(std::string(name).c_str())) return std::string(value);
    return std::nullopt;
  });
  if (!update) return ServerError{"Failed to read the update settings", {update.error().message}};

  auto version = cli::version_text(kProductVersion);
  // The text is a constant of this file, so a failure is a programming error and not a start-up
  // error to return.
  if (!version) utils::panic("the product version does not parse");

  ServerConfig config;
  config.log_receiver = std::move(log_receiver);
  config.update_signing_key = std::move(key).value();
  config.update = std::move(update).value();
  config.capabilities = std::move(capabilities);
  config.version = *version;
  config.trace = std::move(trace);

  std::optional<ServerError> result;
  {
    // The inner scope destroys the server before the outcome is returned; result is declared
    // outside so that it outlives the state.
    Server server(std::move(config));
    result = server.run(connection, Router<Server>{});
  }
  return result;
}

}  // namespace server
