#include "lsp/launcher.h"

namespace halvik::lsp {

std::unique_ptr<TJsonRpcConnection> TPipeJsonRpcConnectionFactory::CreateConnection(
    const std::vector<std::string>& commandLine) {
  host::ChildProcess child = launcher_.launch(commandLine);
  last_pid_ = child.pid;
  return std::make_unique<TJsonRpcConnection>(child.read_fd, child.write_fd);
}

std::unique_ptr<TLanguageClient> TLanguageServerLauncher::Launch(const std::vector<std::string>& commandLine) {
  if (!Factory) throw EAssertionFailed("TLanguageServerLauncher.Factory must not be nil.");
  return std::make_unique<TLanguageClient>(Factory->CreateConnection(commandLine));
}

}  // namespace halvik::lsp
