/*
 * Tests the path between raw bytes and JSON-RPC messages. The decode and encode tests work on
 * plain strings, and the FrameReader tests read frames from a pipe. The TransportPipes tests run
 * the real reader and writer threads between two pipes, with the test acting as the client: it
 * writes frames to one pipe and reads the answers from the other. The fixture has to close the
 * input and drain the receiver before it ends the threads.
 */
#include "server/transport.h"

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace server {
namespace {

using namespace std::chrono_literals;

// Owns both ends of a pipe and closes them at the end. The value -1 marks an end that is already
// closed, so a test may close one early. A copy would close the same descriptors again, so keep
// one object per pipe.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  // A write may take only part of the bytes, so the loop goes on with the rest. It blocks while
  // the pipe is full, so a large input needs someone reading at the same time.
  void put(std::string_view bytes) const {
    while (!bytes.empty()) {
      ssize_t n = ::write(write, bytes.data(), bytes.size());
      ASSERT_GT(n, 0);
      bytes.remove_prefix(size_t(n));
    }
  }
};

// Reads framed bodies written by the transport, independently of FrameReader.
std::string read_frame(int fd) {
  // The header is read one byte at a time, so that nothing of the next frame is taken from the
  // pipe and lost.
  std::string header;
  char c;
  // The size is tested first because size() - 4 would wrap around for a shorter header.
  while (header.size() < 4 || header.compare(header.size() - 4, 4, "\r\n\r\n") != 0) {
    if (::read(fd, &c, 1) != 1) return "<eof>";
    header.push_back(c);
  }
  EXPECT_EQ(header.rfind("Content-Length: ", 0), 0u) << header;
  // The name, the colon and the space take 16 characters; the number ends at the carriage return.
  size_t length = std::stoul(header.substr(16));
  std::string body(length, '\0');
  size_t got = 0;
  while (got < length) {
    // A pipe may hand over less than was asked for, so reading goes on until the announced length
    // is reached.
    ssize_t n = ::read(fd, body.data() + got, length - got);
    if (n <= 0) return "<eof>";
    got += size_t(n);
  }
  return body;
}

// Puts the outcome in one word. A Response held directly in the Decoded is an answer the server
// should send back, shown with its error code; a Message is something the client sent.
std::string kind_of(const Decoded& d) {
  if (auto* r = std::get_if<Response>(&d)) return "reply " + std::to_string(r->error->code);
  const Message& m = std::get<Message>(d);
  if (std::holds_alternative<Request>(m)) return "request";
  if (std::holds_alternative<Notification>(m)) return "notification";
  return "response";
}

TEST(TransportDecode, ClassifiesBodies) {
  // Closed properly on purpose, so that only the nesting depth can be the reason for the refusal.
  std::string deep(600, '[');
  deep += std::string(600, ']');
  // The object itself is one level.
  std::string shallow = R"({"method":"n","params":)" + std::string(kMaxJsonDepth - 1, '[') +
                        std::string(kMaxJsonDepth - 1, ']') + "}";
  // One array more than the accepted text above. With the object itself that makes kMaxJsonDepth +
  // 1 levels, the smallest depth that is refused.
  std::string too_deep = R"({"method":"n","params":)" + std::string(kMaxJsonDepth, '[') +
                         std::string(kMaxJsonDepth, ']') + "}";
  // Text that cannot be read as JSON, including invalid UTF-8, an empty body or too much nesting,
  // gives -32700. Valid JSON that is no proper message gives -32600, for example a batch array, a
  // fractional id, or a result next to an error.
  struct Case {
    // Two rows test limits. Brackets inside a string do not count as nesting, even after an
    // escaped quote, and the error code 4294967296 is refused because it is 2 to the 32nd and does
    // not fit in 32 bits.
    std::string body;
    std::string kind;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", "request"},
      {R"({"id":"abc","method":"x"})", "request"},
      {R"({"method":"initialized","params":{}})", "notification"},
      {R"({"id":3,"result":null})", "response"},
      {R"({"id":null,"error":{"code":-32700,"message":"Parse error"}})", "response"},
      {R"({"id":4,"error":{"code":1,"message":"m","data":[1]}})", "response"},
      {R"({"id":1,"method":"x")", "reply -32700"},
      {"{\"method\":\"\xff\"}", "reply -32700"},
      {"", "reply -32700"},
      {deep, "reply -32700"},
      {shallow, "notification"},
      {too_deep, "reply -32700"},
      {R"({"method":"n","params":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"[["})", "notification"},
      {R"([{"id":1,"method":"x"}])", "reply -32600"},
      {R"(42)", "reply -32600"},
      {R"({"id":1})", "reply -32600"},
      {R"({"id":1.5,"method":"x"})", "reply -32600"},
      {R"({"id":{},"method":"x"})", "reply -32600"},
      {R"({"id":1,"method":7})", "reply -32600"},
      {R"({"id":1,"result":1,"error":{"code":1,"message":"m"}})", "reply -32600"},
      {R"({"id":1,"error":{"code":"x","message":"m"}})", "reply -32600"},
      {R"({"id":1,"error":{"code":4294967296,"message":"m"}})", "reply -32600"},
      {R"({"result":1})", "reply -32600"},
  };
  for (const Case& c : cases) EXPECT_EQ(kind_of(decode_message(c.body)), c.kind) << c.body;
}

// The limit is on the number of values and not on the length. The 400001 numbers take about 800 KB
// and are refused, while a single text of 4 MiB passes unchanged.
TEST(TransportDecode, RefusesABodyOfManyTinyValuesAndReadsALargeText) {
  std::string numbers = R"({"method":"m","params":[)";
  for (int i = 0; i < 400000; ++i) numbers += "1,";
  numbers += "1]}";
  EXPECT_EQ(kind_of(decode_message(numbers)), "reply -32600");

  std::string text(4 << 20, 'a');
  Decoded d = decode_message(R"({"method":"textDocument/didChange","params":{"text":")" + text + R"("}})");
  const Notification& n = std::get<Notification>(std::get<Message>(d));
  EXPECT_EQ(n.params["text"].get_ref<const std::string&>(), text);
}

// Details that must survive decoding: the string id "7" does not become a number, and of two
// members with the same name the last one wins.
TEST(TransportDecode, KeepsIdsParamsAndTheIdOfAnInvalidRequest) {
  Decoded d = decode_message(R"({"id":"7","method":"m","params":{"a":1,"a":2,"b":3}})");
  const Request& r = std::get<Request>(std::get<Message>(d));
  EXPECT_EQ(r.id, RequestId{std::string("7")});
  EXPECT_EQ(r.params.dump(), R"({"a":2,"b":3})");

  // Missing params read as null, so handlers need not tell the two cases apart.
  Decoded note = decode_message(R"({"method":"m"})");
  EXPECT_TRUE(std::get<Notification>(std::get<Message>(note)).params.is_null());

  // The method is unusable but the id is not, so the answer carries id 9 and the client can match
  // it to its request.
  Decoded bad = decode_message(R"({"id":9,"method":[]})");
  EXPECT_EQ(encode_message(std::get<Response>(bad)),
            R"({"jsonrpc":"2.0","id":9,"error":{"code":-32600,"message":"Invalid Request"}})");
}

// Null params are left out, while a null result is written and an answer without an id gets a null
// one. A byte that is not UTF-8 becomes the replacement character, so the output is still valid
// JSON.
TEST(TransportEncode, WritesMessagesInWireOrder) {
  struct Case {
    Message message;
    std::string json;
  } cases[] = {
      {make_result(RequestId{int64_t(1)}, nullptr), R"({"jsonrpc":"2.0","id":1,"result":null})"},
      {make_error(std::nullopt, kParseError, "Parse error"),
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {Request{RequestId{std::string("x")}, "client/registerCapability", Json::object()},
       R"({"jsonrpc":"2.0","id":"x","method":"client/registerCapability","params":{}})"},
      {Notification{"exit", nullptr}, R"({"jsonrpc":"2.0","method":"exit"})"},
      {Notification{"bad", Json("a\xff")}, "{\"jsonrpc\":\"2.0\",\"method\":\"bad\",\"params\":\"a\xef\xbf\xbd\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_message(c.message), c.json);
  // The length counts bytes: this body has 9 characters, but the accented letter takes two bytes,
  // which makes 10.
  EXPECT_EQ(frame("{\"a\":\"\xc3\xa9\"}"), "Content-Length: 10\r\n\r\n{\"a\":\"\xc3\xa9\"}");
}

// Writes the whole input before anyone reads, which works only because these inputs fit in the
// pipe's buffer. Closing the write end lets the reader see the end of input instead of waiting.
FrameReader::Result read_one(std::string_view bytes) {
  Pipe p;
  p.put(bytes);
  p.close_write();
  FrameReader reader(p.read);
  return reader.next();
}

// Header names match in any letter case, the space after the colon is optional, other headers are
// skipped and bare newlines are accepted. A length of zero gives an empty body, which is not the
// same as the end of input.
TEST(FrameReader, ReadsHeaderVariants) {
  struct Case {
    std::string bytes;
    std::string body;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n{}", "{}"},
      {"content-length:2\r\n\r\n{}", "{}"},
      {"Content-Length: 2\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{}", "{}"},
      {"Content-Type: application/vscode-jsonrpc\r\nContent-Length: 3\r\n\r\n[1]", "[1]"},
      {"Content-Length: 2\n\n{}", "{}"},
      {"Content-Length: 0\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    FrameReader::Result r = read_one(c.bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.bytes;
    EXPECT_EQ(std::get<std::string>(r), c.body);
  }
}

// Each broken header must give Broken with a reason that names the problem. A length of 268435457
// is one more than 256 MiB and is refused from the header alone.
TEST(FrameReader, RefusesBrokenHeaders) {
  struct Case {
    std::string bytes;
    std::string reason_part;
  } cases[] = {
      {"Content-Length 2\r\n\r\n{}", "no colon"},
      {"Content-Length: x2\r\n\r\n{}", "bad Content-Length"},
      {"Content-Length: -2\r\n\r\n{}", "bad Content-Length"},
      {"Content-Length: 99999999999999999999\r\n\r\n{}", "bad Content-Length"},
      {"Content-Type: a\r\n\r\n{}", "no Content-Length"},
      {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "conflicting"},
      {"Content-Length: 268435457\r\n\r\n{}", "above the limit"},
      {"Content-Length: 5\r\n\r\n{}", "inside a message body"},
      {"Content-Length: 5\r\n", "inside a header"},
      {std::string(9000, 'a') + ":\r\n\r\n", "too long"},
      {[] {
         // The hundred lines take only 1000 bytes, so it is their number that gets refused, unlike
         // the single long line in the row before.
         std::string many;
         for (int i = 0; i < 100; ++i) many += "X-Pad: 1\r\n";
         return many + "Content-Length: 2\r\n\r\n{}";
       }(),
       "too many lines"},
  };
  for (const Case& c : cases) {
    FrameReader::Result r = read_one(c.bytes);
    ASSERT_TRUE(std::holds_alternative<FrameReader::Broken>(r)) << c.bytes.substr(0, 60);
    EXPECT_NE(std::get<FrameReader::Broken>(r).reason.find(c.reason_part), std::string::npos)
        << std::get<FrameReader::Broken>(r).reason;
  }
  // Input that ends before the first byte of a frame is an ordinary End, while an end inside a
  // header or a body is Broken.
  EXPECT_TRUE(std::holds_alternative<FrameReader::End>(read_one("")));
}

// Frame borders and write borders have nothing to do with each other: the first frame comes in
// three pieces, and the other three arrive joined.
TEST(FrameReader, ReadsBodiesSplitAcrossWritesAndJoinedInOneWrite) {
  Pipe p;
  std::string big(200000, 'x');
  std::string big_body = "\"" + big + "\"";
  // A separate thread is needed because the large body can fill the pipe before anyone reads. The
  // pauses give the reader a chance to see the pieces one by one.
  std::thread writer([&] {
    p.put("Content-Len");
    std::this_thread::sleep_for(10ms);
    p.put("gth: 14\r\n\r\n{\"id\":");
    std::this_thread::sleep_for(10ms);
    p.put("1,\"a\":2}");
    // The reader must keep the bytes it has read past the end of one frame, or the next ones would
    // be lost.
    p.put("Content-Length: 2\r\n\r\n{}Content-Length: 2\r\n\r\n[]" + frame(big_body));
    p.close_write();
  });
  FrameReader reader(p.read);
  std::vector<std::string> bodies;
  while (true) {
    FrameReader::Result r = reader.next();
    if (!std::holds_alternative<std::string>(r)) {
      EXPECT_TRUE(std::holds_alternative<FrameReader::End>(r))
          << std::get<FrameReader::Broken>(r).reason << " after " << bodies.size();
      break;
    }
    bodies.push_back(std::get<std::string>(r));
  }
  // Joined before the assertions, since leaving the test with a thread that can still be joined
  // would end the program.
  writer.join();
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(bodies[0], R"({"id":1,"a":2})");
  EXPECT_EQ(bodies[1], "{}");
  EXPECT_EQ(bodies[2], "[]");
  EXPECT_EQ(bodies[3], big_body);
}

// Runs a transport on two pipes: the client's bytes go through in, the server's through out. Tests
// use conn like the server does and the free pipe ends like a client does.
class TransportPipes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, writing to a pipe whose reader is gone would kill the test process instead of
    // returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    auto opened = open_transport(in.read, out.write);
    conn = std::move(opened.first);
    threads = std::move(opened.second);
  }
  void TearDown() override {
    // Gives the reader thread its end of input, without which the loop below would wait forever.
    in.close_write();
    // The input is closed once the reader is done with the descriptor, which
    // the next test may reuse.
    while (conn.receiver.recv()) {
    }
    threads.finish(1s);
  }
  // The pipes are declared first and so destroyed last, after the connection and the threads that
  // use their descriptors.
  Pipe in, out;
  Connection conn;
  IoThreads threads;
};

// Bodies that cannot be used are answered by the transport itself and never reach the receiver, so
// the first message received is the third one sent. Their length was valid, so the reader still
// knows where the next frame starts.
TEST_F(TransportPipes, AnswersUnreadableInputAndGoesOn) {
  in.put(frame("{not json"));
  in.put(frame("[1,2]"));
  in.put(frame(R"({"id":5,"method":"m","params":[1]})"));
  EXPECT_EQ(read_frame(out.read), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(read_frame(out.read), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})");
  std::optional<Message> m = conn.receiver.recv();
  ASSERT_TRUE(m && std::holds_alternative<Request>(*m));
  EXPECT_EQ(std::get<Request>(*m).method, "m");
}

TEST_F(TransportPipes, ReadsALongTextSplitAcrossWritesAtAwkwardPlaces) {
  std::string text;
  // Each line mixes characters of one, two and four bytes with ones that JSON must escape, and the
  // whole text is over 300 KB, so it cannot arrive in one piece.
  for (int i = 0; i < 20000; ++i) text += "l\xc3\xa9ne \"" + std::to_string(i) + "\"\t\xf0\x9f\x98\x80\n";
  std::string body = Json{{"method", "textDocument/didOpen"}, {"params", {{"textDocument", {{"text", text}}}}}}.dump();
  body.replace(body.find("\xf0\x9f\x98\x80"), 4, "\\ud83d\\ude00");
  const std::string framed = frame(body);
  std::thread writer([&] {
    // Cuts inside the header, an escape, a UTF-8 sequence and a \u escape.
    size_t cuts[] = {7, framed.find("\\\"") + 1, framed.find("\xc3") + 1, framed.find("\\ud83d") + 3, framed.size()};
    size_t at = 0;
    for (size_t cut : cuts) {
      in.put(std::string_view(framed).substr(at, cut - at));
      at = cut;
      std::this_thread::sleep_for(5ms);
    }
  });
  std::optional<Message> m = conn.receiver.recv();
  writer.join();
  ASSERT_TRUE(m && std::holds_alternative<Notification>(*m));
  EXPECT_EQ(std::get<Notification>(*m).params["textDocument"]["text"].get_ref<const std::string&>(), text);
}

// Without a valid length there is no telling where the next frame starts, so reading stops. The
// message before the bad header is still delivered, and the one after it is not.
TEST_F(TransportPipes, BrokenHeaderClosesTheInput) {
  in.put(frame(R"({"method":"a"})"));
  in.put("Content-Length: nope\r\n\r\n");
  in.put(frame(R"({"method":"b"})"));
  std::optional<Message> m = conn.receiver.recv();
  ASSERT_TRUE(m);
  EXPECT_EQ(std::get<Notification>(*m).method, "a");
  EXPECT_EQ(conn.receiver.recv(), std::nullopt);
}

// This text has 9 characters but 15 bytes. A length counted in characters would be 6 too short,
// and read_frame would cut off the end of the body.
TEST_F(TransportPipes, ContentLengthCountsUtf8Bytes) {
  ASSERT_TRUE(conn.sender.send(make_result(RequestId{int64_t(2)}, Json("Grüße, 世界"))));
  EXPECT_EQ(read_frame(out.read), "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":\"Grüße, 世界\"}");
}

// A request that comes too early is answered with -32002 and a copy of itself, because its sender
// waits for a reply. A notification expects none and is dropped, and the wait goes on until
// initialize arrives.
TEST_F(TransportPipes, WaitForInitializeAnswersOtherRequestsAndDropsNotifications) {
  in.put(frame(R"({"id":1,"method":"textDocument/hover"})"));
  in.put(frame(R"({"method":"textDocument/didOpen"})"));
  in.put(frame(R"({"id":2,"method":"initialize","params":{"a":1}})"));
  auto got = conn.wait_for_initialize();
  ASSERT_TRUE(std::holds_alternative<Request>(got));
  EXPECT_EQ(std::get<Request>(got).id, RequestId{int64_t(2)});
  EXPECT_EQ(std::get<Request>(got).params.dump(), R"({"a":1})");
  EXPECT_EQ(read_frame(out.read),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"expected initialize request, got {\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"textDocument/hover\"}"}})");
}

TEST_F(TransportPipes, WaitForInitializeQuotesAtMostAKilobyteOfTheRequest) {
  std::string text(100000, 'x');
  text.replace(1000, 2, "\xc3\xa9");  // a two-byte character at the cut stays whole or goes
  in.put(frame(R"({"id":1,"method":"textDocument/didOpen","params":{"text":")" + text + R"("}})"));
  in.put(frame(R"({"id":2,"method":"initialize"})"));
  ASSERT_TRUE(std::holds_alternative<Request>(conn.wait_for_initialize()));
  Json reply = Json::parse(read_frame(out.read));
  std::string message = reply["error"]["message"];
  const std::string prefix = "expected initialize request, got ";
  ASSERT_EQ(message.rfind(prefix, 0), 0u);
  std::string quoted = message.substr(prefix.size());
  // The quote is limited to 1024 bytes; the other 3 are the ellipsis character in UTF-8, which
  // marks the cut.
  EXPECT_LE(quoted.size(), 1024u + 3);
  EXPECT_EQ(quoted.substr(quoted.size() - 3), "\xe2\x80\xa6");
  EXPECT_EQ(quoted.rfind(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/didOpen")", 0), 0u);
}

// Unlike other early messages, an exit, a response or a closed input ends the wait with an error.
// The connection itself goes on, so the test can wait again after each failure.
TEST_F(TransportPipes, WaitForInitializeFailures) {
  in.put(frame(R"({"method":"exit"})"));
  auto got = conn.wait_for_initialize();
  ASSERT_TRUE(std::holds_alternative<TransportError>(got));
  EXPECT_EQ(std::get<TransportError>(got).message,
            R"(expected initialize request, got {"jsonrpc":"2.0","method":"exit"})");
  in.put(frame(R"({"id":4,"result":1})"));
  got = conn.wait_for_initialize();
  EXPECT_EQ(std::get<TransportError>(got).message,
            R"(expected initialize request, got {"jsonrpc":"2.0","id":4,"result":1})");
  in.close_write();
  got = conn.wait_for_initialize();
  EXPECT_EQ(std::get<TransportError>(got).message, "disconnected channel");
}

// A shutdown request is answered with a null result, and then only exit completes it. One
// connection serves all the cases, so each one must use up exactly the messages queued for it.
TEST_F(TransportPipes, ShutdownHandshake) {
  Request shutdown{RequestId{int64_t(9)}, "shutdown", nullptr};
  Request other{RequestId{int64_t(3)}, "textDocument/hover", nullptr};
  // Any other request is handed back as NotShutdown, and the caller has to deal with it.
  auto r = conn.handle_shutdown(other);
  EXPECT_EQ(std::get<Connection::Shutdown>(r), Connection::Shutdown::NotShutdown);

  // Queued before the call, because handle_shutdown blocks in this thread until exit arrives or
  // the wait fails.
  in.put(frame(R"({"method":"exit"})"));
  r = conn.handle_shutdown(shutdown);
  EXPECT_EQ(std::get<Connection::Shutdown>(r), Connection::Shutdown::Exit);
  EXPECT_EQ(read_frame(out.read), R"({"jsonrpc":"2.0","id":9,"result":null})");

  // The client's answers to the server's own requests are no messages to refuse.
  in.put(frame(R"({"id":0,"result":null})"));
  in.put(frame(R"({"id":1,"error":{"code":-32601,"message":"no"}})"));
  in.put(frame(R"({"method":"exit"})"));
  r = conn.handle_shutdown(shutdown);
  EXPECT_EQ(std::get<Connection::Shutdown>(r), Connection::Shutdown::Exit);
  EXPECT_EQ(read_frame(out.read), R"({"jsonrpc":"2.0","id":9,"result":null})");

  // The response is skipped as before, so the error must name the notification behind it.
  in.put(frame(R"({"id":0,"result":null})"));
  in.put(frame(R"({"method":"initialized"})"));
  r = conn.handle_shutdown(shutdown);
  EXPECT_EQ(std::get<TransportError>(r).message,
            R"(unexpected message during shutdown: {"jsonrpc":"2.0","method":"initialized"})");

  in.put(frame(R"({"id":4,"method":"x"})"));
  r = conn.handle_shutdown(shutdown);
  EXPECT_EQ(std::get<TransportError>(r).message,
            R"(unexpected message during shutdown: {"jsonrpc":"2.0","id":4,"method":"x"})");

  // Nothing is queued and the input is still open, so only the short timeout can end this wait.
  r = conn.handle_shutdown(shutdown, 20ms);
  EXPECT_EQ(std::get<TransportError>(r).message, "timed out waiting for exit notification");

  // A closed input has its own message, so it can be told from a client that is merely slow.
  in.close_write();
  r = conn.handle_shutdown(shutdown);
  EXPECT_EQ(std::get<TransportError>(r).message, "channel disconnected waiting for exit notification");
}

// Nothing reads the output while finish runs. That works because the 100 short frames, about 6 KB
// together, fit in the pipe.
TEST_F(TransportPipes, FinishWritesOutWhatIsQueued) {
  for (int i = 0; i < 100; ++i) conn.sender.send(make_result(RequestId{int64_t(i)}, i));
  EXPECT_TRUE(threads.finish(5s));
  // The answers must come out complete and in the order they were sent. The doubled braces in the
  // pattern are how fmt writes single ones.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(read_frame(out.read), fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{}}})", i, i));
  // Once the threads have ended, a send must report failure instead of queuing a message nobody
  // will write.
  EXPECT_FALSE(conn.sender.send(make_result(RequestId{int64_t(0)}, 0)));
}

// A send only puts the message in a queue, so the first ones may succeed although the pipe is
// gone. The failure shows once the writer thread has hit the write error, hence up to 200 tries
// with a short pause after each.
TEST_F(TransportPipes, SendFailsOnceTheOutputIsGone) {
  out.close_read();
  bool failed = false;
  for (int i = 0; i < 200 && !failed; ++i) {
    failed = !conn.sender.send(Notification{"n", nullptr});
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace server
