#pragma once
// JSON-RPC 2.0 over two byte streams framed with "Content-Length". A reader
// thread parses frames, a dispatch thread answers server requests and files
// responses, and one writer thread writes every outgoing frame in the order
// the calls enqueued them. Each request is a task that waits for its answer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/json_serialization.h"
#include "foundation/threading.h"

namespace halvik {

using TRequestId = std::string;

class EArgumentException : public Exception {
  using Exception::Exception;
};
class EJsonRpcException : public Exception {
  using Exception::Exception;
};
class EJsonRpcResponseError : public EJsonRpcException {
public:
  EJsonRpcResponseError(int32_t code, const std::string& message, TValue data)
      : EJsonRpcException(message), ErrorCode(code), Data(std::move(data)) {}
  int32_t ErrorCode;
  TValue Data;
};

struct TResponseError {
  int32_t Code = 0;
  std::string Message;
  TValue Data;
  HALVIK_JSON_RECORD(TResponseError, JsonField("Code", &Self::Code), JsonField("Message", &Self::Message),
                     JsonField("Data", &Self::Data))
};

// A method's contract: its name and the types of its params and result.
// Contracts are singletons; Contract<C>() gives the instance.
class TRequestOrNotificationType {
public:
  virtual ~TRequestOrNotificationType() = default;
  virtual std::string_view Method() const = 0;
  virtual const TTypeInfo* ParamsType() const { return nullptr; }
  virtual bool IsRequest() const = 0;
  bool IsNotification() const { return !IsRequest(); }
  virtual const TTypeInfo* ResponseType() const { return nullptr; }
  virtual const TTypeInfo* ResponseErrorDataType() const { return nullptr; }
};

namespace rpc_detail {
template <class T>
const TTypeInfo* TypeOrNil() {
  if constexpr (std::is_void_v<T>) return nullptr;
  else return TypeInfo<T>();
}
}  // namespace rpc_detail

// void stands for "none".
template <class TParams, class TResult, class TErrorData = void>
class TRequestType : public TRequestOrNotificationType {
public:
  using Params = TParams;
  using Result = TResult;
  const TTypeInfo* ParamsType() const override { return rpc_detail::TypeOrNil<TParams>(); }
  bool IsRequest() const override { return true; }
  const TTypeInfo* ResponseType() const override { return rpc_detail::TypeOrNil<TResult>(); }
  const TTypeInfo* ResponseErrorDataType() const override { return rpc_detail::TypeOrNil<TErrorData>(); }
};

template <class TParams>
class TNotificationType : public TRequestOrNotificationType {
public:
  using Params = TParams;
  const TTypeInfo* ParamsType() const override { return rpc_detail::TypeOrNil<TParams>(); }
  bool IsRequest() const override { return false; }
};

template <class C>
const TRequestOrNotificationType* Contract() {
  static const C instance;
  return &instance;
}

using TRegisterProtocolProc = std::function<void(const TRequestOrNotificationType*)>;

class TMessageProtocols {
public:
  virtual ~TMessageProtocols() = default;
  virtual void RegisterProtocols(const TRegisterProtocolProc& registerProc) const = 0;
};

class TJsonRpcConnection {
public:
  // Takes both descriptors; nothing runs before Start. afterClose runs once
  // on the thread that closes, after both descriptors were closed (a
  // server's process is ended there).
  TJsonRpcConnection(int readFd, int writeFd, std::function<void()> afterClose = nullptr);
  // Close, then waits for the threads.
  ~TJsonRpcConnection();
  TJsonRpcConnection(const TJsonRpcConnection&) = delete;
  TJsonRpcConnection& operator=(const TJsonRpcConnection&) = delete;

  void Start();
  void RegisterProtocols(const TMessageProtocols& protocols);

  // The frame is queued before this returns; the task waits for the answer.
  // A method without contract raises EArgumentException, sending nothing.
  // Cancelling the token sends "$/cancelRequest" once; the answer then
  // decides the task's end (-32800: cancelled).
  std::shared_ptr<ITask<TValue>> SendRequestAsync(const TRequestOrNotificationType* aType, TValue params,
                                                   TCancellationToken token);
  template <class TParams, class TResult>
  std::shared_ptr<ITask<TResult>> SendRequestAsync(const TRequestOrNotificationType* aType, TParams params,
                                                   TCancellationToken token);
  // Queued at once; the task ends when the frame was written or dropped.
  std::shared_ptr<ITask<TValue>> SendNotificationAsync(const TRequestOrNotificationType* aType, TValue params);

  // Ends every waiting request with "Pipe closed."; safe to call twice.
  // Never waits for the other end: a frame it does not read is dropped.
  void Close();
  bool IsClosed() const;

  // Set before Start. The hook runs on the sending thread before each send.
  void SetOnBeforeSend(std::function<void(TJsonRpcConnection&)> hook);
  void SetOnCancelRequest(std::function<void(const TRequestId&)> handler);

  class Impl;

private:
  void DoBeforeSend();
  std::shared_ptr<Impl> impl_;
};

template <class TParams, class TResult>
std::shared_ptr<ITask<TResult>> TJsonRpcConnection::SendRequestAsync(const TRequestOrNotificationType* aType,
                                                                     TParams params, TCancellationToken token) {
  DoBeforeSend();
  std::shared_ptr<ITask<TValue>> inner;
  std::exception_ptr failure;
  // A token cancelled before the call writes nothing: the task ends cancelled.
  if (!token.IsCancellationRequested()) {
    try {
      inner = SendRequestAsync(aType, TValue::From(std::move(params)), token);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  auto task = TTask<TResult>::Create(
      [inner, failure]() -> TResult {
        if (!inner && !failure) throw EOperationCanceled();
        if (failure) std::rethrow_exception(failure);
        TValue value;
        try {
          value = inner->GetResult();
        } catch (const EAggregateException& e) {
          if (e.Count() == 1) std::rethrow_exception(e.InnerExceptions(0));
          throw;
        }
        return value.AsType<TResult>();
      });
  task->Start();
  return task;
}

// Makes connections to a started server.
class TJsonRpcConnectionFactory {
public:
  virtual ~TJsonRpcConnectionFactory() = default;
  virtual std::unique_ptr<TJsonRpcConnection> CreateConnection(const std::vector<std::string>& commandLine) = 0;
};

}  // namespace halvik
