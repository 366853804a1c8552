#pragma once
// The language client: starts, initialises, shuts down and leaves the
// server over one connection, through which every feature sends requests.
// The waits on the server are bounded so that a hung server never freezes
// the host.
#include <chrono>
#include <memory>

#include "foundation/json_rpc.h"
#include "lsp/protocols.h"

namespace halvik::lsp {

class TLanguageClient {
public:
  static constexpr std::chrono::milliseconds kInitializeTimeout{30000};
  static constexpr std::chrono::milliseconds kShutdownTimeout{5000};
  static constexpr std::chrono::milliseconds kExitTimeout{2000};

  // Registers the method table and forwards cancelled requests.
  explicit TLanguageClient(std::unique_ptr<TJsonRpcConnection> connection);
  ~TLanguageClient();

  void Start();
  // Raises the task's failure; EJsonRpcException when no answer came in
  // kInitializeTimeout.
  TInitializeResult Initialize(const TInitializeParams& params, TCancellationToken token);
  void Initialized();
  // Failures are ignored; waits at most kShutdownTimeout.
  void Shutdown();
  // Waits at most kExitTimeout for the frame, then 100 ms, then closes.
  void Exit();
  void CancelRequest(const TRequestId& id);
  TJsonRpcConnection& Connection() { return *connection_; }

private:
  std::unique_ptr<TJsonRpcConnection> connection_;
};

}  // namespace halvik::lsp
