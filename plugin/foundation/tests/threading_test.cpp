/*
 * Runs tasks, cancellation tokens, the worker bookkeeping and the main-thread wait routines on
 * real threads and checks their states, exceptions and texts. Most tests share a fixture that
 * supplies an application and a gate on which task bodies block. Such a test starts a task, checks
 * what must hold while its body is stuck at the gate, then opens the gate and checks the outcome.
 * Teardown opens the gate and joins the workers, because bodies may refer to the fixture. The
 * tests of the token source alone need no application and stand outside the fixture.
 */
#include "foundation/threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/application.h"

namespace halvik {
namespace {

// A main thread with its application, and a gate that holds task bodies.
class TaskTest : public ::testing::Test {
protected:
  // Declared before app, which is constructed from it; members are built in declaration order.
  host::ManualClock clock;
  host::Application app{clock};
  // Starts closed. It is a manual-reset event, so one SetEvent lets through every body that waits
  // on it until a test calls ResetEvent.
  TManualResetEvent gate{false};

  // Returns a task that is already started and cannot end before the gate opens. Its body waits
  // without a time-out, so a test has to set the gate before it asks for the result, or it hangs.
  // The body uses this, which is why the fixture must outlive the worker.
  std::shared_ptr<ITask<int>> gated(int value, TCancellationToken token = TCancellationToken::None()) {
    auto task = TTask<int>::Create(
        [this, value] {
          gate.WaitFor(kInfinite);
          return value;
        },
        std::move(token));
    task->Start();
    return task;
  }
  // Returns a task that has already faulted. It waits with WaitForCompletion because Wait would
  // raise the failure here if it saw the task end.
  static std::shared_ptr<ITask<int>> failing(std::string message) {
    auto task = TTask<int>::Create([message]() -> int { throw std::runtime_error(message); });
    task->Start();
    task->WaitForCompletion(std::chrono::milliseconds::max());
    return task;
  }
  // The gate opens first: gated bodies wait for the gate and not for their token, so cancelling
  // them would not end them and the join would block for ever.
  void TearDown() override {
    gate.SetEvent();
    CancelAndJoinWorkers();
  }
};

TEST_F(TaskTest, RunsToCompletionWithItsResult) {
  auto task = TTask<int>::Create([] { return 42; });
  EXPECT_EQ(task->GetStatus(), TTaskStatus::Created);
  task->Start();
  EXPECT_EQ(task->GetResult(), 42);
  // Compares the number and not the enumerator, so renumbering the enum fails here. The other
  // tests expect 6 for a cancelled and 7 for a faulted task.
  EXPECT_EQ(static_cast<int>(task->GetStatus()), 5);
  EXPECT_EQ(task->GetException(), nullptr);
  EXPECT_EQ(GetTaskErrorText(task), "");
}

// The token is checked on the worker just before the body is called, so a started task can end as
// cancelled with its body untouched. Both the shared cancelled token and one from an ordinary
// source must behave this way.
TEST_F(TaskTest, AlreadyCancelledTokenCancelsWithoutRunningTheBody) {
  auto source = TCancellationTokenSource::Create();
  source->Cancel();
  for (TCancellationToken token : {TCancellationToken::Canceled(), source->GetToken()}) {
    std::atomic<bool> ran{false};
    auto task = TTask<int>::Create(
        [&] {
          ran = true;
          return 1;
        },
        token);
    task->Start();
    task->WaitForCompletion(std::chrono::milliseconds::max());
    EXPECT_EQ(static_cast<int>(task->GetStatus()), 6);
    EXPECT_FALSE(ran.load());
    ASSERT_NE(task->GetException(), nullptr);
    EXPECT_TRUE(IsCancellationException(std::make_exception_ptr(*task->GetException())));
    // The task stores a new ETaskCanceledException in place of the exception that ended it, and
    // this is the text of that one.
    EXPECT_EQ(ExceptionText(task->GetException()->InnerExceptions(0)), "Task Canceled");
  }
}

// No token is cancelled here: the kind of exception alone decides the final status. The third body
// gets an aggregate from the nested task, so the cancellation has to be found inside it.
TEST_F(TaskTest, CancellationRaisedByTheBodyOrANestedTaskCancels) {
  auto nested = TTask<int>::Create([]() -> int { throw EOperationCanceled(); }, TCancellationToken::None());
  nested->Start();
  std::vector<std::function<int()>> bodies = {
      []() -> int { throw EOperationCanceled(); },
      []() -> int { throw ETaskCanceledException(); },
      [nested]() -> int { return nested->GetResult(); },  // an aggregate holding a cancellation
  };
  for (auto& body : bodies) {
    auto task = TTask<int>::Create(body);
    task->Start();
    task->WaitForCompletion(std::chrono::milliseconds::max());
    EXPECT_TRUE(task->GetIsCanceled());
    // A cancelled task has no value to return, so GetResult raises its aggregate just as for a
    // faulted one.
    EXPECT_THROW(task->GetResult(), EAggregateException);
  }
}

// The started flag is not cleared when the task ends, so Start is refused both while the body runs
// and after completion. The refused call must leave the running task and its result alone.
TEST_F(TaskTest, StartTwiceThrows) {
  auto task = gated(1);
  try {
    task->Start();
    FAIL() << "second Start did not throw";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Start");
  }
  gate.SetEvent();
  EXPECT_EQ(task->GetResult(), 1);
  EXPECT_THROW(task->Start(), EInvalidOperation);
}

TEST_F(TaskTest, WaitZeroOnRunningAndOnFaultedTasks) {
  auto running = gated(7);
  // A wait of zero is a poll: it reports that the task has not ended and returns at once.
  EXPECT_FALSE(running->Wait(0u));
  EXPECT_FALSE(running->GetIsCompleted());

  auto faulted = failing("disk on fire");
  EXPECT_EQ(static_cast<int>(faulted->GetStatus()), 7);
  EXPECT_TRUE(faulted->Wait(0u));  // completed before the call: no raise
  try {
    faulted->GetResult();
    FAIL() << "GetResult of a faulted task did not throw";
  } catch (const EAggregateException& e) {
    EXPECT_STREQ(e.what(), "Task error.");
    // The text is the aggregate's own message followed by the text of the inner exception, joined
    // with a carriage return and line feed.
    EXPECT_EQ(e.ToString(), "Task error.\r\ndisk on fire");
    EXPECT_FALSE(IsCancellationException(std::make_exception_ptr(e)));
  }
  EXPECT_EQ(GetTaskErrorText(faulted), "Task error.\r\ndisk on fire");
}

TEST_F(TaskTest, WaitThatSeesTheEndRaisesTheFailure) {
  // The failure must come while Wait blocks; a round where the task ended
  // first returns true without raising, so a few rounds are allowed.
  bool raised = false;
  for (int round = 0; round < 20 && !raised; ++round) {
    TManualResetEvent release(false);
    auto task = TTask<int>::Create([&]() -> int {
      release.WaitFor(kInfinite);
      throw std::runtime_error("late");
    });
    task->Start();
    std::thread releaser([&] {
      // Gives the main thread time to block in Wait before the body is allowed to throw.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      release.SetEvent();
    });
    try {
      EXPECT_TRUE(task->Wait(kInfinite));
    } catch (const EAggregateException& e) {
      raised = e.ToString() == "Task error.\r\nlate";
    }
    // The thread refers to release, a local of this round, so it must be finished before the round
    // ends.
    releaser.join();
  }
  EXPECT_TRUE(raised);
}

TEST_F(TaskTest, AWaitWithATokenEndsAtCompletionOrAtCancellation) {
  enum class End { Completes, CancelledBefore, CancelledDuring, NeverCancels };
  for (End end : {End::Completes, End::CancelledBefore, End::CancelledDuring, End::NeverCancels}) {
    SCOPED_TRACE(static_cast<int>(end));
    // The previous round left the gate open; without closing it the new task could finish before
    // the wait begins.
    gate.ResetEvent();
    auto task = gated(3);
    auto source = TCancellationTokenSource::Create();
    if (end == End::CancelledBefore) source->Cancel();
    TCancellationToken token = end == End::NeverCancels ? TCancellationToken::None() : source->GetToken();
    // Causes the event that should end the wait. In the CancelledBefore case it does nothing, so
    // there the wait can end only because the token was cancelled beforehand.
    std::thread other([&] {
      if (end == End::CancelledDuring) source->Cancel();
      else if (end != End::CancelledBefore) gate.SetEvent();
    });
    const bool completed = task->WaitForCompletion(std::chrono::milliseconds::max(), token);
    other.join();
    const bool cancelled = end == End::CancelledBefore || end == End::CancelledDuring;
    EXPECT_EQ(completed, !cancelled);
    EXPECT_EQ(task->GetIsCompleted(), !cancelled);
    // Cancelling the wait's token leaves the task running.
    gate.SetEvent();
    // Waiting for the result also ensures that this body has passed the gate before the next round
    // closes it again.
    EXPECT_EQ(task->GetResult(), 3);
  }
  // A bounded wait ends at its time-out as before.
  gate.ResetEvent();
  EXPECT_FALSE(gated(4)->WaitForCompletion(std::chrono::milliseconds(1), TCancellationTokenSource::Create()->GetToken()));
  gate.SetEvent();
}

TEST_F(TaskTest, TimeSpanWaitRejectsOutOfRangeValues) {
  auto task = gated(1);
  // A span counts ticks of 100 nanoseconds, 10000 to the millisecond. A single negative tick would
  // become 0 ms after the division, so the sign has to be tested first. At the other end 2^31 ms
  // is the first value refused.
  for (TTimeSpan span : {TTimeSpan(-1), std::chrono::duration_cast<TTimeSpan>(std::chrono::milliseconds(-5)),
                         std::chrono::duration_cast<TTimeSpan>(std::chrono::milliseconds(int64_t(1) << 31))}) {
    try {
      task->Wait(span);
      FAIL() << "no throw for " << span.count();
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_STREQ(e.what(), "Invalid Timeout value");
    }
  }
  // Zero lies within the range and polls the task, which still waits at the gate.
  EXPECT_FALSE(task->Wait(TTimeSpan(0)));
}

TEST_F(TaskTest, ContinueWithAndCancelledOrFaultedAntecedents) {
  auto source = TCancellationTokenSource::Create();
  source->Cancel();
  auto cancelled = TTask<int>::Create([] { return 0; }, source->GetToken());
  cancelled->Start();
  auto faulted = failing("x");

  struct Case {
    std::shared_ptr<ITask<int>> antecedent;
    bool onlyIfNotCanceled;
    bool runs;
  };
  // A cancelled antecedent suppresses the action only when the flag asks for it; a faulted one
  // does not count as cancelled, so its action runs even with the flag set.
  for (const Case& c : {Case{cancelled, true, false}, Case{cancelled, false, true}, Case{faulted, true, true}}) {
    std::atomic<bool> ran{false};
    auto continuation = c.antecedent->ContinueWith([&](const std::shared_ptr<ITask<>>&) { ran = true; },
                                                   c.onlyIfNotCanceled);
    continuation->Wait();
    EXPECT_EQ(ran.load(), c.runs);
    // A continuation whose action was skipped still ends normally and not as cancelled.
    EXPECT_EQ(continuation->GetStatus(), TTaskStatus::RanToCompletion);
  }
}

TEST_F(TaskTest, TypedContinuationSeesTheResultAndItsOwnFailureFaultsIt) {
  auto task = gated(5);
  std::atomic<int> seen{0};
  // The parameter type of the lambda selects the typed form, which can read the result: 5 * 2
  // gives the 10 expected below. Both continuations are attached while the antecedent is still
  // held at the gate.
  auto next = task->ContinueWith([&](const std::shared_ptr<ITask<int>>& t) { seen = t->GetResult() * 2; });
  auto failing_next = task->ContinueWith([](const std::shared_ptr<ITask<>>&) { throw std::runtime_error("cont"); });
  gate.SetEvent();
  next->Wait();
  EXPECT_EQ(seen.load(), 10);
  // Wait could raise the failure that is examined next, so the wait that does not raise is used.
  failing_next->WaitForCompletion(std::chrono::milliseconds::max());
  EXPECT_TRUE(failing_next->GetIsFaulted());
  EXPECT_EQ(GetTaskErrorText(failing_next), "Task error.\r\ncont");
}

TEST_F(TaskTest, DroppingTheLastReferenceWhileRunningIsSafe) {
  std::atomic<bool> finished{false};
  {
    auto task = TTask<int>::Create([&] {
      gate.WaitFor(kInfinite);
      finished = true;
      return 3;
    });
    // The only handle in the test goes at the end of this block while the body may still be at the
    // gate. The worker holds its own reference, which keeps the task alive until the body returns.
    task->Start();
  }
  gate.SetEvent();
  // Joining comes before the flag is read and before it goes out of scope, since the body writes
  // to it.
  CancelAndJoinWorkers();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(LiveWorkerCount(), 0u);
}

TEST_F(TaskTest, CancelAndJoinWorkersCancelsLiveTokens) {
  auto source = TCancellationTokenSource::Create();
  // The body ends only when its source is cancelled. The source reaches the worker list through
  // the token passed to Create; without that token the join below would wait for ever.
  auto task = TTask<int>::Create(
      [source]() -> int {
        source->GetWaitHandle().WaitFor(kInfinite);
        throw EOperationCanceled();
      },
      source->GetToken());
  task->Start();
  CancelAndJoinWorkers();
  EXPECT_TRUE(task->GetIsCanceled());
  EXPECT_EQ(LiveWorkerCount(), 0u);
}

TEST_F(TaskTest, WaitingForWorkersEndsWhenTheLastOneFinishesOrAtTheTimeOut) {
  auto task = TTask<int>::Create([&] {
    gate.WaitFor(kInfinite);
    return 1;
  });
  task->Start();
  EXPECT_FALSE(WaitForWorkers(std::chrono::milliseconds(20)));
  EXPECT_EQ(LiveWorkerCount(), 1u);
  gate.SetEvent();
  // The minute is an upper bound for a slow machine: the wait ends as soon as the worker reports
  // that it has finished.
  EXPECT_TRUE(WaitForWorkers(std::chrono::seconds(60)));
  EXPECT_EQ(LiveWorkerCount(), 0u);
  EXPECT_TRUE(WaitForWorkers(std::chrono::milliseconds(0)));
}

TEST(CancellationTokenSource, StatesAndWaitHandle) {
  auto source = TCancellationTokenSource::Create();
  // State 1 is a live source and 3 a cancelled one; the second Cancel below must change nothing.
  EXPECT_EQ(source->State(), 1);
  EXPECT_FALSE(source->IsCancellationRequested());
  // Taken before the cancellation, so this same event must become set later.
  TManualResetEvent& before = source->GetWaitHandle();
  EXPECT_FALSE(before.IsSet());
  source->Cancel();
  source->Cancel();
  EXPECT_EQ(source->State(), 3);
  EXPECT_TRUE(before.IsSet());
  EXPECT_TRUE(source->GetToken().IsCancellationRequested());

  auto late = TCancellationTokenSource::Create();
  late->Cancel();
  // Here the event is first made after Cancel, which had none to set, so the request itself has to
  // return it set.
  EXPECT_TRUE(late->GetWaitHandle().IsSet());

  // The shared sources keep their states.
  TCancellationToken::None().Source->Cancel();
  // The source behind None is in state 0, and Cancel moves a source on from state 1 only.
  EXPECT_FALSE(TCancellationToken::None().IsCancellationRequested());
  EXPECT_TRUE(TCancellationToken::Canceled().IsCancellationRequested());
  EXPECT_FALSE(TCancellationToken{}.IsCancellationRequested());
}

// Four threads ask for the handle at once while threads 1 and 3 also cancel. If one of them were
// given an event other than the shared one, its unlimited wait would not end.
TEST(CancellationTokenSource, RacingCancelsAndHandleRequests) {
  auto source = TCancellationTokenSource::Create();
  std::vector<std::thread> threads;
  std::atomic<int> set_seen{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      if (i % 2) source->Cancel();
      if (source->GetWaitHandle().WaitFor(kInfinite)) ++set_seen;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(set_seen.load(), 4);
  EXPECT_EQ(source->State(), 3);
}

TEST_F(TaskTest, WaitForTaskRunsIdleWorkSoAMainThreadHandOverCompletes) {
  // The body hands a function to the main thread and needs it to have run before it can return
  // value. The main thread is the one waiting for this task, so its wait has to process the posted
  // work.
  auto task = TTask<int>::Create([this] {
    int value = 0;
    app.main_loop().synchronize([&] { value = 9; });
    return value;
  });
  task->Start();
  // Without idle processing the hand-over cannot run.
  EXPECT_FALSE(WaitForTask(task, 30, false));
  EXPECT_TRUE(WaitForTask(task, kInfinite, true));
  EXPECT_EQ(task->GetResult(), 9);
}

TEST_F(TaskTest, MainThreadRoutinesRefuseOtherThreadsAndNil) {
  auto task = gated(1);
  std::string message;
  // An exception must not leave a thread function, so its text is carried out in message and read
  // after the join.
  std::thread other([&] {
    try {
      WaitForTask(task, 0, true);
    } catch (const EAssertionFailed& e) {
      message = e.what();
    }
  });
  other.join();
  EXPECT_EQ(message, "MainThread");
  EXPECT_THROW(WaitWithBusyCursor(nullptr, nullptr, 0), EArgumentNilException);
  try {
    WaitForTask(nullptr, 0, true);
    FAIL();
  } catch (const EArgumentNilException& e) {
    EXPECT_STREQ(e.what(), "task must not be nil.");
  }
  // With a time-out of 0 the wait loop stops on its first pass and reports the task as still
  // running.
  EXPECT_FALSE(WaitForTask(task, 0, true));
}

TEST_F(TaskTest, BusyCursorOnCompletedTaskChangesNothing) {
  auto done = TTask<int>::Create([] { return 1; });
  done->Start();
  done->Wait();
  int timeouts = 0;
  WaitWithBusyCursor(done, [&](const std::shared_ptr<ITask<>>&) { ++timeouts; }, 300);
  // A completed task returns before the cursor is touched, so not even a set and restore pair is
  // recorded.
  EXPECT_TRUE(app.screen().changes().empty());
  EXPECT_EQ(timeouts, 0);
}

TEST_F(TaskTest, BusyCursorCallsOnTimeoutOnceAndRestoresTheCursor) {
  auto task = gated(1);
  int timeouts = 0;
  // Nothing else opens the gate, so the 10 ms must run out. The callback then opens it, which lets
  // the unlimited second wait finish.
  WaitWithBusyCursor(
      task,
      [&](const std::shared_ptr<ITask<>>& t) {
        ++timeouts;
        EXPECT_EQ(t, task);
        gate.SetEvent();
      },
      10);
  EXPECT_EQ(timeouts, 1);
  EXPECT_TRUE(task->GetIsCompleted());
  EXPECT_EQ(app.screen().changes(), (std::vector<host::Cursor>{host::Cursor::HourGlass, host::Cursor::Default}));
}

TEST_F(TaskTest, BusyCursorIsRestoredWhenOnTimeoutThrows) {
  auto task = gated(1);
  // A time-out of 0 skips the first wait and goes straight to the callback. The callback's
  // exception must come through unchanged, with the cursor put back.
  EXPECT_THROW(WaitWithBusyCursor(
                   task, [](const std::shared_ptr<ITask<>>&) { throw std::runtime_error("stop"); }, 0),
               std::runtime_error);
  EXPECT_EQ(app.screen().cursor(), host::Cursor::Default);
}

TEST_F(TaskTest, QueueToMainThreadNeverRunsInline) {
  bool ran = false;
  QueueToMainThread([&] { ran = true; });
  // Even on the main thread the procedure is only queued; it runs when the loop next processes its
  // idle work.
  EXPECT_FALSE(ran);
  app.main_loop().process_idle();
  EXPECT_TRUE(ran);
}

TEST_F(TaskTest, ResultsPublishedToOtherThreads) {
  // Filled completely before the readers start, so the vector itself is only read from then on.
  std::vector<std::shared_ptr<ITask<std::string>>> tasks;
  for (int i = 0; i < 16; ++i) {
    // Task i yields 100 copies of one letter, 'a' for 0 up to 'p' for 15, so a wrong or
    // half-visible result would compare unequal.
    auto t = TTask<std::string>::Create([i] { return std::string(100, char('a' + i)); });
    t->Start();
    tasks.push_back(t);
  }
  std::vector<std::thread> readers;
  std::atomic<int> good{0};
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      for (int i = 0; i < 16; ++i) {
        while (!tasks[size_t(i)]->GetIsCompleted()) tasks[size_t(i)]->WaitForCompletion(std::chrono::milliseconds(1));
        if (tasks[size_t(i)]->GetResult() == std::string(100, char('a' + i))) ++good;
      }
    });
  for (auto& t : readers) t.join();
  // Three readers each check 16 results: 3 * 16 = 48.
  EXPECT_EQ(good.load(), 48);
}

TEST_F(TaskTest, RunWrapsAProcedure) {
  std::atomic<bool> ran{false};
  // Run starts the task itself, so there is no Start call here.
  auto task = TTask<>::Run([&] { ran = true; });
  task->Wait();
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(task->GetStatus(), TTaskStatus::RanToCompletion);
}

}  // namespace
}  // namespace halvik
