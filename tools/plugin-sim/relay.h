#pragma once
// Starts the server and sits between it and the plug-in's connection,
// keeping every frame that passes in either direction, in passing order.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/json_rpc.h"
#include "host/process_launcher.h"

namespace plugin_sim {

struct Frame {
  bool to_server;
  std::string body;
};

class RelayFactory final : public halvik::TJsonRpcConnectionFactory {
public:
  ~RelayFactory() override;
  std::unique_ptr<halvik::TJsonRpcConnection> CreateConnection(const std::vector<std::string>& commandLine) override;
  // Waits until both directions ended (the connection closed and the
  // server's output ended), then gives every frame.
  std::vector<Frame> Finish();
  // The servers started so far, in start order.
  std::vector<pid_t> ServerIds();
  // True once the server has ended (reaped) within the time-out.
  bool WaitExited(pid_t pid, std::chrono::milliseconds timeout) { return launcher_->wait_exit(pid, timeout); }

private:
  void relay(int from, int to, bool to_server);
  std::shared_ptr<host::ProcessLauncher> launcher_ = std::make_shared<host::ProcessLauncher>();
  std::mutex mutex_;
  std::vector<Frame> frames_;
  std::vector<pid_t> pids_;
  std::vector<std::thread> threads_;
};

}  // namespace plugin_sim
