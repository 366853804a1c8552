#pragma once
// The main thread's loop: its identity, work posted from any thread,
// synchronous hand-over, and timers on an injectable clock. Nothing runs
// until the main thread calls process_idle().
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/clock.h"

namespace host {

// Thrown to a synchronize() caller whose loop ended before running its work.
class MainLoopClosed : public std::runtime_error {
public:
  MainLoopClosed() : std::runtime_error("The main loop has ended.") {}
};

struct TimerId {
  uint32_t value = 0;
  friend bool operator==(TimerId, TimerId) = default;
};

class MainLoop {
public:
  // The constructing thread becomes the main thread.
  explicit MainLoop(Clock& clock);
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  std::thread::id main_thread() const { return main_thread_; }
  Clock& clock() const { return clock_; }

  // Queues fn for the next process_idle(); never runs it inline. Work posted
  // after the loop ended is dropped.
  void post(std::function<void()> fn);
  // Runs fn on the main thread and returns when it ran, rethrowing what it
  // threw. On the main thread it runs inline.
  void synchronize(std::function<void()> fn);

  // Main thread only: runs the work queued before the call, then every due
  // timer once. An exception of one item does not stop the others; the first
  // is rethrown at the end. Returns how many items ran.
  size_t process_idle();

  // Timers belong to the main thread; other threads get std::logic_error.
  TimerId set_timer(Millis interval, std::function<void()> fn, bool repeat = true);
  void kill_timer(TimerId id);
  size_t pending_posts() const;
  size_t timer_count() const;

private:
  void check_main_thread(const char* what) const;
  struct SyncState;
  struct Item {
    std::function<void()> fn;
    std::shared_ptr<SyncState> sync;  // set for synchronize()
  };
  struct Timer {
    TimerId id;
    Millis interval;
    Millis due;
    bool repeat;
    std::function<void()> fn;
  };

  Clock& clock_;
  std::thread::id main_thread_;
  mutable std::mutex mutex_;
  std::deque<Item> queue_;
  bool closed_ = false;
  std::vector<Timer> timers_;  // main thread only
  uint32_t next_timer_ = 0;
};

}  // namespace host
