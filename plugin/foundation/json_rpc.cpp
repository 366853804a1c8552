/*
 * Carries JSON-RPC messages over a pair of descriptors, with three threads and a queue in each
 * direction. A request passes a contract check, gets an id and an entry in pending_, and goes as a
 * frame into out_, which the writer empties while the request's task sleeps in await_response. The
 * reader turns message bodies into Incoming values for in_; the dispatcher replies to them, logs
 * them, or files them in the pending entry and wakes the waiters. The closed_ flag ends the waits,
 * and it is set by Close, by a failed write and when reading ends. Close stops and joins the
 * threads before it closes the descriptors they use.
 */
#include "foundation/json_rpc.h"

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

#include "foundation/log.h"
#include "host/process_launcher.h"
#include "host/ascii.h"

namespace halvik {

namespace {

constexpr std::string_view kLog = "JsonRpc";
// Bounds what read_header collects when the blank line never comes, so a stream without frames
// cannot grow the string forever.
constexpr size_t kHeaderLimit = 16384;
// Consecutive read errors other than the closed class before giving up.
constexpr int kReadErrorCap = 8;
// The id is null because a body that did not parse gives no id to answer to.
constexpr std::string_view kParseErrorBody =
    R"({"jsonrpc": "2.0", "error": {"code": -32700, "message": "Parse error"}, "id": null})";

// The other end went away (end of input, EPIPE, EBADF) or Close woke us.
struct PipeClosed {};

bool is_closed_errno(int e) { return e == EPIPE || e == EBADF; }

// The length counts the bytes of the body alone: "{}" becomes "Content-Length: 2", an empty line,
// then "{}".
std::string frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

// Registration and lookup both build their key here, so they must keep using the same folding to
// find each other's entries.
std::string fold(std::string_view text) { return host::FoldedText(text); }

// The value of the Content-Length line, leading blanks dropped; empty when
// there is none.
std::string content_length_value(std::string_view header) {
  // For "Content-Length: 42" the colon is at 14, the rest is " 42", and "42" is returned. The
  // first matching line wins; pos may step past the end after the last line, which just ends the
  // loop.
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find("\r\n", pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !host::SameTextAscii(line.substr(0, colon), "Content-Length")) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return std::string(value);
  }
  return {};
}

// The whole text must be a number from 1 to the int32_t maximum. "42" gives 42, while "", "0",
// "-5", "42 " and an overflowing number give nothing, which listen treats as an invalid length.
std::optional<int32_t> positive_int(std::string_view text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// Gives string and integer ids one form, so an answer with id 7 finds the request that was sent
// with id "7".
std::string id_text(const TJsonValue& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_integer()) return std::to_string(id.get<int64_t>());
  return id.dump();
}

// Shared by the queue entry and the task that waits for it, so either may go first. Status leaves
// 0 through finish, which also wakes the waiter.
struct OutgoingState {
  std::mutex mutex;
  std::condition_variable done;
  int status = 0;  // 0 queued, 1 written, 2 dropped
};

// A message after parsing, handed from the reader to the dispatcher. The kind tells which fields
// count: method and params for the first two, result, error or failure for a response. An empty id
// on a response means it matches no request.
struct Incoming {
  enum class Kind { Request, Notification, Response } kind;
  std::optional<TRequestId> id;
  std::string method;
  TValue params;
  TValue result;
  std::optional<TResponseError> error;
  std::exception_ptr failure;  // a result that could not be read
};

}  // namespace

class TJsonRpcConnection::Impl : public std::enable_shared_from_this<Impl> {
public:
  Impl(int readFd, int writeFd, std::function<void()> afterClose)
      : read_fd_(readFd), write_fd_(writeFd), serializer_(1), after_close_(std::move(afterClose)) {
    // With SIGPIPE active, writing to a pipe whose reader has gone would end the process instead
    // of failing with EPIPE.
    host::ignore_sigpipe();
    // If no wake pipe can be made, both ends stay -1 and the poll calls watch one descriptor
    // instead of two.
    if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    // A full pipe must not hold the writer past Close: it waits in poll.
    if (write_fd_ >= 0) ::fcntl(write_fd_, F_SETFL, ::fcntl(write_fd_, F_GETFL) | O_NONBLOCK);
  }
  // Closes what close() had to leave open because it ran on the thread using it. Descriptors
  // already closed there were set to -1, so none is closed twice.
  ~Impl() {
    for (int fd : {read_fd_, write_fd_, wake_[0], wake_[1]})
      if (fd >= 0) ::close(fd);
  }

  // Does nothing on a second call or after Close. Sharing close_mutex_ with close() keeps threads
  // from being created while they are being joined.
  void start() {
    std::lock_guard lock(close_mutex_);
    if (started_ || !active_) return;
    started_ = true;
    // Each thread keeps the Impl alive until its loop has returned.
    auto self = shared_from_this();
    writer_ = std::thread([self] { self->write_loop(); });
    reader_ = std::thread([self] { self->listen(); });
    dispatch_ = std::thread([self] { self->dispatch_loop(); });
  }

  // The pointer is stored, not owned, so the type must outlive the connection. Registering a
  // method again replaces the earlier contract.
  void register_protocol(const TRequestOrNotificationType* type) {
    if (!type) throw EArgumentNilException("aType");
    if (type->Method().empty()) throw EArgumentException("aType.Method is empty");
    std::lock_guard lock(lock_);
    protocols_[fold(type->Method())] = type;
  }

  const TRequestOrNotificationType* contract(std::string_view method) {
    std::lock_guard lock(lock_);
    auto found = protocols_.find(fold(method));
    return found == protocols_.end() ? nullptr : found->second;
  }

  // Senders on any thread run their own copy of the hook, so replacing it
  // never races with a send in flight.
  void before_send(TJsonRpcConnection& owner) {
    std::shared_ptr<const std::function<void(TJsonRpcConnection&)>> hook;
    {
      std::lock_guard lock(hook_lock_);
      hook = on_before_send_;
    }
    // Runs on the copy with hook_lock_ released, so the hook may itself replace the hook without
    // deadlock.
    if (hook && *hook) (*hook)(owner);
  }

  void set_before_send(std::function<void(TJsonRpcConnection&)> hook) {
    auto shared = hook ? std::make_shared<const std::function<void(TJsonRpcConnection&)>>(std::move(hook)) : nullptr;
    std::lock_guard lock(hook_lock_);
    on_before_send_ = std::move(shared);
  }

  std::shared_ptr<ITask<TValue>> send_request(TJsonRpcConnection& owner, const TRequestOrNotificationType* type,
                                              TValue params, TCancellationToken token) {
    std::string method(type ? type->Method() : std::string_view());
    // A null type gives an empty method name, which register_protocol never admits, so it ends in
    // the same exception as an unknown method.
    const TRequestOrNotificationType* found = contract(method);
    if (!found) throw EArgumentException("No contract for the method: \"" + method + "\"");
    before_send(owner);
    // fetch_add returns the value before the increment, so the first id is "1", and concurrent
    // senders get different ids.
    TRequestId id = std::to_string(next_id_.fetch_add(1, std::memory_order_acq_rel) + 1);

    TJsonWriter w;
    w.WriteStartObject();
    w.WritePropertyName("jsonrpc");
    w.WriteValue(std::string_view("2.0"));
    w.WritePropertyName("id");
    w.WriteValue(std::string_view(id));
    w.WritePropertyName("method");
    w.WriteValue(std::string_view(method));
    write_params(w, params);
    w.WriteEndObject();
    {
      // The entry must exist before the frame is queued: a fast answer would otherwise find no
      // waiting request and be rejected in deserialize.
      std::lock_guard lock(lock_);
      pending_[id] = Pending{found};
    }
    enqueue(w.TakeText());

    // The caller's token is watched inside the wait rather than given to the
    // task: a token cancelled before the worker starts still tells the
    // server, which has the request already.
    auto self = shared_from_this();
    // The task holds the Impl through self, so it can finish its wait even if the
    // TJsonRpcConnection is destroyed first.
    auto task = TTask<TValue>::Create([self, id, token] { return self->await_response(id, token); });
    task->Start();
    return task;
  }

  // Unlike a request, this needs no registered contract and leaves no pending entry. A dropped
  // frame is logged and not thrown, so the task ends with an empty value either way.
  std::shared_ptr<ITask<TValue>> send_notification(const TRequestOrNotificationType* type, TValue params) {
    TJsonWriter w;
    w.WriteStartObject();
    w.WritePropertyName("jsonrpc");
    w.WriteValue(std::string_view("2.0"));
    w.WritePropertyName("method");
    w.WriteValue(type ? type->Method() : std::string_view());
    write_params(w, params);
    w.WriteEndObject();
    auto state = enqueue(w.TakeText());
    auto task = TTask<TValue>::Create([state] {
      std::unique_lock lock(state->mutex);
      // The predicate covers a frame that was written or dropped before this task began to wait;
      // that notification would already be past.
      state->done.wait(lock, [&] { return state->status != 0; });
      if (state->status == 2) Error(kLog, "Send notification failed", std::make_exception_ptr(EJsonRpcException("Pipe closed.")));
      return TValue();
    });
    task->Start();
    return task;
  }

  void close() {
    // Held to the end, so a second caller on another thread returns only after the first has
    // finished. The after-close callback also runs under it and must not call Close or Start on
    // this connection.
    std::lock_guard close_lock(close_mutex_);
    if (!active_) return;
    active_ = false;
    Debug(kLog, "Closing connection...");
    // Comes before the threads are woken, so the reader's loop condition already sees the end and
    // waiting requests stop at once.
    mark_closed();
    {
      std::lock_guard lock(out_mutex_);
      writer_stop_ = true;
    }
    out_cv_.notify_all();
    {
      std::lock_guard lock(in_mutex_);
      dispatch_stop_ = true;
    }
    in_cv_.notify_all();
    // Wakes the reader and a writer that waits for room in the pipe.
    if (wake_[1] >= 0) {
      // Nobody reads this byte, so the wake pipe stays readable and one write reaches both the
      // reader and the writer, even if they poll later.
      char byte = 1;
      [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
    }
    // Descriptors close only once no thread can use them; the write end
    // first, so that the server sees the end of its input.
    join(writer_);
    // Still joinable here means that close() runs on the writer thread itself; the descriptor then
    // stays open for the destructor.
    if (write_fd_ >= 0 && !writer_.joinable()) {
      ::close(write_fd_);
      write_fd_ = -1;
    }
    join(reader_);
    if (read_fd_ >= 0 && !reader_.joinable()) {
      ::close(read_fd_);
      read_fd_ = -1;
    }
    join(dispatch_);
    // Needed when Start was never called: no writer loop has emptied the queue, and notification
    // tasks would wait on their frames forever.
    fail_queued();
    if (after_close_) {
      auto after_close = std::move(after_close_);
      after_close();
    }
  }

  // For the destructor: threads that Close had to leave (it ran on one).
  void join_all() {
    join(writer_);
    join(reader_);
    join(dispatch_);
  }

  // Can be true before Close was called, since the end of input or a write failure also sets
  // closed_. The descriptors are then still open until Close.
  bool is_closed() {
    std::lock_guard lock(lock_);
    return closed_;
  }

  std::mutex hook_lock_;
  std::shared_ptr<const std::function<void(TJsonRpcConnection&)>> on_before_send_;
  // Called by await_response on the request's task thread, not on the thread that cancels the
  // token.
  std::function<void(const TRequestId&)> on_cancel_request_;

private:
  // Created by send_request, filled by store_response and erased by await_response. The contract
  // is what lets the reader pick the result type for an answer.
  struct Pending {
    const TRequestOrNotificationType* contract = nullptr;
    std::optional<Incoming> response;
  };
  struct Outgoing {
    std::string bytes;
    std::shared_ptr<OutgoingState> state;
  };

  // A thread cannot join itself, so it is skipped when Close runs on it and stays joinable.
  static void join(std::thread& t) {
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }

  void write_params(TJsonWriter& w, const TValue& params) {
    // An empty value leaves "params" out of the message altogether.
    if (params.IsEmpty()) return;
    w.WritePropertyName("params");
    serializer_.WriteValue(w, params);
  }

  // The result is usable even after the writer has stopped: the frame is not queued and its state
  // is already 2, so nobody waits in vain.
  std::shared_ptr<OutgoingState> enqueue(std::string body) {
    if (IsLogEnabled(TLogLevel::Trace)) Trace(kLog, body);
    auto state = std::make_shared<OutgoingState>();
    {
      std::lock_guard lock(out_mutex_);
      if (!writer_stop_) {
        out_.push_back(Outgoing{frame(body), state});
        state = out_.back().state;
        out_cv_.notify_one();
        return state;
      }
    }
    finish(*state, 2);
    return state;
  }

  static void finish(OutgoingState& state, int status) {
    std::lock_guard lock(state.mutex);
    state.status = status;
    state.done.notify_all();
  }

  // Also sets writer_stop_, so that after a write failure later frames are refused rather than
  // queued for a writer that has gone. The queue is swapped out first so that finish runs without
  // out_mutex_.
  void fail_queued() {
    std::deque<Outgoing> dropped;
    {
      std::lock_guard lock(out_mutex_);
      writer_stop_ = true;
      dropped.swap(out_);
    }
    for (Outgoing& o : dropped) finish(*o.state, 2);
  }

  void write_loop() {
    for (;;) {
      Outgoing next;
      {
        std::unique_lock lock(out_mutex_);
        out_cv_.wait(lock, [&] { return writer_stop_ || !out_.empty(); });
        // Tested before the queue is looked at, so Close drops the frames that are still queued
        // instead of writing them.
        if (writer_stop_) break;
        next = std::move(out_.front());
        out_.pop_front();
      }
      // A frame is written completely before the next is taken, so frames never mix. After a
      // failure the loop ends, because the stream may have stopped in the middle of a frame.
      if (WriteEnd end = write_all(next.bytes); end != WriteEnd::Written) {
        finish(*next.state, 2);
        // In the Closing case close() has already marked the connection.
        if (end == WriteEnd::Failed) mark_closed();
        break;
      }
      finish(*next.state, 1);
    }
    fail_queued();
  }

  enum class WriteEnd { Written, Failed, Closing };

  // Waits for room in the pipe as long as it takes, unless Close comes first.
  WriteEnd write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(write_fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd fds[2] = {{write_fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
        // An interrupted poll leaves revents at the 0 set above, so the loop simply tries the
        // write again.
        if (::poll(fds, wake_[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) {
          Error(kLog, std::string("Write error: ") + std::strerror(errno));
          return WriteEnd::Failed;
        }
        if (fds[1].revents) return WriteEnd::Closing;
        continue;
      }
      if (n <= 0) {
        Error(kLog, std::string("Write error: ") + (n < 0 ? std::strerror(errno) : "nothing written"));
        return WriteEnd::Failed;
      }
      // A pipe may take only part of a frame: if 4 of 10 bytes went out, the remaining 6 are
      // written in the next round.
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return WriteEnd::Written;
  }

  // Every waiter, present and future, ends with "Pipe closed.".
  void mark_closed() {
    {
      // Setting the flag under lock_ keeps it from falling between a waiter's check and its wait,
      // where the wake-up would be lost.
      std::lock_guard lock(lock_);
      closed_ = true;
    }
    response_cv_.notify_all();
  }

  // Blocks until input or Close; throws PipeClosed at the end of input.
  void fill() {
    for (;;) {
      pollfd fds[2] = {{read_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int ready = ::poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw host::OsError(errno);
      }
      // The wake pipe is tested before the input, so Close wins even when data is waiting.
      if (fds[1].revents) throw PipeClosed{};
      if (fds[0].revents & POLLNVAL) throw PipeClosed{};
      ssize_t n = ::read(read_fd_, buffer_, sizeof buffer_);
      if (n > 0) {
        begin_ = 0;
        end_ = static_cast<size_t>(n);
        return;
      }
      if (n == 0) throw PipeClosed{};
      if (errno == EINTR || errno == EAGAIN) continue;
      if (is_closed_errno(errno)) throw PipeClosed{};
      throw host::OsError(errno);
    }
  }

  char next_byte() {
    if (begin_ == end_) fill();
    return buffer_[begin_++];
  }

  // Collects bytes up to and including the empty line. The limit is tested after the terminator,
  // so a header that ends exactly there is still accepted.
  std::string read_header() {
    std::string header;
    for (;;) {
      header += next_byte();
      if (header.size() >= 4 && header.compare(header.size() - 4, 4, "\r\n\r\n") == 0) return header;
      if (header.size() > kHeaderLimit) throw Exception("Bad message format - header size limit");
    }
  }

  std::string read_content(size_t length) {
    std::string body;
    body.reserve(length);
    while (body.size() < length) {
      if (begin_ == end_) fill();
      // Takes no more than this body needs; what follows in the buffer belongs to the next frame.
      // With a length of 5000 and 4000 bytes buffered, it takes 4000, refills, then takes up to
      // the 1000 left.
      size_t take = std::min(end_ - begin_, length - body.size());
      body.append(buffer_ + begin_, take);
      begin_ += take;
    }
    return body;
  }

  // Drops what was read ahead and what waits in the pipe now.
  void discard_available() {
    // After an invalid length there is no telling where the next frame begins, so everything at
    // hand goes.
    begin_ = end_ = 0;
    int waiting = 0;
    if (::ioctl(read_fd_, FIONREAD, &waiting) != 0) return;
    char sink[4096];
    // Reads no more than the count FIONREAD reported, so it does not block waiting for new input.
    while (waiting > 0) {
      ssize_t n = ::read(read_fd_, sink, std::min<size_t>(sizeof sink, static_cast<size_t>(waiting)));
      if (n <= 0) return;
      waiting -= static_cast<int>(n);
    }
  }

  void listen() {
    int errors = 0;
    while (active()) {
      try {
        std::string header = read_header();
        std::string value = content_length_value(header);
        if (auto length = positive_int(value)) {
          process_incoming(read_content(static_cast<size_t>(*length)));
        } else {
          discard_available();
          Error(kLog, "Received invalid Content-Length \"" + value + "\". Discarded buffers.");
        }
        // Reached only when a round ends without an exception, so the count covers failures with
        // no good round between them.
        errors = 0;
      } catch (const PipeClosed&) {
        break;
      } catch (const std::exception& e) {
        Error(kLog, std::string("Listen error: ") + e.what(), std::current_exception());
        // Only a host::OsError counts towards the cap. Other failures are logged and reading goes
        // on, however many come.
        if (dynamic_cast<const host::OsError*>(&e) && ++errors >= kReadErrorCap) break;
      }
    }
    // However the loop ended, no more answers can come, so the waiting requests must be released.
    mark_closed();
  }

  bool active() {
    std::lock_guard lock(lock_);
    return !closed_;
  }

  void process_incoming(const std::string& body) {
    TJsonValue json;
    try {
      json = TJsonValue::parse(body);
    } catch (const nlohmann::json::parse_error&) {
      enqueue_raw(kParseErrorBody);
      Error(kLog, "Parse error.", std::current_exception());
      return;
    }
    if (IsLogEnabled(TLogLevel::Debug)) Debug(kLog, json.dump());
    // Valid JSON that is not an object, an array for instance, gets the same answer as unreadable
    // text.
    if (!json.is_object()) {
      enqueue_raw(kParseErrorBody);
      return;
    }
    Incoming message;
    try {
      message = deserialize(json);
    } catch (...) {
      Error(kLog, "Deserialize message error.", std::current_exception());
      // Ends in the handler of listen, which logs it and continues. The body has been read
      // completely by then, so the next read starts at the next frame.
      throw;
    }
    {
      std::lock_guard lock(in_mutex_);
      in_.push_back(std::move(message));
    }
    in_cv_.notify_one();
  }

  // Used for replies whose outcome nobody waits for; once the writer has stopped they vanish
  // silently.
  void enqueue_raw(std::string_view body) {
    std::lock_guard lock(out_mutex_);
    if (writer_stop_) return;
    out_.push_back(Outgoing{frame(body), std::make_shared<OutgoingState>()});
    out_cv_.notify_one();
  }

  Incoming deserialize(const TJsonValue& json) {
    Incoming m;
    auto id = json.find("id");
    auto method = json.find("method");
    // The keys decide the kind: {"id":7,"method":"x"} is a request, {"id":7,"result":1} a
    // response, and an object without "id" a notification, even if it has no method either.
    if (id == json.end() || method != json.end()) {
      m.kind = id == json.end() ? Incoming::Kind::Notification : Incoming::Kind::Request;
      if (id != json.end()) m.id = id_text(*id);
      m.method = method == json.end() ? std::string() : method->get<std::string>();
      auto params = json.find("params");
      // Params of a method without contract are not read, since no type is known for them.
      if (params != json.end())
        if (auto* c = contract(m.method)) m.params = serializer_.Deserialize(*params, c->ParamsType());
      return m;
    }
    m.kind = Incoming::Kind::Response;
    const TRequestOrNotificationType* c = nullptr;
    // Other ids, such as null, leave m.id empty and c null. The code below therefore tests m.id
    // before it uses c.
    if (id->is_string() || id->is_number_integer()) {
      std::string text = id_text(*id);
      {
        std::lock_guard lock(lock_);
        auto found = pending_.find(text);
        if (found != pending_.end()) c = found->second.contract;
      }
      // Also hit by a late answer whose waiter has gone, as the entry was erased with it.
      if (!c || !c->IsRequest()) throw EJsonRpcException("No request waits for the response id \"" + text + "\"");
      m.id = text;
    }
    // An error answer carries no result to read.
    auto error = json.find("error");
    if (error != json.end() && !error->is_null()) {
      TResponseError e;
      try {
        if (!error->is_object()) json_detail::ThrowDeserialize();
        e.Code = static_cast<int32_t>(json_detail::ReadInteger(error->value("code", TJsonValue())));
        serializer_.Read(error->value("message", TJsonValue()), e.Message);
        auto data = error->find("data");
        if (m.id && data != error->end()) e.Data = serializer_.Deserialize(*data, c->ResponseErrorDataType());
        m.error = std::move(e);
      } catch (...) {
        // With an id the failure travels to the waiting task, which rethrows it; without one no
        // task could receive it, so it goes to the reader's log.
        if (!m.id) throw;
        m.failure = std::current_exception();
      }
      return m;
    }
    // A contract without a response type leaves the result empty, whatever the answer holds. A
    // missing "result" is read as JSON null.
    if (m.id && c->ResponseType()) {
      auto result = json.find("result");
      try {
        m.result = serializer_.Deserialize(result == json.end() ? TJsonValue() : *result, c->ResponseType());
      } catch (...) {
        m.failure = std::current_exception();
      }
    }
    return m;
  }

  // A thread of its own keeps the reader free while messages are handled. Messages still queued
  // when dispatch_stop_ is set are dropped.
  void dispatch_loop() {
    for (;;) {
      Incoming message;
      {
        std::unique_lock lock(in_mutex_);
        in_cv_.wait(lock, [&] { return dispatch_stop_ || !in_.empty(); });
        if (dispatch_stop_) return;
        message = std::move(in_.front());
        in_.pop_front();
      }
      handle_message(std::move(message));
    }
  }

  void handle_message(Incoming message) {
    // Indexed by the kind, so the order must match the enumerators of Incoming::Kind.
    static constexpr std::string_view kClassNames[] = {"TRequestMessage", "TNotificationMessage", "TResponseMessage"};
    if (IsLogEnabled(TLogLevel::Trace))
      Trace(kLog, "Handle Message " + std::string(kClassNames[static_cast<int>(message.kind)]));
    switch (message.kind) {
      case Incoming::Kind::Request: {
        // No request handlers are registered: every method is unknown.
        TResponseError error{-32601, "The method \"" + message.method + "\" does not exist / is not available.", {}};
        TJsonWriter w;
        w.WriteStartObject();
        w.WritePropertyName("jsonrpc");
        w.WriteValue(std::string_view("2.0"));
        w.WritePropertyName("id");
        // Set for every request by deserialize, so the dereference holds.
        w.WriteValue(std::string_view(*message.id));
        w.WritePropertyName("error");
        serializer_.Write(w, error);
        w.WriteEndObject();
        enqueue(w.TakeText());
        break;
      }
      case Incoming::Kind::Notification:
        Error(kLog, "Notification method \"" + message.method + "\" not found.");
        break;
      case Incoming::Kind::Response: store_response(std::move(message)); break;
    }
  }

  void store_response(Incoming response) {
    if (!response.id) {
      // An answer to a message the server could not read: it belongs to no
      // request, so it replaces none.
      if (response.error)
        Error(kLog, "reponse error: code: " + std::to_string(response.error->Code) + " message " +
                        response.error->Message);
      return;
    }
    {
      std::lock_guard lock(lock_);
      auto found = pending_.find(*response.id);
      if (found == pending_.end()) return;  // its waiter has gone
      found->second.response = std::move(response);
    }
    // All waiting tasks share one condition variable, so all must wake and look for their own id;
    // waking just one could pick the wrong task.
    response_cv_.notify_all();
  }

  // Loops until the answer is filed, the connection closes or the entry is missing. Cancelling
  // does not end the wait by itself: it runs the cancel handler once, then the wait goes on for
  // the answer or the close.
  TValue await_response(const TRequestId& id, const TCancellationToken& token) {
    TManualResetEvent* cancelled = token.Source ? &token.Source->GetWaitHandle() : nullptr;
    uint64_t listener = 0;
    if (cancelled)
      listener = cancelled->AddListener([this] {
        // Taking lock_ makes the notification wait until the task is really asleep, so a cancel
        // between its check and its wait is not missed.
        std::lock_guard lock(lock_);
        response_cv_.notify_all();
      });
    // Declared before the lock below and so destroyed after it, on throwing paths too: the
    // listener is removed without lock_ held, which the listener itself takes.
    struct Unlisten {
      TManualResetEvent* event;
      uint64_t id;
      ~Unlisten() {
        if (event) event->RemoveListener(id);
      }
    } unlisten{cancelled, listener};

    std::optional<Incoming> response;
    {
      std::unique_lock lock(lock_);
      bool cancel_sent = false;
      for (;;) {
        auto found = pending_.find(id);
        // Checked before closed_, so an answer that has already arrived is still delivered when
        // the connection closes right after it.
        if (found != pending_.end() && found->second.response) {
          response = std::move(found->second.response);
          pending_.erase(found);
          break;
        }
        if (closed_ || found == pending_.end()) {
          pending_.erase(id);
          throw EJsonRpcException("Pipe closed.");
        }
        if (!cancel_sent && token.IsCancellationRequested()) {
          cancel_sent = true;
          // The handler may send a message, and contract() takes lock_, which is not recursive.
          lock.unlock();
          Debug(kLog, "Canceling Request Id " + id);
          if (on_cancel_request_) on_cancel_request_(id);
          lock.lock();
          // Checks again before waiting, because an answer or a close may have come while the lock
          // was released and its notification is gone.
          continue;
        }
        response_cv_.wait(lock);
      }
    }
    if (IsLogEnabled(TLogLevel::Trace)) Trace(kLog, "Received response for the request " + id);
    if (response->failure) std::rethrow_exception(response->failure);
    if (response->error) {
      const TResponseError& e = *response->error;
      Debug(kLog, "Response error: " + std::to_string(e.Code) + " " + e.Message);
      if (e.Code == -32800) throw EOperationCanceled("Operation Canceled");
      throw EJsonRpcResponseError(e.Code, e.Message, e.Data);
    }
    return std::move(response->result);
  }

  // Set to -1 once closed by close().
  int read_fd_;
  int write_fd_;
  int wake_[2] = {-1, -1};
  TJsonSerializer serializer_;
  std::function<void()> after_close_;
  std::atomic<uint32_t> next_id_{0};

  std::mutex close_mutex_;
  // close_mutex_ guards this and active_. active_ says that Close has not run yet, while closed_
  // says that no more answers are to be expected.
  bool started_ = false;
  bool active_ = true;
  std::thread reader_, dispatch_, writer_;

  // Guards the contracts, the pending requests and the closed flag.
  std::mutex lock_;
  std::condition_variable response_cv_;
  // Keyed by the folded method name; the values are not owned.
  std::unordered_map<std::string, const TRequestOrNotificationType*> protocols_;
  std::unordered_map<TRequestId, Pending> pending_;
  bool closed_ = false;

  std::mutex out_mutex_;
  std::condition_variable out_cv_;
  std::deque<Outgoing> out_;
  // Guarded by out_mutex_ together with out_, and never reset, so a stopped connection cannot be
  // used again.
  bool writer_stop_ = false;

  std::mutex in_mutex_;
  std::condition_variable in_cv_;
  std::deque<Incoming> in_;
  bool dispatch_stop_ = false;

  // The reader thread's read-ahead.
  char buffer_[4096];
  // The unread bytes are those from begin_ up to, not including, end_; equal values mean that the
  // buffer is empty.
  size_t begin_ = 0, end_ = 0;
};

TJsonRpcConnection::TJsonRpcConnection(int readFd, int writeFd, std::function<void()> afterClose)
    : impl_(std::make_shared<Impl>(readFd, writeFd, std::move(afterClose))) {}

TJsonRpcConnection::~TJsonRpcConnection() {
  impl_->close();
  impl_->join_all();
}

void TJsonRpcConnection::Start() { impl_->start(); }

void TJsonRpcConnection::RegisterProtocols(const TMessageProtocols& protocols) {
  protocols.RegisterProtocols([this](const TRequestOrNotificationType* type) { impl_->register_protocol(type); });
}

std::shared_ptr<ITask<TValue>> TJsonRpcConnection::SendRequestAsync(const TRequestOrNotificationType* aType,
                                                                     TValue params, TCancellationToken token) {
  return impl_->send_request(*this, aType, std::move(params), std::move(token));
}

std::shared_ptr<ITask<TValue>> TJsonRpcConnection::SendNotificationAsync(const TRequestOrNotificationType* aType,
                                                                          TValue params) {
  // send_notification does not run the hook itself, whereas send_request does.
  DoBeforeSend();
  return impl_->send_notification(aType, std::move(params));
}

void TJsonRpcConnection::Close() { impl_->close(); }
bool TJsonRpcConnection::IsClosed() const { return impl_->is_closed(); }
void TJsonRpcConnection::DoBeforeSend() { impl_->before_send(*this); }
void TJsonRpcConnection::SetOnBeforeSend(std::function<void(TJsonRpcConnection&)> hook) {
  impl_->set_before_send(std::move(hook));
}
void TJsonRpcConnection::SetOnCancelRequest(std::function<void(const TRequestId&)> handler) {
  // Assigned without a lock while request tasks read it, so it has to be in place before requests
  // are sent.
  impl_->on_cancel_request_ = std::move(handler);
}

}  // namespace halvik
