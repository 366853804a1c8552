/*
 * Work from other threads enters a mutex-guarded queue and runs when the main thread calls
 * process_idle(), which swaps the queue out so that no lock is held while work runs. A synchronous
 * caller also waits on a SyncState shared with its queued item, which ends either done, perhaps
 * with an error, or closed by the destructor. Timers take no lock, since setting, killing and
 * firing them are confined to the main thread.
 */
#include "host/main_loop.h"

#include <algorithm>
#include <string>

namespace host {

Millis SystemClock::now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

struct MainLoop::SyncState {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  bool closed = false;
  std::exception_ptr error;
};

MainLoop::MainLoop(Clock& clock) : clock_(clock), main_thread_(std::this_thread::get_id()) {}

MainLoop::~MainLoop() {
  std::deque<Item> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  for (Item& item : dropped) {
    if (!item.sync) continue;
    std::lock_guard lock(item.sync->mutex);
    item.sync->closed = true;
    item.sync->done_cv.notify_all();
  }
}

void MainLoop::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (!closed_) queue_.push_back(Item{std::move(fn), nullptr});
}

void MainLoop::synchronize(std::function<void()> fn) {
  if (is_main_thread()) {
    // Queueing here would deadlock: this thread would wait for work that only it can run.
    fn();
    return;
  }
  auto state = std::make_shared<SyncState>();
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the push, so an item is either refused or found by the
    // destructor, never left with its caller waiting.
    if (closed_) throw MainLoopClosed();
    queue_.push_back(Item{std::move(fn), state});
  }
  std::unique_lock lock(state->mutex);
  state->done_cv.wait(lock, [&] { return state->done || state->closed; });
  if (state->error) std::rethrow_exception(state->error);
  if (!state->done) throw MainLoopClosed();
}

void MainLoop::check_main_thread(const char* what) const {
  if (!is_main_thread()) throw std::logic_error(std::string(what) + " off the main thread");
}

size_t MainLoop::process_idle() {
  check_main_thread("process_idle");
  std::deque<Item> batch;
  {
    std::lock_guard lock(mutex_);
    // Work posted by a running item lands in the emptied queue and waits for the next call, so an
    // item that reposts itself cannot hold this loop.
    batch.swap(queue_);
  }
  std::exception_ptr first_error;
  size_t ran = 0;
  for (Item& item : batch) {
    std::exception_ptr error;
    try {
      item.fn();
    } catch (...) {
      error = std::current_exception();
    }
    ++ran;
    if (item.sync) {
      // The loop lets go of the state before the caller wakes: the caller,
      // still waiting, holds the last reference, so the error is released on
      // its thread after its handler is done with it.
      SyncState* sync = item.sync.get();
      std::unique_lock lock(sync->mutex);
      sync->done = true;
      sync->error = std::move(error);  // the caller gets it, not the loop
      item.sync.reset();
      sync->done_cv.notify_all();
      lock.unlock();
    } else if (error && !first_error) {
      first_error = error;
    }
  }

  // A timer's work may set or kill timers, so due ones are picked by id first.
  const Millis now = clock_.now();
  std::vector<TimerId> due;
  for (const Timer& t : timers_)
    if (t.due <= now) due.push_back(t.id);
  for (TimerId id : due) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) continue;
    // Copied, and the timer rescheduled or erased before the call, because the work may change
    // timers_ and invalidate the iterator.
    std::function<void()> fn = it->fn;
    if (it->repeat)
      it->due = now + it->interval;
    else
      timers_.erase(it);
    ++ran;
    try {
      fn();
    } catch (...) {
      if (!first_error) first_error = std::current_exception();
    }
  }
  if (first_error) std::rethrow_exception(first_error);
  return ran;
}

TimerId MainLoop::set_timer(Millis interval, std::function<void()> fn, bool repeat) {
  check_main_thread("set_timer");
  TimerId id{++next_timer_};
  timers_.push_back(Timer{id, interval, clock_.now() + interval, repeat, std::move(fn)});
  return id;
}

void MainLoop::kill_timer(TimerId id) {
  check_main_thread("kill_timer");
  std::erase_if(timers_, [&](const Timer& t) { return t.id == id; });
}

size_t MainLoop::pending_posts() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

size_t MainLoop::timer_count() const { return timers_.size(); }

}  // namespace host
