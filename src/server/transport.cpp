/*
 * Carries JSON-RPC messages over two file descriptors, each framed by a Content-Length header. A
 * reader thread cuts the input into frames, decodes the bodies and passes messages to the main
 * loop through a channel; a body it cannot accept is answered directly through the writer's queue.
 * A writer thread encodes what is queued and writes it out. The main loop holds a Connection,
 * whose handshake helpers expect initialize first and exit after shutdown. At the end a stop item,
 * queued behind earlier messages, tells the writer to finish.
 */
#include "server/transport.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/json_reader.h"
#include "server/transport_thread.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace server {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
// What one read of a body takes at most: the widened input pipe's size.
constexpr size_t kStageSize = size_t(1) << 20;
// Bounds a header line, so input that never sends a newline cannot grow the buffer without end.
constexpr size_t kMaxHeaderLine = 8 * 1024;
constexpr int kMaxHeaderLines = 64;
// A parsed message may take this many times its text, plus the allowance.
constexpr size_t kMaxParsedGrowth = 4;
// A body of 1,000 bytes may be estimated at up to 4 * 1,000 + 1,048,576 = 1,052,576 bytes. The
// allowance keeps small bodies from being refused for their ratio alone.
constexpr size_t kParsedAllowance = size_t(1) << 20;
// The error answering a request before initialize quotes at most this much of it.
constexpr size_t kMaxQuoted = 1024;

// The first `limit` bytes of a text, cut before a UTF-8 sequence, with "…"
// appended when something was left out.
std::string quoted_prefix(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  // With limit 4 and "abc€" (six bytes), byte 4 is a continuation byte and byte 3 starts the
  // sequence, so the cut moves to 3 and the result is "abc…". The mark comes on top of the limit.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "\xe2\x80\xa6";
  return text;
}

// Merges several lambdas into one callable, so that `std::visit` picks the one whose parameter
// fits the alternative held.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::optional<RequestId> read_id(const Json& id) {
  // Tested first, since `is_number_integer` is true for unsigned values too: 9223372036854775808
  // would turn negative there instead of being refused.
  if (id.is_number_unsigned()) {
    uint64_t v = id.get<uint64_t>();
    if (v > uint64_t(INT64_MAX)) return std::nullopt;
    return RequestId{int64_t(v)};
  }
  if (id.is_number_integer()) return RequestId{id.get<int64_t>()};
  if (id.is_string()) return RequestId{id.get<std::string>()};
  return std::nullopt;
}

std::optional<ResponseError> read_error(const Json& error) {
  if (!error.is_object()) return std::nullopt;
  auto code = error.find("code");
  auto message = error.find("message");
  if (code == error.end() || !code->is_number_integer() || message == error.end() ||
      !message->is_string())
    return std::nullopt;
  int64_t c = code->get<int64_t>();
  // Checked before narrowing: 2147483648 is refused instead of wrapping to a negative code.
  if (c < INT32_MIN || c > INT32_MAX) return std::nullopt;
  ResponseError out{int32_t(c), message->get<std::string>(), std::nullopt};
  if (auto data = error.find("data"); data != error.end()) out.data = *data;
  return out;
}

Response invalid_request(std::optional<RequestId> id) {
  return make_error(std::move(id), kInvalidRequest, "Invalid Request");
}

// Moves the member out of `object`, so call it last, once everything else has been read. A missing
// "params" and an explicit null both come back as null.
Json take_params(Json& object) {
  auto it = object.find("params");
  if (it == object.end()) return nullptr;
  return std::move(*it);
}

std::string frame_header(size_t body_size) { return fmt::format("Content-Length: {}\r\n\r\n", body_size); }

// A write may take only part of the bytes, so the loop goes on with the rest. On failure `errno`
// still holds the cause, which the writer thread logs.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

std::string_view trim(std::string_view s) { return utils::ascii::trim(s, utils::ascii::kBlanks); }

// Bytes an input pipe is asked to hold: a document of megabytes then crosses
// in a few reads instead of one per default-sized pipe buffer, each a wake-up
// of both sides.
constexpr int kInputPipeSize = int(kStageSize);

// Only a FIFO has a size to set; a file or terminal is left alone. Failure costs speed and nothing
// else, so none is reported to the caller.
void widen_input_pipe(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  if (::fcntl(fd, F_SETPIPE_SZ, kInputPipeSize) < 0)  // above the system's limit: the pipe stays as it is
    CORVANE_LOG(Debug, kTransportTarget, "the input pipe keeps its size: {}", std::strerror(errno));
}

}  // namespace

Response make_result(RequestId id, Json result) {
  return Response{std::move(id), std::move(result), std::nullopt};
}

Response make_error(std::optional<RequestId> id, int32_t code, std::string message) {
  return Response{std::move(id), std::nullopt, ResponseError{code, std::move(message), std::nullopt}};
}

// Keeps the id's JSON type: 7 is written as 7 and "7" as "7", which the peer needs to match an
// answer to its request.
Json to_json(const RequestId& id) {
  return std::visit([](const auto& v) { return Json(v); }, id.value);
}

// Moves the parts out of the message, which must not be used for its content afterwards. The const
// overload pays for a copy to keep its argument whole.
Json to_json(Message&& message) {
  Json out = Json::object();
  out["jsonrpc"] = "2.0";
  std::visit(Overload{
                 [&](Request& r) {
                   out["id"] = to_json(r.id);
                   out["method"] = std::move(r.method);
                   // Null is left out rather than written, because JSON-RPC allows only an object
                   // or an array here.
                   if (!r.params.is_null()) out["params"] = std::move(r.params);
                 },
                 [&](Notification& n) {
                   out["method"] = std::move(n.method);
                   if (!n.params.is_null()) out["params"] = std::move(n.params);
                 },
                 [&](Response& r) {
                   // The id is written even when there is none: null tells the peer that its
                   // message's id could not be read.
                   out["id"] = r.id ? to_json(*r.id) : Json(nullptr);
                   if (r.error) {
                     Json error = Json::object();
                     error["code"] = r.error->code;
                     error["message"] = std::move(r.error->message);
                     if (r.error->data) error["data"] = std::move(*r.error->data);
                     out["error"] = std::move(error);
                   } else {
                     // An absent result becomes null, so a response has either "error" or "result"
                     // and never neither.
                     out["result"] = r.result ? std::move(*r.result) : Json(nullptr);
                   }
                 },
             },
             message);
  return out;
}

Json to_json(const Message& message) { return to_json(Message(message)); }

std::string encode_message(Message&& message) {
  // With `replace`, invalid UTF-8 in a string is written as U+FFFD; the default handler would
  // throw. No indentation is used.
  return to_json(std::move(message)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string encode_message(const Message& message) { return encode_message(Message(message)); }

std::string render(const Message& message) { return encode_message(message); }

namespace {

// The reply that refuses a body before it is parsed, or none.
std::optional<Response> refuse_unparsed(std::string_view body) {
  json::JsonShape shape = json::scan_shape(body, kMaxJsonDepth);
  if (shape.depth > kMaxJsonDepth) return make_error(std::nullopt, kParseError, "Parse error");
  // A body of many tiny values would take many times its size once parsed.
  if (json::parsed_size_estimate(body, shape) > kMaxParsedGrowth * body.size() + kParsedAllowance) {
    CORVANE_LOG_FIELDS(Warn, kTransportTarget, "a message too large once parsed is refused",
                       {utils::log::field("bytes", body.size()), utils::log::field("values", shape.values)});
    return invalid_request(std::nullopt);
  }
  return std::nullopt;
}

// Sorts a value by the members it has. With "method" it is a request if an id is present and a
// notification if not; without one it must be a response. A bare Response returned here is the
// error to send back, while a response from the peer comes wrapped in a Message.
Decoded decode_parsed(std::optional<Json> parsed) {
  if (!parsed) return make_error(std::nullopt, kParseError, "Parse error");
  Json& value = *parsed;
  if (!value.is_object()) return invalid_request(std::nullopt);

  std::optional<RequestId> id;
  bool has_id = false, id_valid = false;
  if (auto it = value.find("id"); it != value.end()) {
    has_id = true;
    id = read_id(*it);
    // A null id is accepted for a response only. On a message with a method, `has_id && !id`
    // refuses it below.
    id_valid = id.has_value() || it->is_null();
  }

  if (auto method = value.find("method"); method != value.end()) {
    if (!method->is_string() || (has_id && !id)) return invalid_request(id);
    std::string name = method->get<std::string>();
    if (has_id) return Message{Request{std::move(*id), std::move(name), take_params(value)}};
    return Message{Notification{std::move(name), take_params(value)}};
  }

  auto result = value.find("result");
  auto error = value.find("error");
  // The two comparisons are equal when both members are present or both are absent, so exactly one
  // of "result" and "error" must exist.
  if (!has_id || !id_valid || (result == value.end()) == (error == value.end()))
    return invalid_request(id);
  if (error != value.end()) {
    std::optional<ResponseError> e = read_error(*error);
    if (!e) return invalid_request(id);
    return Message{Response{std::move(id), std::nullopt, std::move(*e)}};
  }
  return Message{Response{std::move(id), std::move(*result), std::nullopt}};
}

}  // namespace

Decoded decode_message(std::string_view body) {
  // The shape check comes first, so a refused body never reaches the parser.
  if (std::optional<Response> refused = refuse_unparsed(body)) return std::move(*refused);
  return decode_parsed(json::read_json(body));
}

Decoded decode_owned_message(std::string body) {
  if (std::optional<Response> refused = refuse_unparsed(body)) return std::move(*refused);
  return decode_parsed(json::read_json_in_place(body));
}

std::string frame(std::string_view body) {
  std::string out = frame_header(body.size());
  out.append(body);
  return out;
}

// Reads one chunk behind the unread bytes. False means end or failure, told apart by
// `read_error_`; `eof_` then stays set and later calls do not read again. Consumed bytes are
// dropped first, which makes offsets into the buffer stale for the caller.
bool FrameReader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {  // drop what was consumed, so the buffer holds at most one frame's worth
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  size_t old = buffer_.size();
  buffer_.resize(old + kReadChunk);
  while (true) {
    ssize_t n = ::read(fd_, buffer_.data() + old, kReadChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) read_error_ = std::strerror(errno);
      buffer_.resize(old);
      eof_ = true;
      return false;
    }
    buffer_.resize(old + size_t(n));
    return true;
  }
}

// Returns the next line without its "\n" or "\r\n". On nullopt, an empty `error` means that no
// bytes of an unfinished line were left; whether that is a regular end is for `next` to judge.
std::optional<std::string> FrameReader::read_line(std::string& error) {
  size_t scanned = pos_;
  while (true) {
    size_t nl = buffer_.find('\n', scanned);
    if (nl != std::string::npos) {
      // Needed besides the check below, since an overlong line can arrive together with its
      // newline.
      if (nl - pos_ > kMaxHeaderLine) break;
      std::string line = buffer_.substr(pos_, nl - pos_);
      pos_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (buffer_.size() - pos_ > kMaxHeaderLine) break;
    // No newline lies before this point, so the next search covers only new bytes.
    scanned = buffer_.size();
    // `fill` may move the buffer's contents; keep offsets relative to pos_.
    size_t rel = scanned - pos_;
    if (!fill()) {
      error = buffer_.size() == pos_ ? "" : "the input ended inside a header";
      return std::nullopt;
    }
    // With `pos_` at 100 and 150 bytes buffered, `rel` is 50; once `fill` has moved `pos_` to 0,
    // the search resumes at 50.
    scanned = pos_ + rel;
  }
  error = "a header line is too long";
  return std::nullopt;
}

// Returns one body, End when the input stops between frames, or Broken. The reader thread stops at
// Broken, because after a bad header nothing tells where the next frame starts.
FrameReader::Result FrameReader::next() {
  std::optional<uint64_t> length;
  bool first = true;
  for (int lines = 0;; ++lines) {
    // `lines` may run from 0 to 64, which leaves room for 64 header lines and the blank one that
    // ends them.
    if (lines > kMaxHeaderLines) return Broken{"a header has too many lines"};
    std::string error;
    std::optional<std::string> line = read_line(error);
    if (!line) {
      // Only an end before the first line, without a read error, is a regular one; later ends cut
      // a header short.
      if (first && error.empty() && read_error_.empty()) return End{};
      if (!read_error_.empty()) return Broken{"reading the input failed: " + read_error_};
      return Broken{error.empty() ? "the input ended inside a header" : error};
    }
    first = false;
    if (line->empty()) break;
    size_t colon = line->find(':');
    if (colon == std::string::npos) return Broken{"a header line has no colon: " + *line};
    std::string_view name = trim(std::string_view(*line).substr(0, colon));
    std::string_view value = trim(std::string_view(*line).substr(colon + 1));
    if (!utils::ascii::eq_ignore_case(name, "Content-Length")) continue;  // Content-Type and others are ignored
    // Nineteen digits at most: even 9999999999999999999 fits in a `uint64_t`, so the sum below
    // cannot overflow.
    if (value.empty() || value.size() > 19) return Broken{"bad Content-Length: " + std::string(value)};
    uint64_t n = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return Broken{"bad Content-Length: " + std::string(value)};
      n = n * 10 + uint64_t(c - '0');
    }
    // A repeated header is accepted if it agrees, as 12 and 12 do; 12 and 13 would leave the end
    // of the body undecided.
    if (length && *length != n) return Broken{"conflicting Content-Length headers"};
    length = n;
  }
  if (!length) return Broken{"a header has no Content-Length"};
  if (*length > kMaxContentLength)
    return Broken{fmt::format("Content-Length {} is above the limit of {}", *length, kMaxContentLength)};

  // Reserved whole at once, so the body never moves while it arrives. The
  // pages of a reservation this large are committed only as bytes are
  // written, so a length that the input never delivers costs address space,
  // not memory. Once the buffered bytes are used up, the rest is read
  // straight into the body.
  const size_t want = size_t(*length);
  std::string body;
  body.reserve(want);
  // Bytes that came in with the header are used first. With 500 buffered and a length of 300, the
  // other 200 stay for the next frame.
  size_t have = std::min(buffer_.size() - pos_, want);
  body.append(buffer_, pos_, have);
  pos_ += have;
  while (body.size() < want) {
    // Reached after a failed or empty read below, or when an earlier `fill` already met the end.
    if (eof_) {
      if (!read_error_.empty()) return Broken{"reading the input failed: " + read_error_};
      return Broken{"the input ended inside a message body"};
    }
    // Read through a buffer kept warm across frames: appending from it costs
    // less than the zeroing that growing the body in place would take.
    if (!stage_) stage_ = std::make_unique_for_overwrite<char[]>(kStageSize);
    // Capped at what the body still lacks. Nothing in the stage is carried over to the next call,
    // so reading further would lose the start of the next frame.
    ssize_t n = ::read(fd_, stage_.get(), std::min(kStageSize, want - body.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) read_error_ = std::strerror(errno);
      eof_ = true;
      continue;
    }
    body.append(stage_.get(), size_t(n));
  }
  return body;
}

// Blocks until the initialize request arrives and returns it. Other requests get an error reply
// and notifications are dropped, both without ending the wait. An exit notification, a response or
// a closed channel ends it with an error.
std::variant<Request, TransportError> Connection::wait_for_initialize() {
  while (true) {
    std::optional<Message> message = receiver.recv();
    if (!message) return TransportError{"disconnected channel"};
    if (auto* request = std::get_if<Request>(&*message)) {
      if (request->method == "initialize") return std::move(*request);
      sender.send(make_error(request->id, kServerNotInitialized,
                             "expected initialize request, got " + quoted_prefix(render(*message), kMaxQuoted)));
      continue;
    }
    if (auto* note = std::get_if<Notification>(&*message); note && note->method != "exit") continue;
    return TransportError{"expected initialize request, got " + render(*message)};
  }
}

// NotShutdown means that nothing was sent and the caller still has to handle the request.
// Otherwise shutdown is answered, and the next message other than a response must be exit.
std::variant<Connection::Shutdown, TransportError> Connection::handle_shutdown(
    const Request& request, std::chrono::milliseconds wait) {
  if (request.method != "shutdown") return Shutdown::NotShutdown;
  sender.send(make_result(request.id, nullptr));  // a failed send shows at the next step
  // One deadline for all turns, so skipped responses use up the same time instead of starting the
  // wait anew.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The deadline may pass while a response is being skipped, hence the floor of zero.
    auto next = receiver.recv_for(std::max(left, std::chrono::milliseconds(0)));
    if (std::holds_alternative<RecvTimeout>(next))
      return TransportError{"timed out waiting for exit notification"};
    if (std::holds_alternative<RecvDisconnected>(next))
      return TransportError{"channel disconnected waiting for exit notification"};
    const Message& message = std::get<Message>(next);
    // A client may answer one of the server's own requests after its shutdown: a response asks nothing.
    if (std::holds_alternative<Response>(message)) continue;
    if (auto* note = std::get_if<Notification>(&message); note && note->method == "exit")
      return Shutdown::Exit;
    return TransportError{"unexpected message during shutdown: " + render(message)};
  }
}

// Shared between the writer thread and IoThreads, so it outlives whichever goes first, as when
// `finish` detaches a busy writer. The mutex guards both flags.
struct IoThreads::WriterDone {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool flushed = false;  // ended at the stop request, with everything before it written
};

IoThreads::~IoThreads() {
  // Skipped after `finish`, which leaves neither thread joinable. The zero wait joins a writer
  // that has already ended and detaches one that has not.
  if (writer_.joinable() || reader_.joinable()) finish(std::chrono::milliseconds(0));
}

// True only if the writer reached the stop item within `wait`, having written all that was queued
// before it. A writer that failed earlier, or is still busy, gives false.
bool IoThreads::finish(std::chrono::milliseconds wait) {
  bool flushed = false;
  if (writer_done_) {
    // Queued like a message, so what was sent earlier goes out first. Messages queued behind it
    // are not written.
    stop_sender_.sender_.send(Outgoing{StopWriter{}});
    stop_sender_.reset();
    std::unique_lock lock(writer_done_->mutex);
    bool done = writer_done_->cv.wait_for(lock, wait, [&] { return writer_done_->done; });
    flushed = done && writer_done_->flushed;
    lock.unlock();
    if (writer_.joinable()) {
      // `done` is set as the writer's lambda ends, so this join is short. A writer blocked in a
      // write would hold up the caller and is detached instead.
      if (done) writer_.join();
      else writer_.detach();
    }
  }
  // The reader may sit in a blocking read that nothing here interrupts, so joining it could hang.
  if (reader_.joinable()) reader_.detach();
  return flushed;
}

std::pair<Connection, IoThreads> open_transport(int in_fd, int out_fd) {
  auto [in_tx, in_rx] = make_channel<Message>();
  auto [out_tx, out_rx] = make_channel<Outgoing>();
  IoThreads threads;
  threads.writer_done_ = std::make_shared<IoThreads::WriterDone>();
  // The outgoing queue has three senders: this one for the stop item, one for the reader's error
  // replies, and the one the Connection gets.
  threads.stop_sender_ = MessageSender(out_tx);
  MessageSender reply_sender(out_tx);

  threads.writer_ = spawn_guarded(
      "transport writer",
      [out_fd, rx = std::make_shared<Receiver<Outgoing>>(std::move(out_rx)),
       done = threads.writer_done_] {
        // Declared before `mark`, whose destructor reads it on the way out.
        bool flushed = false;
        // A destructor sets the flags, so `finish` is woken however the lambda is left, by
        // exception too.
        struct MarkDone {
          const std::shared_ptr<IoThreads::WriterDone>& done;
          bool& flushed;
          ~MarkDone() {
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->flushed = flushed;
            done->cv.notify_all();
          }
        } mark{done, flushed};
        while (std::optional<Outgoing> item = rx->recv()) {
          if (std::holds_alternative<StopWriter>(*item)) {
            flushed = true;
            break;
          }
          std::string body = encode_message(std::move(std::get<Message>(*item)));
          CORVANE_LOG(Debug, kTransportIoTarget, "> {}", body);
          // The header and the body apart: a large answer is not copied behind its header.
          if (!write_all(out_fd, frame_header(body.size())) ||
              !write_all(out_fd, body)) {
            // The frame may be half written, and the peer could not find the next header after it,
            // so the writer gives up with `flushed` still false.
            CORVANE_LOG(Error, kTransportTarget, "writing a message failed: {}", std::strerror(errno));
            break;
          }
        }
        rx->reset();  // later sends fail
      });

  threads.reader_ = spawn_guarded(
      "transport reader", [in_fd, tx = std::move(in_tx), replies = std::move(reply_sender)]() mutable {
        widen_input_pipe(in_fd);
        FrameReader reader(in_fd);
        while (true) {
          FrameReader::Result result = reader.next();
          if (std::holds_alternative<FrameReader::End>(result)) {
            CORVANE_LOG(Debug, kTransportTarget, "input ended");
            break;
          }
          if (auto* broken = std::get_if<FrameReader::Broken>(&result)) {
            CORVANE_LOG_FIELDS(Error, kTransportTarget, "input closed", {utils::log::field("e", broken->reason)});
            break;
          }
          std::string& body = std::get<std::string>(result);
          CORVANE_LOG(Debug, kTransportIoTarget, "< {}", body);
          Decoded decoded = decode_owned_message(std::move(body));
          if (auto* reply = std::get_if<Response>(&decoded)) {
            // `error` is set here, as decoding returns a bare Response only from `make_error`.
            CORVANE_LOG_FIELDS(Warn, kTransportTarget, "unreadable message answered",
                               {utils::log::field("code", reply->error->code)});
            // The frame was read whole, so the input stands at the start of the next one and
            // reading can go on.
            replies.send(std::move(*reply));
            continue;
          }
          if (!tx.send(std::move(std::get<Message>(decoded)))) break;  // nobody listens
        }
        tx.reset();  // the main loop sees the input closed
      });

  return {Connection{MessageSender(std::move(out_tx)), std::move(in_rx)}, std::move(threads)};
}

std::pair<Connection, IoThreads> open_stdio_transport() {
  return open_transport(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace server
