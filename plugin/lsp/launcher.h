#pragma once
// Starts the language server on pipes and hands back a client over it.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "foundation/json_rpc.h"
#include "host/process_launcher.h"
#include "lsp/client.h"

namespace halvik::lsp {

// How long a server has, once its connection closed, to exit by itself.
inline constexpr std::chrono::milliseconds kServerExitGrace{1000};

// Closing a connection to a server the launcher started gives the server
// kServerExitGrace to exit, then ends its process group.
std::unique_ptr<TJsonRpcConnection> CreateServerConnection(const std::shared_ptr<host::ProcessLauncher>& launcher,
                                                           const host::ChildProcess& child, int readFd, int writeFd);

// Every server it starts lives in a process group that dies with it.
class TPipeJsonRpcConnectionFactory final : public TJsonRpcConnectionFactory {
public:
  // Raises host::OsError when the server cannot be started. The connection
  // is not started.
  std::unique_ptr<TJsonRpcConnection> CreateConnection(const std::vector<std::string>& commandLine) override;
  host::ProcessLauncher& Launcher() { return *launcher_; }
  pid_t LastProcessId() const { return last_pid_; }

private:
  std::shared_ptr<host::ProcessLauncher> launcher_ = std::make_shared<host::ProcessLauncher>();
  pid_t last_pid_ = -1;
};

class ILanguageServerLauncher {
public:
  virtual ~ILanguageServerLauncher() = default;
  virtual std::unique_ptr<TLanguageClient> Launch(const std::vector<std::string>& commandLine) = 0;
};

class TLanguageServerLauncher final : public ILanguageServerLauncher {
public:
  explicit TLanguageServerLauncher(TJsonRpcConnectionFactory* factory) : Factory(factory) {}
  // The caller owns the client and starts it.
  std::unique_ptr<TLanguageClient> Launch(const std::vector<std::string>& commandLine) override;
  TJsonRpcConnectionFactory* Factory;  // not owned
};

}  // namespace halvik::lsp
