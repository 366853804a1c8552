/*
 * Drives timers with a hand-moved clock: time passes through advance(), and a due event runs when
 * process_idle() is called. So the checks compare exact due times without waiting.
 */
#include "host/timer.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Timer, FiresEveryIntervalWhileEnabledAndRestartsOnANewInterval) {
  ManualClock clock;
  MainLoop loop(clock);
  Timer timer(loop, Millis(100));
  int fired = 0;
  timer.on_timer = [&] { ++fired; };
  EXPECT_FALSE(timer.enabled());
  EXPECT_EQ(timer.due(), std::nullopt);
  clock.advance(Millis(500));
  loop.process_idle();
  EXPECT_EQ(fired, 0);  // created disabled

  timer.set_enabled(true);
  // The clock stood at 500 when the timer was enabled, so 500 + 100.
  EXPECT_EQ(timer.due(), Millis(600));
  clock.advance(Millis(99));
  loop.process_idle();
  EXPECT_EQ(fired, 0);
  clock.advance(Millis(1));
  loop.process_idle();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(timer.due(), Millis(700));

  // A new interval counts from the change.
  clock.advance(Millis(50));
  timer.set_interval(Millis(200));
  // Changed at 650, so 650 + 200; the old due time of 700 is dropped.
  EXPECT_EQ(timer.due(), Millis(850));
  clock.advance(Millis(150));
  loop.process_idle();
  EXPECT_EQ(fired, 1);
  clock.advance(Millis(50));
  loop.process_idle();
  EXPECT_EQ(fired, 2);

  // Enabling an enabled timer does not restart it; disabling stops it.
  clock.advance(Millis(100));
  timer.set_enabled(true);
  // Still 850 + 200 from the last firing, though the clock now reads 950.
  EXPECT_EQ(timer.due(), Millis(1050));
  timer.set_enabled(false);
  clock.advance(Millis(1000));
  loop.process_idle();
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(loop.timer_count(), 0u);
  // A disabled timer keeps its new interval for the next start.
  timer.set_interval(Millis(10));
  EXPECT_FALSE(timer.enabled());
  EXPECT_EQ(timer.interval(), Millis(10));
}

TEST(Timer, ItsEventMayDisableItAndTheTimerGoesWithItsOwner) {
  ManualClock clock;
  MainLoop loop(clock);
  int fired = 0;
  {
    Timer timer(loop, Millis(10));
    timer.on_timer = [&] {
      ++fired;
      // Stops the timer from inside its own callback, while the loop is running it.
      timer.set_enabled(false);
    };
    timer.set_enabled(true);
    clock.advance(Millis(10));
    loop.process_idle();
    clock.advance(Millis(10));
    loop.process_idle();
    EXPECT_EQ(fired, 1);
    // Leaves it running, so the destructor has a timer to take off the loop.
    timer.set_enabled(true);
  }
  EXPECT_EQ(loop.timer_count(), 0u);
  clock.advance(Millis(10));
  loop.process_idle();
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace host
