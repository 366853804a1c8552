/*
 * Walks a language server through its life over one JSON-RPC connection that the client owns.
 * Callers use Start, Initialize and Initialized in that order, and Shutdown before Exit at the
 * end. Each wait has a time limit, so a silent server delays the caller but does not hold it for
 * good.
 */
#include "lsp/client.h"

#include <thread>

namespace halvik::lsp {

TLanguageClient::TLanguageClient(std::unique_ptr<TJsonRpcConnection> connection)
    : connection_(std::move(connection)) {
  if (!connection_) throw EArgumentNilException("connection");
  connection_->RegisterProtocols(TLanguageServerProtocols());
  connection_->SetOnCancelRequest([this](const TRequestId& id) { CancelRequest(id); });
}

// Ends the connection while the client is otherwise intact, since its cancel handler captures
// this.
TLanguageClient::~TLanguageClient() { connection_.reset(); }

void TLanguageClient::Start() { connection_->Start(); }

TInitializeResult TLanguageClient::Initialize(const TInitializeParams& params, TCancellationToken token) {
  auto task = connection_->SendRequestAsync<TInitializeParams, TInitializeResult>(
      Contract<TInitializeRequestType>(), params, std::move(token));
  if (!task->WaitForCompletion(kInitializeTimeout))
    throw EJsonRpcException("The server did not answer \"initialize\" within 30 seconds.");
  return task->GetResult();
}

void TLanguageClient::Initialized() {
  connection_->SendNotificationAsync(Contract<TInitializedNotificationType>(), {})->WaitForCompletion(kExitTimeout);
}

void TLanguageClient::Shutdown() {
  try {
    auto task = connection_->SendRequestAsync(Contract<TShutdownRequestType>(), {}, TCancellationToken::None());
    // The result is ignored: after a timeout the caller can still go on to Exit.
    task->WaitForCompletion(kShutdownTimeout);
  } catch (...) {
    // A server that is gone has nothing to shut down.
  }
}

void TLanguageClient::Exit() {
  connection_->SendNotificationAsync(Contract<TExitNotificationType>(), {})->WaitForCompletion(kExitTimeout);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  connection_->Close();
}

void TLanguageClient::CancelRequest(const TRequestId& id) {
  connection_->SendNotificationAsync(Contract<TCancelRequestNotificationType>(), TValue::From(TCancelParams{id}));
}

}  // namespace halvik::lsp
