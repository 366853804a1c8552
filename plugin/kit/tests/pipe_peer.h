#pragma once
// A scripted server on the far side of two pipes: a thread reads every frame
// the plug-in writes, keeps it, and answers requests through the handler.
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lsp/client.h"

namespace testing_peer {

using json = nlohmann::json;

class PipePeer {
public:
  // The answer to a request, as the whole response message; nothing leaves
  // the request unanswered.
  using Handler = std::function<std::optional<json>(const json& request)>;

  explicit PipePeer(Handler handler = {}) : handler_(std::move(handler)) {
    if (::pipe2(to_conn_, O_CLOEXEC) != 0 || ::pipe2(from_conn_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    reader_ = std::thread([this] { read_loop(); });
  }
  // Destroy the client first: its connection holds the other ends.
  ~PipePeer() {
    if (!client_made_) {
      ::close(to_conn_[0]);
      ::close(from_conn_[1]);
    }
    hang_up();
    if (reader_.joinable()) reader_.join();
    if (from_conn_[0] >= 0) ::close(from_conn_[0]);
  }

  // The client over the pipes; made once, not started.
  std::unique_ptr<halvik::lsp::TLanguageClient> make_client() {
    return std::make_unique<halvik::lsp::TLanguageClient>(make_connection());
  }
  // The connection over the pipes; made once, not started.
  std::unique_ptr<halvik::TJsonRpcConnection> make_connection() {
    client_made_ = true;
    return std::make_unique<halvik::TJsonRpcConnection>(to_conn_[0], from_conn_[1]);
  }

  void send(const json& message) {
    std::string body = message.dump();
    std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::lock_guard lock(write_mutex_);
    if (to_conn_[1] >= 0 && ::write(to_conn_[1], frame.data(), frame.size()) < 0) return;
  }
  // The plug-in's input ends.
  void hang_up() {
    std::lock_guard lock(write_mutex_);
    if (to_conn_[1] >= 0) ::close(to_conn_[1]);
    to_conn_[1] = -1;
  }

  // Waits until at least count frames arrived; false on time-out.
  bool wait_for(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return frames_.size() >= count || closed_; }) && frames_.size() >= count;
  }
  // Waits until a frame of the method arrived.
  bool wait_for_method(const std::string& method, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return index_of(method) >= 0 || closed_; }) && index_of(method) >= 0;
  }
  std::vector<json> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const json& f : frames()) names.push_back(f.value("method", std::string("<response>")));
    return names;
  }

private:
  int index_of(const std::string& method) const {
    for (size_t i = 0; i < frames_.size(); ++i)
      if (frames_[i].value("method", std::string()) == method) return static_cast<int>(i);
    return -1;
  }

  void read_loop() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      size_t end = pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        size_t length = std::stoul(pending.substr(pending.find(':') + 1, end));
        if (pending.size() >= end + 4 + length) {
          json message = json::parse(pending.substr(end + 4, length), nullptr, false);
          pending.erase(0, end + 4 + length);
          {
            std::lock_guard lock(mutex_);
            frames_.push_back(message);
          }
          cv_.notify_all();
          if (handler_ && message.contains("id") && message.contains("method"))
            if (auto answer = handler_(message)) send(*answer);
          continue;
        }
      }
      ssize_t n = ::read(from_conn_[0], buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
    }
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }

  Handler handler_;
  int to_conn_[2] = {-1, -1};
  int from_conn_[2] = {-1, -1};
  std::mutex write_mutex_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<json> frames_;
  bool closed_ = false;
  bool client_made_ = false;
  std::thread reader_;
};

// The usual answers: null results, and an empty capability set to "initialize".
inline std::optional<json> answer_null(const json& request) {
  json result = request.at("method") == "initialize" ? json{{"capabilities", json::object()}} : json(nullptr);
  return json{{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"result", result}};
}

// As answer_null, but the handshake fails with "no toolchain".
inline std::optional<json> refuse_initialize(const json& request) {
  if (request.at("method") == "initialize")
    return json{{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"error", {{"code", -32603}, {"message", "no toolchain"}}}};
  return answer_null(request);
}

}  // namespace testing_peer
