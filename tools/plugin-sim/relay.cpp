#include "relay.h"

#include <fcntl.h>
#include <unistd.h>

#include "lsp/launcher.h"

namespace plugin_sim {

RelayFactory::~RelayFactory() { Finish(); }

std::unique_ptr<halvik::TJsonRpcConnection> RelayFactory::CreateConnection(const std::vector<std::string>& commandLine) {
  host::ChildProcess child = launcher_->launch(commandLine);
  {
    std::lock_guard lock(mutex_);
    pids_.push_back(child.pid);
  }
  int out[2], in[2];  // plug-in -> relay, relay -> plug-in
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw host::OsError(errno);
  threads_.emplace_back([this, from = out[0], to = child.write_fd] { relay(from, to, true); });
  threads_.emplace_back([this, from = child.read_fd, to = in[1]] { relay(from, to, false); });
  // Closed, the connection ends the server as the plug-in's own does.
  return halvik::lsp::CreateServerConnection(launcher_, child, in[0], out[1]);
}

void RelayFactory::relay(int from, int to, bool to_server) {
  std::string pending;
  char buffer[8192];
  bool forwarding = true;
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    for (;;) {
      size_t end = pending.find("\r\n\r\n");
      if (end == std::string::npos) break;
      size_t colon = pending.find(':');
      size_t length = colon < end ? std::stoul(pending.substr(colon + 1, end - colon - 1)) : 0;
      if (pending.size() < end + 4 + length) break;
      std::lock_guard lock(mutex_);
      frames_.push_back({to_server, pending.substr(end + 4, length)});
      pending.erase(0, end + 4 + length);
    }
    // Frames are kept before they pass on, so an answer is listed before
    // anything the plug-in sends on receiving it.
    if (forwarding) {
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
        if (w <= 0) {
          forwarding = false;  // the other side is gone; keep reading
          break;
        }
        done += w;
      }
    }
  }
  ::close(from);
  ::close(to);
}

std::vector<pid_t> RelayFactory::ServerIds() {
  std::lock_guard lock(mutex_);
  return pids_;
}

std::vector<Frame> RelayFactory::Finish() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  std::lock_guard lock(mutex_);
  return frames_;
}

}  // namespace plugin_sim
