#pragma once
// Starts the language server on pipes and hands back a client over it.
#include <memory>
#include <string>
#include <vector>

#include "foundation/json_rpc.h"
#include "host/process_launcher.h"
#include "lsp/client.h"

namespace halvik::lsp {

// Every server it starts lives in a process group that dies with it.
class TPipeJsonRpcConnectionFactory final : public TJsonRpcConnectionFactory {
public:
  // Raises host::OsError when the server cannot be started. The connection
  // is not started.
  std::unique_ptr<TJsonRpcConnection> CreateConnection(const std::vector<std::string>& commandLine) override;
  host::ProcessLauncher& Launcher() { return launcher_; }
  pid_t LastProcessId() const { return last_pid_; }

private:
  host::ProcessLauncher launcher_;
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
