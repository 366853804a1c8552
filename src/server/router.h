// Method dispatch: two maps from method name to handler (requests and
// notifications), the typed wrappers that decode params, call a body and
// encode its outcome (at once, or later off the main loop for a body that
// returns `AnswerLater`), and every error reply of dispatch:
//   -32601 "Method not found: <method>"      no request handler
//   -32602 "Invalid params. <decoder text>"  params that do not decode
//   -32603 <failure text>                    a failed body, a result that cannot be encoded
//   -32800 "Request canceled"                a cancelled body
//
//   Router<Server> router;
//   router.on_request("textDocument/hover", routing::request_handler<HoverParams, std::optional<Hover>>(handle_hover));
//   std::optional<Response> r = routing::dispatch_request(router, server, std::move(request));
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "server/json_record.h"
#include "server/transport.h"
#include "utils/log.h"

namespace server {

inline constexpr int32_t kMethodNotFound = -32601;
inline constexpr int32_t kInvalidParams = -32602;
inline constexpr int32_t kInternalError = -32603;
inline constexpr int32_t kRequestCancelled = -32800;

inline constexpr std::string_view kRoutingTarget = "tessit_server::routing";

// The failure a body reports when the query engine cancelled its work.
struct CanceledError {
  static constexpr std::string_view kText = "The operation was canceled";
};

// A request body's failure: its display text and, optionally, the failure
// that caused it. Only the outer text reaches the client.
class Failure {
 public:
  explicit Failure(std::string text) : text_(std::move(text)) {}
  Failure(std::string text, Failure cause)
      : text_(std::move(text)), cause_(std::make_shared<const Failure>(std::move(cause))) {}
  Failure(CanceledError) : text_(CanceledError::kText), canceled_(true) {}

  const std::string& text() const { return text_; }
  const Failure* cause() const { return cause_.get(); }
  bool is_canceled() const { return canceled_; }

 private:
  std::string text_;
  std::shared_ptr<const Failure> cause_;
  bool canceled_ = false;
};

// What a request body returns: its result record or a failure.
template <class T>
using RequestResult = std::variant<T, Failure>;

// A body's answer that comes later: `work` runs on the state's `off_loop`
// worker (never on the state itself) with a flag that turns true when the
// server stops, and what it returns answers the request then.
template <class T>
struct AnswerLater {
  std::function<RequestResult<T>(const std::atomic<bool>& stop)> work;
};

// What a body that may answer later returns.
template <class T>
using DeferrableResult = std::variant<T, Failure, AnswerLater<T>>;

// The params of a method that takes none: absent or null only.
struct NoParams {};

namespace json {
template <>
struct Codec<NoParams> {
  static std::string_view expecting() { return "unit"; }
  static bool read(const Json& v, NoParams&, std::string& err) {
    if (!v.is_null()) return err = invalid_type(v, expecting()), false;
    return true;
  }
};
}  // namespace json

template <class State>
class Router {
 public:
  // nullopt: the body answers later itself (`AnswerLater`).
  using RequestHandler = std::function<std::optional<Response>(State&, Request)>;
  using NotificationHandler = std::function<void(State&, Notification)>;

  // A second registration of a method replaces the first.
  void on_request(std::string method, RequestHandler handler) {
    requests_.insert_or_assign(std::move(method), std::move(handler));
  }
  void on_notification(std::string method, NotificationHandler handler) {
    notifications_.insert_or_assign(std::move(method), std::move(handler));
  }

  // Exact, case-sensitive lookup.
  const RequestHandler* find_request(std::string_view method) const {
    auto it = requests_.find(method);
    return it == requests_.end() ? nullptr : &it->second;
  }
  const NotificationHandler* find_notification(std::string_view method) const {
    auto it = notifications_.find(method);
    return it == notifications_.end() ? nullptr : &it->second;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, RequestHandler, Hash, std::equal_to<>> requests_;
  std::unordered_map<std::string, NotificationHandler, Hash, std::equal_to<>> notifications_;
};

namespace routing {

// The error object of a failed body: -32800 for a cancellation (itself or as
// the direct cause), else -32603 with the failure's own text.
ResponseError error_from_failure(const Failure& failure);

// Answers -32603 for a body that unwound with anything but a failure value;
// the unwind is reported through the panic hook first (a `utils::Panic` has
// already reported itself).
ResponseError error_from_current_exception(std::string_view method);
void report_current_exception(std::string_view method);

// The result encoded, or the error object.
template <class T>
std::variant<Json, ResponseError> reply_from_result(RequestResult<T>&& outcome) {
  if (auto* failure = std::get_if<Failure>(&outcome)) return error_from_failure(*failure);
  auto encoded = json::encode(std::get<T>(outcome));
  if (!encoded) return ResponseError{kInternalError, encoded.error().message, std::nullopt};
  return std::move(encoded).value();
}

namespace detail {
template <class State, class Params, class Body>
auto call_body(Body& body, State& state, Params&& params) {
  if constexpr (std::is_invocable_v<Body&, State&, Params&&>) {
    return body(state, std::move(params));
  } else if constexpr (std::is_invocable_v<Body&, Params&&>) {
    return body(std::move(params));
  } else {
    static_assert(std::is_invocable_v<Body&>, "a request body takes (state, params), (params) or ()");
    return body();
  }
}

inline Response response_from_reply(RequestId id, std::variant<Json, ResponseError>&& reply) {
  if (auto* error = std::get_if<ResponseError>(&reply)) {
    Response r;
    r.id = std::move(id);
    r.error = std::move(*error);
    return r;
  }
  return make_result(std::move(id), std::get<Json>(std::move(reply)));
}

// The response to `id` from what `run` returns, or -32603 when it unwinds.
template <class Result, class Run>
Response respond(RequestId id, std::string_view method, Run&& run) {
  std::variant<Json, ResponseError> reply;
  try {
    reply = reply_from_result<Result>(run());
  } catch (...) {
    reply = error_from_current_exception(method);
  }
  return response_from_reply(std::move(id), std::move(reply));
}
}  // namespace detail

// The request handler of one method: decode Params, run the body, encode
// Result. The body takes (state, params), (params) or nothing and returns
// RequestResult<Result>, or DeferrableResult<Result> when it may answer
// later; its later work is queued on `state.off_loop` and the handler
// returns nullopt.
template <class Params, class Result, class State, class Body>
typename Router<State>::RequestHandler request_handler(Body body) {
  return [body = std::move(body)](State& state, Request request) mutable -> std::optional<Response> {
    auto params = json::decode<Params>(request.params);
    if (!params)
      return make_error(std::move(request.id), kInvalidParams, "Invalid params. " + params.error().message);
    using Outcome = decltype(detail::call_body(body, state, std::move(params).value()));
    if constexpr (std::is_same_v<Outcome, DeferrableResult<Result>>) {
      std::optional<Outcome> outcome;
      try {
        outcome.emplace(detail::call_body(body, state, std::move(params).value()));
      } catch (...) {
        return detail::response_from_reply(std::move(request.id), error_from_current_exception(request.method));
      }
      if (auto* later = std::get_if<AnswerLater<Result>>(&*outcome)) {
        state.off_loop.queue([id = std::move(request.id), method = std::move(request.method),
                              work = std::move(later->work)](const std::atomic<bool>& stop) mutable {
          return detail::respond<Result>(std::move(id), method, [&] { return work(stop); });
        });
        return std::nullopt;
      }
      return detail::respond<Result>(std::move(request.id), request.method, [&]() -> RequestResult<Result> {
        if (auto* failure = std::get_if<Failure>(&*outcome)) return std::move(*failure);
        return std::get<Result>(std::move(*outcome));
      });
    } else {
      return detail::respond<Result>(std::move(request.id), request.method, [&]() -> RequestResult<Result> {
        return detail::call_body(body, state, std::move(params).value());
      });
    }
  };
}

// The notification handler of one method: decode Params and run the body,
// which takes (state, params). Params that do not decode are logged under
// `kRoutingTarget` and the notification is dropped.
template <class Params, class State, class Body>
typename Router<State>::NotificationHandler notification_handler(std::string method, Body body) {
  return [method = std::move(method), body = std::move(body)](State& state, Notification n) mutable {
    auto params = json::decode<Params>(n.params);
    if (!params) {
      CORVANE_LOG(Error, kRoutingTarget, "Invalid params for method {}. {}", method, params.error().message);
      return;
    }
    try {
      body(state, std::move(params).value());
    } catch (...) {
      report_current_exception(method);
    }
  };
}

// Registers notification_handler<Params> under the method it logs, which is
// written once.
template <class Params, class State, class Body>
void on_notification_of(Router<State>& router, const std::string& method, Body body) {
  router.on_notification(method, notification_handler<Params, State>(method, std::move(body)));
}

// Finds the request's handler and answers with its response, or with
// -32601 when the method has none; nullopt when the handler answers later.
template <class State>
std::optional<Response> dispatch_request(const Router<State>& router, State& state, Request request) {
  if (const auto* handler = router.find_request(request.method)) return (*handler)(state, std::move(request));
  return make_error(std::move(request.id), kMethodNotFound, "Method not found: " + request.method);
}

// Runs the notification's handler; one without a handler is dropped silently.
template <class State>
void dispatch_notification(const Router<State>& router, State& state, Notification notification) {
  if (const auto* handler = router.find_notification(notification.method))
    (*handler)(state, std::move(notification));
}

}  // namespace routing
}  // namespace server
