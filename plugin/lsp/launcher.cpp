/*
 * Starts the server process and ties its life to the connection made over its pipes. A launch runs
 * from the launcher through the factory to the process launcher, and the client that comes back
 * still has to be started.
 */
#include "lsp/launcher.h"

namespace halvik::lsp {

std::unique_ptr<TJsonRpcConnection> CreateServerConnection(const std::shared_ptr<host::ProcessLauncher>& launcher,
                                                           const host::ChildProcess& child, int readFd, int writeFd) {
  // A launcher that went first has ended the server already.
  std::weak_ptr<host::ProcessLauncher> weak = launcher;
  // Copied, since child is a reference and the callback runs long after this call.
  const pid_t pid = child.pid;
  // The weak reference lets a connection outlive the factory without keeping the launcher alive.
  return std::make_unique<TJsonRpcConnection>(readFd, writeFd, [weak, pid] {
    if (auto owner = weak.lock()) owner->end_process(pid, kServerExitGrace);
  });
}

std::unique_ptr<TJsonRpcConnection> TPipeJsonRpcConnectionFactory::CreateConnection(
    const std::vector<std::string>& commandLine) {
  host::ChildProcess child = launcher_->launch(commandLine);
  last_pid_ = child.pid;
  return CreateServerConnection(launcher_, child, child.read_fd, child.write_fd);
}

std::unique_ptr<TLanguageClient> TLanguageServerLauncher::Launch(const std::vector<std::string>& commandLine) {
  if (!Factory) throw EAssertionFailed("TLanguageServerLauncher.Factory must not be nil.");
  return std::make_unique<TLanguageClient>(Factory->CreateConnection(commandLine));
}

}  // namespace halvik::lsp
