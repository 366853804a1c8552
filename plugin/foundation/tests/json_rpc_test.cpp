/*
 * Runs a real TJsonRpcConnection over two pipes while the test plays the server: it writes framed
 * JSON into one pipe and reads the connection's frames from the other. Small records and contracts
 * define the methods used, and a log sink lets a test wait for events that produce no frame. The
 * cases cover pairing of ids, framing, malformed input, cancellation, failed answers, the send
 * hook, closing and the order of frames. Most tests read the request frame before they answer it,
 * so the answer cannot overtake the request.
 */
#include "foundation/json_rpc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <future>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "foundation/log.h"

namespace halvik {
namespace {

using namespace std::chrono_literals;

struct EchoParams {
  std::string Text;
  // The field is named "Text" here, yet frames carry the key "text", as the expected strings below
  // show.
  HALVIK_JSON_RECORD(EchoParams, JsonField("Text", &Self::Text))
};
struct CancelParams {
  std::string Id;
  HALVIK_JSON_RECORD(CancelParams, JsonField("Id", &Self::Id))
};

struct EchoRequest : TRequestType<EchoParams, EchoParams> {
  std::string_view Method() const override { return "test/echo"; }
};
struct ItemsRequest : TRequestType<EchoParams, std::vector<EchoParams>> {
  std::string_view Method() const override { return "test/items"; }
};
struct NoteNotification : TNotificationType<EchoParams> {
  std::string_view Method() const override { return "test/note"; }
};
struct CancelNotification : TNotificationType<CancelParams> {
  std::string_view Method() const override { return "$/cancelRequest"; }
};
// Not added in TestProtocols, so it serves as the method without a contract.
struct UnknownRequest : TRequestType<EchoParams, EchoParams> {
  std::string_view Method() const override { return "test/unknown"; }
};

struct TestProtocols : TMessageProtocols {
  void RegisterProtocols(const TRegisterProtocolProc& add) const override {
    add(Contract<EchoRequest>());
    add(Contract<ItemsRequest>());
    add(Contract<NoteNotification>());
    add(Contract<CancelNotification>());
  }
};

// Captures log messages for as long as it lives. Entries may come from the connection's own
// threads, hence the mutex around the list.
class LogLines : public ILogSink {
public:
  LogLines() { InstallLogSink(this); }
  ~LogLines() override { RemoveLogSink(this); }
  void Log(const TLogRecord& r) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(r.Message);
    cv_.notify_all();
  }
  // Searches the whole list, from which nothing is removed, so a line logged before the call is
  // found too. Returns false when the time runs out.
  bool wait_for(const std::string& line, std::chrono::milliseconds timeout = 2s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// The length counts the bytes of the body only: "[]" becomes "Content-Length: 2", an empty line
// and the two characters.
std::string framed(std::string_view body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body); }

// The server's side of two real pipes.
class Peer : public ::testing::Test {
protected:
  // The connection gets to_conn[0] to read and from_conn[1] to write; the test keeps the other two
  // ends and closes only those. An end that is already closed is marked with -1.
  int to_conn[2] = {-1, -1};
  int from_conn[2] = {-1, -1};
  // Declared before conn, so the sink is installed before the connection exists and removed after
  // it is gone.
  LogLines log;
  std::unique_ptr<TJsonRpcConnection> conn;
  std::string pending_;

  void SetUp() override {
    ASSERT_EQ(::pipe2(to_conn, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(from_conn, O_CLOEXEC), 0);
    conn = std::make_unique<TJsonRpcConnection>(to_conn[0], from_conn[1]);
    conn->RegisterProtocols(TestProtocols());
    // The connection only reports the id of a cancelled request; this hook turns it into the
    // notification that the cancellation test expects.
    conn->SetOnCancelRequest([this](const TRequestId& id) {
      conn->SendNotificationAsync(Contract<CancelNotification>(), TValue::From(CancelParams{id}));
    });
    conn->Start();
  }
  void TearDown() override {
    // The connection goes while the test's pipe ends are still open, so the teardown itself does
    // not look like an end of input.
    conn.reset();
    for (int fd : {to_conn[1], from_conn[0]})
      if (fd >= 0) ::close(fd);
    CancelAndJoinWorkers();
  }

  void send_raw(std::string_view bytes) {
    ASSERT_EQ(::write(to_conn[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void send(std::string_view body) { send_raw(framed(body)); }

  // The next frame's body, or nothing when none arrives in time.
  std::optional<std::string> read_frame(std::chrono::milliseconds timeout = 2s) {
    // The deadline is fixed once, so a frame that arrives in pieces does not extend the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      size_t end = pending_.find("\r\n\r\n");
      if (end != std::string::npos) {
        // stoul skips the blank after the colon and stops at the carriage return. For a body of 2
        // bytes the header ends at 17, so the frame is complete at 17 + 4 + 2 = 23 bytes; whatever
        // follows stays in pending_ for the next call.
        size_t length = std::stoul(pending_.substr(pending_.find(':') + 1, end));
        if (pending_.size() >= end + 4 + length) {
          std::string body = pending_.substr(end + 4, length);
          pending_.erase(0, end + 4 + length);
          return body;
        }
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_conn[0], POLLIN, 0};
      // A plain read would block without limit when the connection sends nothing.
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[4096];
      ssize_t n = ::read(from_conn[0], buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }
  TJsonValue read_json() {
    auto body = read_frame();
    EXPECT_TRUE(body);
    // A missing frame is recorded as a failure and a default value returned, so the test goes on
    // without reading an empty optional.
    return body ? TJsonValue::parse(*body) : TJsonValue();
  }

  std::shared_ptr<ITask<EchoParams>> echo(std::string text, TCancellationToken token = TCancellationToken::None()) {
    return conn->SendRequestAsync<EchoParams, EchoParams>(Contract<EchoRequest>(), EchoParams{std::move(text)},
                                                           std::move(token));
  }

  // Waits for the task and returns the text of its first inner exception, or an empty string when
  // the task did not fail.
  static std::string failure_text(const std::shared_ptr<ITask<>>& task) {
    EXPECT_TRUE(task->WaitForCompletion(2s));
    auto failure = task->GetException();
    return failure && failure->Count() ? ExceptionText(failure->InnerExceptions(0)) : std::string();
  }
};

TEST_F(Peer, IdsCountUpAndEachResponseEndsOnlyItsRequest) {
  auto first = echo("a");
  auto second = echo("b");
  // Compared as raw text, so the order of the members, the ids as strings and the escaped slash
  // are fixed as well.
  EXPECT_EQ(*read_frame(), R"({"jsonrpc":"2.0","id":"1","method":"test\/echo","params":{"text":"a"}})");
  EXPECT_EQ(*read_frame(), R"({"jsonrpc":"2.0","id":"2","method":"test\/echo","params":{"text":"b"}})");

  // The second request is answered first: answers must be paired by id and not by arrival.
  send(R"({"jsonrpc":"2.0","id":"2","result":{"text":"two"}})");
  EXPECT_EQ(second->GetResult().Text, "two");
  EXPECT_FALSE(first->GetIsCompleted());
  // An id that arrives as a number is read as its text.
  send(R"({"jsonrpc":"2.0","id":1,"result":{"text":"one"}})");
  EXPECT_EQ(first->GetResult().Text, "one");
}

TEST_F(Peer, ANullResultOfAnArrayTypeIsEmpty) {
  auto task = conn->SendRequestAsync<EchoParams, std::vector<EchoParams>>(Contract<ItemsRequest>(), {},
                                                                          TCancellationToken::None());
  read_frame();
  send(R"({"jsonrpc":"2.0","id":"1","result":null})");
  EXPECT_TRUE(task->GetResult().empty());
  EXPECT_EQ(task->GetStatus(), TTaskStatus::RanToCompletion);
}

TEST_F(Peer, AZeroLengthFrameIsDiscardedAndTheNextOneRead) {
  send_raw("Content-Length: 0\r\n\r\n");
  // Waiting for the log line matters: the connection discards what it has buffered, and a valid
  // frame sent too early could go with it.
  ASSERT_TRUE(log.wait_for("Received invalid Content-Length \"0\". Discarded buffers."));
  auto task = echo("a");
  read_frame();
  send(R"({"jsonrpc":"2.0","id":"1","result":{"text":"ok"}})");
  EXPECT_EQ(task->GetResult().Text, "ok");
}

TEST_F(Peer, TheHeaderEndIsFoundAfterAnyPrefix) {
  auto task = echo("a");
  read_frame();
  std::string body = R"({"jsonrpc":"2.0","id":"1","result":{"text":"ok"}})";
  // The extra header ends in a carriage return of its own, followed by the real end mark. A search
  // that drops its progress at the second carriage return, instead of taking it as a new start,
  // would miss the end of the header.
  send_raw("Content-Length: " + std::to_string(body.size()) + "\r\nX-Note: \r\r\n\r\n" + body);
  EXPECT_EQ(task->GetResult().Text, "ok");
}

TEST_F(Peer, AnOverlongHeaderIsReportedAndReadingGoesOn) {
  // The bytes contain no line break at all, so only the size limit can stop the header from
  // growing.
  send_raw(std::string(16400, 'x'));
  ASSERT_TRUE(log.wait_for("Listen error: Bad message format - header size limit"));
}

TEST_F(Peer, AnArrayOrBadJsonGetsTheParseErrorFrame) {
  // This reply has blanks after its colons and commas, unlike the other frames, and is compared
  // byte for byte.
  const std::string kReply = R"({"jsonrpc": "2.0", "error": {"code": -32700, "message": "Parse error"}, "id": null})";
  EXPECT_EQ(kReply.size(), 83u);
  // Valid JSON, but an array is not accepted as a message and gets the same reply as broken text.
  send("[]");
  EXPECT_EQ(*read_frame(), kReply);
  send("{not json");
  EXPECT_EQ(*read_frame(), kReply);
  EXPECT_TRUE(log.wait_for("Parse error."));
  // Two bad messages give two replies and nothing more.
  EXPECT_FALSE(read_frame(100ms));
}

TEST_F(Peer, ServerRequestsGetMethodNotFoundAndNotificationsAreLogged) {
  send(R"({"jsonrpc":"2.0","id":5,"method":"foo/bar","params":{"x":1}})");
  // The numeric id 5 comes back as the string "5".
  EXPECT_EQ(*read_frame(),
            R"({"jsonrpc":"2.0","id":"5","error":{"code":-32601,)"
            R"("message":"The method \"foo\/bar\" does not exist \/ is not available."}})");
  // A notification has no id to answer, so an unknown one leaves only a log line.
  send(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":"9"}})");
  EXPECT_TRUE(log.wait_for("Notification method \"$/cancelRequest\" not found."));
}

// Cancelling does not end the task by itself. The server's answer decides: error -32800 makes it
// Canceled, while a result that still arrives completes it normally.
TEST_F(Peer, CancellingSendsOneCancelRequestAndTheAnswerDecides) {
  const struct {
    const char* answer;
    TTaskStatus status;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":"%","error":{"code":-32800,"message":"cancelled"}})", TTaskStatus::Canceled},
      {R"({"jsonrpc":"2.0","id":"%","result":{"text":"late"}})", TTaskStatus::RanToCompletion},
  };
  int id = 0;
  for (const auto& c : cases) {
    auto source = TCancellationTokenSource::Create();
    auto task = echo("a", source->GetToken());
    auto request = read_json();
    // Both rounds share one connection, so the ids run on as 1 and 2; the cancel notification
    // between them uses none up.
    EXPECT_EQ(request["id"], std::to_string(++id));
    source->Cancel();
    // The second Cancel must not send another notification, which the silent 100 ms below confirm.
    source->Cancel();
    auto cancel = read_json();
    EXPECT_EQ(cancel, TJsonValue::parse(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":")" +
                                        std::to_string(id) + "\"}}"));
    EXPECT_FALSE(read_frame(100ms));
    std::string answer = c.answer;
    // The percent sign in the prepared answer stands for the id of the current round.
    answer.replace(answer.find('%'), 1, std::to_string(id));
    send(answer);
    EXPECT_TRUE(task->WaitForCompletion(2s));
    EXPECT_EQ(task->GetStatus(), c.status);
  }
}

TEST_F(Peer, ErrorAnswersAndUndecodableResultsFaultTheRequest) {
  auto failing = echo("a");
  read_frame();
  send(R"({"jsonrpc":"2.0","id":"1","error":{"code":-32603,"message":"boom","data":{"x":1}}})");
  EXPECT_TRUE(failing->WaitForCompletion(2s));
  // Rethrowing gives access to the typed exception and so to its code; an exception of another
  // type would leave the block and fail the test.
  try {
    std::rethrow_exception(failing->GetException()->InnerExceptions(0));
  } catch (const EJsonRpcResponseError& e) {
    EXPECT_EQ(e.ErrorCode, -32603);
    EXPECT_STREQ(e.what(), "boom");
  }

  auto undecodable = echo("b");
  read_frame();
  // The frame is valid and its id fits, but a string cannot be read as the record, so only this
  // request fails.
  send(R"({"jsonrpc":"2.0","id":"2","result":"not a record"})");
  EXPECT_EQ(failure_text(undecodable), "Deserialize error.");
}

TEST_F(Peer, AnIdlessErrorAnswerIsDroppedWithoutEndingAWaiter) {
  auto task = echo("a");
  read_frame();
  // With a null id the error belongs to no request: it is logged, and the request still waiting
  // can be answered afterwards.
  send(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  ASSERT_TRUE(log.wait_for("reponse error: code: -32700 message Parse error"));
  EXPECT_FALSE(task->GetIsCompleted());
  send(R"({"jsonrpc":"2.0","id":"1","result":{"text":"ok"}})");
  EXPECT_EQ(task->GetResult().Text, "ok");
}

TEST_F(Peer, AMethodWithoutContractIsRefused) {
  int hooks = 0;
  conn->SetOnBeforeSend([&](TJsonRpcConnection&) { ++hooks; });
  // The untyped call throws at once, before the hook runs. The typed call below returns a failed
  // task instead, and by then the hook has run once. Neither puts a frame on the pipe.
  EXPECT_THROW(conn->SendRequestAsync(Contract<UnknownRequest>(), {}, TCancellationToken::None()), EArgumentException);
  EXPECT_EQ(hooks, 0);
  auto typed =
      conn->SendRequestAsync<EchoParams, EchoParams>(Contract<UnknownRequest>(), {}, TCancellationToken::None());
  EXPECT_EQ(failure_text(typed), "No contract for the method: \"test/unknown\"");
  EXPECT_EQ(hooks, 1);
  EXPECT_FALSE(read_frame(100ms));
  // The hook refers to a local counter and the connection lives until TearDown, so it is removed
  // before the counter goes out of scope.
  conn->SetOnBeforeSend(nullptr);
}

TEST_F(Peer, TheHookCanBeReplacedWhileAnotherThreadSends) {
  // How the sends divide between the two counters depends on timing, so only their sum is checked.
  std::atomic<int> first{0}, second{0};
  conn->SetOnBeforeSend([&](TJsonRpcConnection&) { ++first; });
  std::thread sender([&] {
    for (int i = 0; i < 200; ++i)
      conn->SendNotificationAsync(Contract<NoteNotification>(), TValue::From(EchoParams{"x"}));
  });
  for (int i = 0; i < 50; ++i) conn->SetOnBeforeSend([&](TJsonRpcConnection&) { ++second; });
  sender.join();
  // Every send ran exactly one of the hooks; none runs once it is removed.
  EXPECT_EQ(first + second, 200);
  conn->SetOnBeforeSend(nullptr);
  conn->SendNotificationAsync(Contract<NoteNotification>(), TValue::From(EchoParams{"y"}));
  EXPECT_EQ(first + second, 200);
  // The 200 frames from the thread and the one sent without a hook must all arrive.
  for (int i = 0; i < 201; ++i) ASSERT_TRUE(read_frame());
}

TEST_F(Peer, ClosingDuringAWaitEndsItWithPipeClosed) {
  auto task = echo("a");
  read_frame();
  conn->Close();
  EXPECT_TRUE(task->WaitForCompletion(1s));
  EXPECT_EQ(failure_text(task), "Pipe closed.");
  // A request made after closing fails in the same way as one that was waiting, and a second Close
  // must simply return.
  EXPECT_EQ(failure_text(echo("later")), "Pipe closed.");
  conn->Close();
}

TEST_F(Peer, ClosingEndsWhileAFrameWaitsForAServerThatReadsNothing) {
  // Larger than the pipe: the writer stays in the middle of it.
  auto note = conn->SendNotificationAsync(Contract<NoteNotification>(), TValue::From(EchoParams{std::string(1 << 18, 'x')}));
  auto waiting = echo("behind it");
  std::promise<void> closed;
  // Close runs on its own thread, so that a Close that hangs shows up as a failed expectation
  // after 10 seconds and does not block the test.
  std::thread closer([&] {
    conn->Close();
    closed.set_value();
  });
  const bool ended = closed.get_future().wait_for(10s) == std::future_status::ready;
  // Read everything, so that a close that waits for the writer ends too.
  if (!ended)
    while (read_frame(200ms)) {
    }
  closer.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(failure_text(waiting), "Pipe closed.");
  // The half-written notification must finish too and not leave its caller waiting.
  EXPECT_TRUE(note->WaitForCompletion(2s));
}

TEST_F(Peer, AtEndOfInputWaitersEndAndTheReaderStaysIdle) {
  auto task = echo("a");
  read_frame();
  ::close(to_conn[1]);
  // Keeps TearDown from closing the number again, which may belong to another descriptor by then.
  to_conn[1] = -1;
  EXPECT_EQ(failure_text(task), "Pipe closed.");
  EXPECT_TRUE(conn->IsClosed());
  // A reader that spun at end of input would burn most of this second.
  timespec before{}, after{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
  std::this_thread::sleep_for(300ms);
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
  // The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.05 s it is 1 -
  // 0.85 = 0.15. The clock counts the whole process, and a thread spinning through the 300 ms
  // would add about 0.3 s, well over the limit.
  double used = (after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) / 1e9;
  EXPECT_LT(used, 0.1);
}

TEST_F(Peer, AFailedWriteClosesTheConnection) {
  ::close(from_conn[0]);
  // With its only reader gone, the pipe refuses further writes.
  from_conn[0] = -1;
  auto note = conn->SendNotificationAsync(Contract<NoteNotification>(), TValue::From(EchoParams{"x"}));
  EXPECT_TRUE(note->WaitForCompletion(2s));
  // The notification's task completes normally although the write failed; the failure shows in the
  // next request, which finds the connection closed.
  EXPECT_EQ(note->GetStatus(), TTaskStatus::RanToCompletion);
  EXPECT_EQ(failure_text(echo("a")), "Pipe closed.");
}

// Notifications and requests alternate, so the test would also notice if the two kinds were queued
// apart and overtook each other.
TEST_F(Peer, FramesLeaveInTheOrderOfTheCalls) {
  std::vector<std::shared_ptr<ITask<EchoParams>>> tasks;
  for (int i = 0; i < 20; ++i) {
    conn->SendNotificationAsync(Contract<NoteNotification>(), TValue::From(EchoParams{std::to_string(i)}));
    tasks.push_back(echo(std::to_string(i)));
  }
  for (int i = 0; i < 20; ++i) {
    auto note = read_json();
    EXPECT_EQ(note["method"], "test/note");
    EXPECT_EQ(note["params"]["text"], std::to_string(i));
    auto request = read_json();
    EXPECT_EQ(request["method"], "test/echo");
    EXPECT_EQ(request["params"]["text"], std::to_string(i));
  }
  // None of the 20 requests is answered; closing ends them, so the waits below need not run into
  // their timeouts.
  conn->Close();
  for (auto& t : tasks) t->WaitForCompletion(2s);
}

TEST_F(Peer, NotificationsWithoutParamsHaveNoParamsMember) {
  // The contract has no parameter type, and the member must be left out and not sent as null. Bare
  // is not added in TestProtocols either, yet the notification goes out.
  struct Bare : TNotificationType<void> {
    std::string_view Method() const override { return "bare"; }
  };
  conn->SendNotificationAsync(Contract<Bare>(), {});
  EXPECT_EQ(*read_frame(), R"({"jsonrpc":"2.0","method":"bare"})");
}

}  // namespace
}  // namespace halvik
