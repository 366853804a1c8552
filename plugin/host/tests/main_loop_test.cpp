/*
 * Drives the main loop by hand: a manual clock stands in for time, and nothing queued runs until
 * process_idle is called. Tests with a worker thread first spin until its item is pending, which
 * proves the worker has reached synchronize, then run or destroy the loop and join before reading
 * the worker's results. The last test covers the application object with its recorded dialogs and
 * cursor.
 */
#include "host/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/application.h"

namespace host {
namespace {

TEST(MainLoop, PostRunsOnlyInProcessIdleInOrder) {
  ManualClock clock;
  MainLoop loop(clock);
  std::string trace;
  loop.post([&] {
    trace += "a";
    // Belongs to the second pass: the first returns 2 and leaves the trace at "ab", the second
    // returns 1 and adds "c".
    loop.post([&] { trace += "c"; });  // queued during the pass: waits for the next one
  });
  loop.post([&] { trace += "b"; });
  EXPECT_EQ(trace, "");
  EXPECT_EQ(loop.process_idle(), 2u);
  EXPECT_EQ(trace, "ab");
  EXPECT_EQ(loop.process_idle(), 1u);
  EXPECT_EQ(trace, "abc");
}

TEST(MainLoop, ThreadIdentity) {
  ManualClock clock;
  MainLoop loop(clock);
  EXPECT_TRUE(loop.is_main_thread());
  // Starts as true, so that the false expected below can only come from the worker.
  bool other = true;
  int refused = 0;
  std::thread([&] {
    other = loop.is_main_thread();
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type.
    for (auto call : {+[](MainLoop& l) { l.process_idle(); }, +[](MainLoop& l) { l.set_timer(Millis(1), [] {}); },
                      +[](MainLoop& l) { l.kill_timer(TimerId{1}); }}) {
      try {
        call(loop);
      } catch (const std::logic_error&) {
        ++refused;
      }
    }
  }).join();
  EXPECT_FALSE(other);
  EXPECT_EQ(refused, 3);
  // The refused set_timer must not have left a timer behind.
  EXPECT_EQ(loop.timer_count(), 0u);
}

TEST(MainLoop, FailingItemDoesNotStopTheOthers) {
  ManualClock clock;
  MainLoop loop(clock);
  int ran = 0;
  loop.post([] { throw std::runtime_error("first"); });
  loop.post([&] { ++ran; });
  // The error surfaces only after the pass has gone through the second item too, and the failed
  // item is not kept for a retry.
  EXPECT_THROW(loop.process_idle(), std::runtime_error);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(loop.pending_posts(), 0u);
}

TEST(MainLoop, SynchronizeBlocksUntilTheMainThreadRunsIt) {
  ManualClock clock;
  MainLoop loop(clock);
  // Atomic because this thread reads it while the worker may still be running.
  std::atomic<bool> returned{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    loop.synchronize([&] { ran_on = std::this_thread::get_id(); });
    returned = true;
  });
  while (loop.pending_posts() == 0) std::this_thread::yield();
  // Certain at this point: the item is queued, but no pass has run it yet.
  EXPECT_FALSE(returned.load());
  loop.process_idle();
  worker.join();
  EXPECT_TRUE(returned.load());
  // The function ran on this thread, not on the worker that asked for it.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(MainLoop, SynchronizeRethrowsToTheCaller) {
  ManualClock clock;
  MainLoop loop(clock);
  std::string caught;
  std::thread worker([&] {
    try {
      loop.synchronize([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  while (loop.pending_posts() == 0) std::this_thread::yield();
  EXPECT_EQ(loop.process_idle(), 1u);  // the error goes to the caller, not the loop
  worker.join();
  // Read only after the join, so the plain string needs no lock.
  EXPECT_EQ(caught, "boom");
}

TEST(MainLoop, SynchronizeOnTheMainThreadRunsInline) {
  ManualClock clock;
  MainLoop loop(clock);
  bool ran = false;
  // No process_idle follows, so the function must have run within the call itself.
  loop.synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(MainLoop, EndingLoopReleasesBlockedSynchronize) {
  ManualClock clock;
  // Held by pointer so that the test can end the loop while the worker is blocked in it.
  auto loop = std::make_unique<MainLoop>(clock);
  bool ran = false;
  bool closed = false;
  std::thread worker([&] {
    try {
      loop->synchronize([&] { ran = true; });
    } catch (const MainLoopClosed&) {
      closed = true;
    }
  });
  while (loop->pending_posts() == 0) std::this_thread::yield();
  loop.reset();
  worker.join();
  // The waiting function is dropped, not run, and its caller learns of it through MainLoopClosed.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(closed);
}

// The clock stands at 0, 99, 100, 200 and 1200 ms in turn. The repeating timer fires at 100 and
// 200; the single one, due at 150, fires in the pass at 200 and never again.
TEST(MainLoop, TimersFollowTheClock) {
  ManualClock clock;
  MainLoop loop(clock);
  int repeating = 0, once = 0;
  loop.set_timer(Millis(100), [&] { ++repeating; });
  loop.set_timer(Millis(150), [&] { ++once; }, false);
  loop.process_idle();
  EXPECT_EQ(repeating, 0);
  clock.advance(Millis(99));
  loop.process_idle();
  EXPECT_EQ(repeating, 0);
  clock.advance(Millis(1));
  loop.process_idle();
  EXPECT_EQ(repeating, 1);
  loop.process_idle();  // not due again until another interval passed
  EXPECT_EQ(repeating, 1);
  clock.advance(Millis(100));
  loop.process_idle();
  EXPECT_EQ(repeating, 2);
  EXPECT_EQ(once, 1);
  clock.advance(Millis(1000));
  loop.process_idle();
  EXPECT_EQ(once, 1);
  // Only the repeating timer is left; the other went away once it had fired.
  EXPECT_EQ(loop.timer_count(), 1u);
}

TEST(MainLoop, TimerCanKillAnotherDueTimer) {
  ManualClock clock;
  MainLoop loop(clock);
  int second = 0;
  TimerId victim;
  // Captures victim by reference, since its id is known only after the next line. Both timers fall
  // due at 10 ms, and the one set first must run first for the kill to matter.
  loop.set_timer(Millis(10), [&] { loop.kill_timer(victim); });
  victim = loop.set_timer(Millis(10), [&] { ++second; });
  clock.advance(Millis(10));
  loop.process_idle();
  EXPECT_EQ(second, 0);
  // The killer itself repeats and stays.
  EXPECT_EQ(loop.timer_count(), 1u);
}

TEST(Application, OneAtATimeWithRecordedDialogsAndCursor) {
  ManualClock clock;
  {
    Application app(clock);
    EXPECT_EQ(Application::current(), &app);
    // Refused because app is still alive.
    EXPECT_THROW(Application second(clock), std::logic_error);
    app.dialogs().script_answer(true);
    EXPECT_TRUE(app.dialogs().ask_yes_no("Restart?"));
    // With no scripted answer left, a question counts as answered no.
    EXPECT_FALSE(app.dialogs().ask_yes_no("Again?"));  // script used up
    app.dialogs().show_error("Failed");
    ASSERT_EQ(app.dialogs().shown().size(), 3u);
    EXPECT_EQ(app.dialogs().shown()[0].text, "Restart?");
    EXPECT_TRUE(app.dialogs().shown()[0].answer);
    EXPECT_FALSE(app.dialogs().shown()[1].answer);
    EXPECT_EQ(app.dialogs().shown()[2].kind, Dialogs::Kind::Error);
    app.screen().set_cursor(Cursor::HourGlass);
    EXPECT_EQ(app.screen().cursor(), Cursor::HourGlass);
    EXPECT_EQ(app.screen().changes().size(), 1u);
  }
  // The inner block has ended app by now, which must clear the current application.
  EXPECT_EQ(Application::current(), nullptr);
}

}  // namespace
}  // namespace host
