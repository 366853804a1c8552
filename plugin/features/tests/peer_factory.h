#pragma once
// Server connections for the plug-in's tests: each connection the plug-in
// asks for goes to a fresh scripted peer; with refuse set, starting the
// server fails as a missing executable would.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/json_rpc.h"
#include "kit/tests/pipe_peer.h"

namespace testing_peer {

class PeerFactory final : public halvik::TJsonRpcConnectionFactory {
public:
  std::unique_ptr<halvik::TJsonRpcConnection> CreateConnection(const std::vector<std::string>& commandLine) override {
    command_lines.push_back(commandLine);
    if (refuse) throw std::runtime_error("cannot start " + commandLine.at(0));
    peers.push_back(std::make_unique<PipePeer>(handler));
    return peers.back()->make_connection();
  }
  bool refuse = false;
  PipePeer::Handler handler = answer_null;
  std::vector<std::vector<std::string>> command_lines;
  std::vector<std::unique_ptr<PipePeer>> peers;
};

}  // namespace testing_peer
