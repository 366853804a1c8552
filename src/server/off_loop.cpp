/*
 * Runs queued jobs one after another on a single worker thread and sends their responses through a
 * stored sender. The mutex guards the queue, the sender and the worker handle, while jobs and
 * sends run outside it so that they do not hold up queue().
 */
#include "server/off_loop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "server/transport_thread.h"

namespace server {

struct OffLoop::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  MessageSender sender;
  std::thread worker;
  std::atomic<bool> stop{false};

  void work() {
    while (true) {
      Job job;
      MessageSender reply_to;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stop.load() || !jobs.empty(); });
        if (stop.load()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        reply_to = sender;
      }
      Response response = job(stop);
      if (!stop.load()) reply_to.send(std::move(response));
    }
  }
};

OffLoop::OffLoop() : state_(std::make_unique<State>()) {}
OffLoop::OffLoop(OffLoop&&) noexcept = default;
OffLoop::~OffLoop() { stop(); }

void OffLoop::set_sender(MessageSender sender) {
  std::lock_guard lock(state_->mutex);
  state_->sender = std::move(sender);
}

void OffLoop::queue(Job job) {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (s.stop.load()) return;
    s.jobs.push_back(std::move(job));
    if (!s.worker.joinable()) s.worker = spawn_guarded("off-loop", [&s] { s.work(); });
  }
  s.wake.notify_one();
}

void OffLoop::stop() {
  // A moved-from object has no state left to stop.
  if (!state_) return;
  State& s = *state_;
  std::deque<Job> dropped;
  std::thread worker;
  {
    std::lock_guard lock(s.mutex);
    s.stop.store(true);
    dropped.swap(s.jobs);
    worker = std::move(s.worker);
    s.sender.reset();
  }
  s.wake.notify_all();
  // The join comes after the lock is released, because the worker needs the mutex to wake and see
  // the stop flag. A second stop() finds no thread here.
  if (worker.joinable()) worker.join();
}

}  // namespace server
