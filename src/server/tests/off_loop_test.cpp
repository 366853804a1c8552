/*
 * Checks the queue that runs jobs away from the main loop and sends their responses through a
 * MessageSender. Two tests use the real OffLoop: Outbox receives its answers, and Gate holds a job
 * in place so that stop meets it while running. The last test replaces the queue with a plain list
 * and follows a request from the router, through a handler that puts off its answer, to the job
 * that produces it.
 */
#include "server/off_loop.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/router.h"

namespace server {
namespace {

// The receiving end of what the worker sends, as the writer thread would see it.
struct Outbox {
  MessageSender sender;
  Receiver<Outgoing> receiver;
  Outbox() {
    auto [s, r] = make_channel<Outgoing>();
    sender = MessageSender(std::move(s));
    receiver = std::move(r);
  }
  // Gives nullopt when no message comes within the wait, so a missing answer fails the test after
  // ten seconds instead of hanging it. A message that is not a response makes std::get throw.
  std::optional<int64_t> next_id(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    auto got = receiver.recv_for(wait);
    auto* out = std::get_if<Outgoing>(&got);
    if (!out) return std::nullopt;
    const auto& response = std::get<Response>(std::get<Message>(*out));
    return std::get<int64_t>(response.id->value);
  }
};

// A gate a job waits at until the test opens it (or the stop flag turns on).
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false, reached = false;
  // Turning on the stop flag does not notify this condition variable, so the wait wakes every 5
  // milliseconds to look at the flag. The mutex is free during the wait.
  void wait(const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex);
    reached = true;
    changed.notify_all();
    while (!open && !stop.load()) changed.wait_for(lock, std::chrono::milliseconds(5));
  }
  void wait_reached() {
    std::unique_lock lock(mutex);
    // reached stays true once set, so a test that arrives after the job passes straight through.
    changed.wait(lock, [&] { return reached; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

Response answer(int64_t id) { return make_result(RequestId{id}, Json("done")); }

TEST(OffLoop, RunsJobsInOrderAndSendsEachAnswer) {
  Outbox outbox;
  OffLoop work;
  work.set_sender(outbox.sender);
  std::vector<int64_t> ran;  // written by the worker only, read after the answers arrived
  // The ids are out of numeric order, so a queue that sorted by id would be noticed.
  for (int64_t id : {7, 3, 5})
    work.queue([id, &ran](const std::atomic<bool>&) {
      ran.push_back(id);
      return answer(id);
    });
  EXPECT_EQ(outbox.next_id(), 7);
  EXPECT_EQ(outbox.next_id(), 3);
  EXPECT_EQ(outbox.next_id(), 5);
  EXPECT_EQ(ran, (std::vector<int64_t>{7, 3, 5}));
}

TEST(OffLoop, StopEndsTheRunningJobAndDropsTheRest) {
  Outbox outbox;
  OffLoop work;
  work.set_sender(outbox.sender);
  Gate gate;
  // Atomic because the worker writes these flags and the test thread reads them.
  std::atomic<bool> saw_stop{false}, second_ran{false};
  // Nothing in this test opens the gate, so the job can end only through the stop flag.
  work.queue([&](const std::atomic<bool>& stop) {
    gate.wait(stop);
    saw_stop = stop.load();
    return answer(1);
  });
  work.queue([&](const std::atomic<bool>&) {
    second_ran = true;
    return answer(2);
  });
  // Without this, stop could come before the first job has started, and that job might be dropped
  // instead of seeing the flag.
  gate.wait_reached();
  work.stop();  // returns once the running job has ended
  EXPECT_TRUE(saw_stop);
  EXPECT_FALSE(second_ran);
  work.queue([&](const std::atomic<bool>&) {
    second_ran = true;
    return answer(3);
  });
  work.stop();
  EXPECT_FALSE(second_ran) << "a job queued after stop is dropped";
  outbox.sender.reset();
  // This covers the first job as well: it ran to its end and returned an answer, but under stop
  // that answer is not sent. The zero wait looks only at what is already there.
  EXPECT_EQ(outbox.next_id(std::chrono::milliseconds(0)), std::nullopt) << "nothing is answered after stop";
}

// A state whose later work runs when the test says so.
struct LaterState {
  // Stands in for the off_loop member that the router queues deferred work on. It keeps the jobs
  // without running them, so the test can call them on its own thread.
  struct Queue {
    std::vector<OffLoop::Job> jobs;
    void queue(OffLoop::Job job) { jobs.push_back(std::move(job)); }
  } off_loop;
};

TEST(OffLoop, ABodyThatAnswersLaterIsAnsweredFromItsWork) {
  Router<LaterState> router;
  // The handler has three ways out: a value, a Failure, or work that yields one of the two later.
  // The work captures text by value because it runs after the handler has returned.
  router.on_request("test/later", routing::request_handler<std::string, std::string, LaterState>(
                                      [](std::string text) -> DeferrableResult<std::string> {
                                        if (text == "now") return std::string("at once");
                                        if (text == "fail") return Failure("no");
                                        return AnswerLater<std::string>{
                                            [text](const std::atomic<bool>&) -> RequestResult<std::string> {
                                              if (text == "later-fail") return Failure("later no");
                                              return "later " + text;
                                            }};
                                      }));
  LaterState state;
  auto request = [](int64_t id, std::string text) {
    return Request{RequestId{id}, "test/later", Json(std::move(text))};
  };
  auto now = routing::dispatch_request(router, state, request(1, "now"));
  ASSERT_TRUE(now);
  EXPECT_EQ(encode_message(Message{*now}), R"({"jsonrpc":"2.0","id":1,"result":"at once"})");
  auto failed = routing::dispatch_request(router, state, request(2, "fail"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(encode_message(Message{*failed}), R"({"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":"no"}})");
  // Neither a value nor a failure given at once may leave a job behind.
  EXPECT_TRUE(state.off_loop.jobs.empty());

  // An empty optional tells the caller that no response is due yet; the job now holds the
  // request's id.
  EXPECT_FALSE(routing::dispatch_request(router, state, request(3, "x")));
  EXPECT_FALSE(routing::dispatch_request(router, state, request(4, "later-fail")));
  ASSERT_EQ(state.off_loop.jobs.size(), 2u);
  std::atomic<bool> stop{false};
  // The job gives a complete response with the id of its request, in the same form as an immediate
  // one. A later failure likewise gets -32603, the JSON-RPC code for an internal error.
  EXPECT_EQ(encode_message(Message{state.off_loop.jobs[0](stop)}), R"({"jsonrpc":"2.0","id":3,"result":"later x"})");
  EXPECT_EQ(encode_message(Message{state.off_loop.jobs[1](stop)}),
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32603,"message":"later no"}})");
}

}  // namespace
}  // namespace server
