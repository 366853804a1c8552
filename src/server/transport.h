// The LSP transport: JSON-RPC 2.0 messages framed with a "Content-Length"
// header on a pair of file descriptors (standard input and output in the
// program), read and written by two threads and handed to the main loop
// through channels.
//
//   auto [conn, threads] = server::open_stdio_transport();
//   while (std::optional<Message> m = conn.receiver.recv()) { ... conn.sender.send(reply); }
//   threads.finish(std::chrono::seconds(1));   // writes out what is queued
//
// The reader thread answers a body that is not JSON with a -32700 error and a
// JSON value that is not a message with -32600, and goes on; a broken header,
// a body larger than `kMaxContentLength` or the end of the input closes the
// receiving end. The sending end fails once the output is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "server/channel.h"

namespace server {

using Json = nlohmann::ordered_json;

// Log target of the per-message input/output trace; the server's filter
// always turns it off. The transport's errors log under `kTransportTarget`.
inline constexpr std::string_view kTransportIoTarget = "tessit_server::transport::stdio";
inline constexpr std::string_view kTransportTarget = "tessit_server::transport";

inline constexpr int32_t kParseError = -32700;
inline constexpr int32_t kInvalidRequest = -32600;
inline constexpr int32_t kServerNotInitialized = -32002;

// Refused before anything is allocated for the body.
inline constexpr uint64_t kMaxContentLength = uint64_t(256) << 20;
// Deeper bodies are answered as parse errors without being parsed.
inline constexpr int kMaxJsonDepth = 512;

// A JSON-RPC request id: an integer or a text.
struct RequestId {
  std::variant<int64_t, std::string> value;
  friend bool operator==(const RequestId&, const RequestId&) = default;
};

struct ResponseError {
  int32_t code = 0;
  std::string message;
  std::optional<Json> data;
};

struct Request {
  RequestId id;
  std::string method;
  Json params;  // null when the message has none
};

struct Notification {
  std::string method;
  Json params;  // null when the message has none
};

// Carries a result (which may be JSON null) or an error, never both.
struct Response {
  std::optional<RequestId> id;  // absent: JSON null (an answer to unreadable input)
  std::optional<Json> result;
  std::optional<ResponseError> error;
};

using Message = std::variant<Request, Response, Notification>;

Response make_result(RequestId id, Json result);
Response make_error(std::optional<RequestId> id, int32_t code, std::string message);

Json to_json(const RequestId& id);
Json to_json(const Message& message);
Json to_json(Message&& message);  // moves the params, result and error data
// The compact JSON body of a message (invalid UTF-8 replaced by U+FFFD).
std::string encode_message(const Message& message);
std::string encode_message(Message&& message);
// The diagnostic rendering used in handshake errors: the message's compact JSON.
std::string render(const Message& message);

// Reading one body: the message, or the error reply that the reader sends.
using Decoded = std::variant<Message, Response>;
Decoded decode_message(std::string_view body);
// The same for a body the caller gives up: a long text in it (a document's)
// becomes the message's string without being copied.
Decoded decode_owned_message(std::string body);

// Header and body of one frame.
std::string frame(std::string_view body);

// Reads frames from a file descriptor. Not thread-safe; used by one thread.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}

  struct End {};  // the input ended between two frames
  struct Broken {
    std::string reason;
  };
  using Result = std::variant<std::string, End, Broken>;

  Result next();

 private:
  // Ensures at least one more byte is buffered; false at the end of input.
  bool fill();
  std::optional<std::string> read_line(std::string& error);

  int fd_;
  std::string buffer_;
  size_t pos_ = 0;
  bool eof_ = false;
  std::string read_error_;
  std::unique_ptr<char[]> stage_;  // what body reads go through
};

// What the writer thread takes from its channel: a message or the request to stop.
struct StopWriter {};
using Outgoing = std::variant<Message, StopWriter>;

// The sending end; copies may be used from any thread.
class MessageSender {
 public:
  MessageSender() = default;
  explicit MessageSender(Sender<Outgoing> sender) : sender_(std::move(sender)) {}
  // False when the output side is gone (the message is dropped).
  bool send(Message message) const { return sender_.send(Outgoing{std::move(message)}); }
  void reset() { sender_.reset(); }

 private:
  friend class IoThreads;
  Sender<Outgoing> sender_;
};

// Text of the error a failed send stands for.
inline constexpr std::string_view kOutputClosed = "the connection's output is closed";

struct TransportError {
  std::string message;
};

struct Connection {
  MessageSender sender;
  Receiver<Message> receiver;

  // Waits without limit for the "initialize" request (step one of the LSP
  // handshake): another request is answered with -32002, another
  // notification is dropped; "exit", a response or the end of input is an error.
  std::variant<Request, TransportError> wait_for_initialize();

  enum class Shutdown { NotShutdown, Exit };
  // For a "shutdown" request: answers it with a null result and waits at most
  // `wait` for the "exit" notification; responses to the server's own
  // requests are skipped meanwhile, any other message is an error. Any other
  // request: NotShutdown, nothing sent.
  std::variant<Shutdown, TransportError> handle_shutdown(
      const Request& request, std::chrono::milliseconds wait = std::chrono::seconds(30));
};

// The reader and writer threads of one transport.
class IoThreads {
 public:
  IoThreads() = default;
  IoThreads(IoThreads&&) noexcept = default;
  IoThreads& operator=(IoThreads&&) noexcept = default;
  ~IoThreads();

  // Asks the writer to stop after what is queued now, waits at most `wait`
  // for it, and releases both threads (the reader may be blocked on input
  // and is never joined). True when everything queued was written.
  bool finish(std::chrono::milliseconds wait);

 private:
  friend std::pair<Connection, IoThreads> open_transport(int in_fd, int out_fd);
  struct WriterDone;
  std::thread reader_;
  std::thread writer_;
  MessageSender stop_sender_;
  std::shared_ptr<WriterDone> writer_done_;
};

// Starts the two threads on the descriptors (which stay open; the caller owns them).
std::pair<Connection, IoThreads> open_transport(int in_fd, int out_fd);
std::pair<Connection, IoThreads> open_stdio_transport();

}  // namespace server
