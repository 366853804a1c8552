/*
 * Runs task bodies on threads of their own, records how they ended and lets other threads wait for
 * that end or for a cancellation. Starting a task passes its body to one shared worker registry,
 * which keeps the thread until it has been joined. The worker turns the body's return or exception
 * into a final status, stores the failure before that status and wakes the waiters. Cancellation
 * is cooperative: a source changes its state and sets its event, and a running body has to notice
 * this itself. Waits on the main thread can be cut into short slices so that posted work still
 * runs.
 */
#include "foundation/threading.h"

#include <algorithm>
#include <thread>

#include "host/application.h"

namespace halvik {

EAggregateException::EAggregateException(std::vector<std::exception_ptr> inner)
    : Exception("Task error."), inner_(std::move(inner)) {}

// An aggregate holding one error "late" reads "Task error.\r\nlate"; further inner exceptions add
// a line each.
std::string EAggregateException::ToString() const {
  std::string text = what();
  for (const auto& e : inner_) text += "\r\n" + ExceptionText(e);
  return text;
}

// The type behind an exception pointer can be found only by rethrowing it, so the handlers do the
// sorting. Null gives an empty text.
std::string ExceptionText(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const Exception& ours) {
    return ours.ToString();
  } catch (const std::exception& other) {
    return other.what();
  } catch (...) {
    return "Unknown exception";
  }
}

// An aggregate counts as a cancellation as soon as one of its inner exceptions does, at any depth,
// because the test calls itself for them. Null and an empty aggregate do not count.
bool IsCancellationException(const std::exception_ptr& e) {
  if (!e) return false;
  try {
    std::rethrow_exception(e);
  } catch (const EOperationCanceled&) {
    return true;
  } catch (const ETaskCanceledException&) {
    return true;
  } catch (const EAggregateException& aggregate) {
    return std::any_of(aggregate.Inner().begin(), aggregate.Inner().end(), IsCancellationException);
  } catch (...) {
    return false;
  }
}

void TManualResetEvent::SetEvent() {
  std::lock_guard lock(mutex_);
  set_ = true;
  cv_.notify_all();
  // Listeners run with this event's lock held, and again on each SetEvent, even if the event was
  // set already. They must be brief and must not call back into the event.
  for (auto& [id, listener] : listeners_) listener();
}

// The listener is not called for an event that is already set, so the caller has to check the
// state itself after adding it. The returned id is what RemoveListener needs.
uint64_t TManualResetEvent::AddListener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listeners_.emplace_back(++next_listener_, std::move(listener));
  return next_listener_;
}

// It takes the lock under which SetEvent calls the listeners, so once it returns the listener is
// not running and will not be called again. An unknown id changes nothing.
void TManualResetEvent::RemoveListener(uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void TManualResetEvent::ResetEvent() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool TManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

// Leaves the event set, so later waits succeed too. The condition is tested before sleeping, which
// makes an earlier SetEvent count and a time-out of 0 a plain poll.
bool TManualResetEvent::WaitFor(uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  if (timeoutMs == kInfinite) {
    cv_.wait(lock, [&] { return set_; });
    return true;
  }
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return set_; });
}

void TAutoResetEvent::SetEvent() {
  std::lock_guard lock(mutex_);
  set_ = true;
  // One waiter is enough, since the first to wake takes the signal. Several calls before a wait
  // leave a single signal.
  cv_.notify_one();
}

bool TAutoResetEvent::WaitFor(uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  bool signalled = timeoutMs == kInfinite
                       ? (cv_.wait(lock, [&] { return set_; }), true)
                       : cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return set_; });
  // Clears the signal under the same lock that saw it, so two waiters cannot both take it. After a
  // time-out it is already clear.
  set_ = false;
  return signalled;
}

TCancellationToken TCancellationToken::None() {
  // One source in state 0 serves all callers; Cancel moves on from state 1 only, so it cannot be
  // cancelled by one of them.
  static const auto source = std::make_shared<TCancellationTokenSource>(0);
  return {source};
}

TCancellationToken TCancellationToken::Canceled() {
  static const auto source = std::make_shared<TCancellationTokenSource>(3);
  return {source};
}

bool TCancellationToken::IsCancellationRequested() const { return Source && Source->IsCancellationRequested(); }

// The event belongs to the source, so a reference from GetWaitHandle must not be used after the
// source has gone.
TCancellationTokenSource::~TCancellationTokenSource() { delete event_.load(std::memory_order_acquire); }

// Makes the event on the first request. Threads that arrive together each build one, but the
// exchange lets a single one in and the others delete theirs, so all get the same event.
TManualResetEvent& TCancellationTokenSource::GetWaitHandle() {
  TManualResetEvent* event = event_.load(std::memory_order_acquire);
  if (!event) {
    auto* fresh = new TManualResetEvent(false);
    if (event_.compare_exchange_strong(event, fresh, std::memory_order_acq_rel)) {
      event = fresh;
    } else {
      delete fresh;  // lost the race; event holds the winner's
    }
  }
  // A source cancelled before its event existed had nothing to set, so that is made up for here.
  if (IsCancellationRequested()) event->SetEvent();
  return *event;
}

void TCancellationTokenSource::Cancel() {
  if (state_.load(std::memory_order_acquire) > 1) return;
  int32_t expected = 1;
  // The state goes from 1 through 2 to 3, and the exchange lets one of several callers make the
  // change. A source in state 0 fails the exchange and stays as it is.
  if (state_.compare_exchange_strong(expected, 2, std::memory_order_acq_rel))
    state_.exchange(3, std::memory_order_acq_rel);
  if (TManualResetEvent* event = event_.load(std::memory_order_acquire)) {
    // The check keeps the event of a source in state 0 unset.
    if (IsCancellationRequested()) event->SetEvent();
  }
}

bool ITask<void>::Wait(TTimeSpan timeout) {
  if (timeout.count() < 0) throw EArgumentOutOfRangeException("Invalid Timeout value");
  // A tick is 100 nanoseconds, and a part of a millisecond is dropped: 9999 ticks give 0, a poll.
  // The sign was tested before this because -1 would also give 0.
  int64_t ms = timeout.count() / 10000;
  if (ms >= (int64_t(1) << 31)) throw EArgumentOutOfRangeException("Invalid Timeout value");
  return Wait(static_cast<uint32_t>(ms));
}

// The continuation is a task with its own worker, which blocks until the antecedent has ended;
// nothing is registered with the antecedent. The captured pointer keeps the antecedent alive
// meanwhile.
std::shared_ptr<ITask<>> ITask<void>::ContinueWith(TTaskContinuationAction action, bool onlyIfNotCanceled) {
  std::shared_ptr<ITask<>> antecedent = shared_from_this();
  return TTask<>::Run([antecedent, action = std::move(action), onlyIfNotCanceled] {
    try {
      antecedent->Wait();
    } catch (...) {
      // The continuation runs whatever became of its antecedent.
    }
    // Returning here still ends the continuation normally. A faulted antecedent is not a cancelled
    // one, so the action runs and can inspect the failure.
    if (onlyIfNotCanceled && antecedent->GetIsCanceled()) return;
    if (action) action(antecedent);
  });
}

namespace {

// Every worker thread, so that none outlives the plug-in.
class WorkerRegistry {
public:
  // A std::thread destroyed while still joinable terminates the process, so the remaining workers
  // are cancelled and joined first.
  ~WorkerRegistry() { cancel_and_join(); }

  void spawn(std::shared_ptr<ICancellationTokenSource> source, std::function<void()> body) {
    // Held until the entry is in live_. A body that ends at once needs this lock to report its id,
    // so the id cannot turn up before its entry.
    std::lock_guard lock(mutex_);
    reap_locked();
    uint64_t id = ++next_id_;
    std::thread thread([this, id, body = std::move(body)]() mutable {
      {
        std::function<void()> run = std::move(body);
        run();
      }  // the task's reference goes before the worker counts as finished
      std::lock_guard lock(mutex_);
      finished_.push_back(id);
      finished_cv_.notify_all();
    });
    live_.push_back(Worker{id, std::move(thread), std::move(source)});
  }

  // Cancels the listed workers and joins them, and repeats because a body may have started another
  // task meanwhile; it ends when a pass finds the list empty. It must not be called from a worker,
  // which would have to join itself.
  void cancel_and_join() {
    for (;;) {
      std::vector<Worker> taken;
      {
        std::lock_guard lock(mutex_);
        for (Worker& w : live_)
          if (w.source) w.source->Cancel();
        // The list is taken out under the lock but joined without it, because a finishing worker
        // needs the lock to report. Joining under it would deadlock.
        taken.swap(live_);
        finished_.clear();
      }
      if (taken.empty()) return;
      for (Worker& w : taken)
        if (w.thread.joinable()) w.thread.join();
    }
  }

  // Each finishing worker wakes this wait, and the condition joins those that have reported before
  // it looks at the list. A time-out of 0 checks once.
  bool wait_all(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return finished_cv_.wait_for(lock, timeout, [&] {
      reap_locked();
      return live_.empty();
    });
  }

  // Counts the workers that have not yet reported their end. A task is marked complete a little
  // before that, so its worker may still be counted just after a wait on the task returns.
  size_t live_count() {
    std::lock_guard lock(mutex_);
    reap_locked();
    return live_.size();
  }

private:
  struct Worker {
    uint64_t id;
    std::thread thread;
    std::shared_ptr<ICancellationTokenSource> source;
  };

  // A finished worker only has to leave its lambda, so joining is brief.
  void reap_locked() {
    for (uint64_t id : finished_) {
      auto it = std::find_if(live_.begin(), live_.end(), [&](const Worker& w) { return w.id == id; });
      // Workers taken by cancel_and_join still report their ids, which then have no entry here.
      if (it == live_.end()) continue;
      it->thread.join();
      live_.erase(it);
    }
    finished_.clear();
  }

  std::mutex mutex_;
  std::condition_variable finished_cv_;
  std::vector<Worker> live_;
  std::vector<uint64_t> finished_;
  uint64_t next_id_ = 0;
};

WorkerRegistry& registry() {
  static WorkerRegistry workers;
  return workers;
}

void assert_main_thread() {
  host::Application* app = host::Application::current();
  // A missing application and a call from another thread give the same error.
  if (!app || !app->main_loop().is_main_thread()) throw EAssertionFailed("MainThread");
}

}  // namespace

namespace detail {

// finish stores the failure before the final status, so it is read only after that status has been
// seen. A task that has not ended gives null.
std::shared_ptr<EAggregateException> TaskCore::exception() const {
  if (status() < TTaskStatus::RanToCompletion) return nullptr;
  return failure_;
}

void TaskCore::start(std::shared_ptr<ITask<>> keep_alive, std::function<void()> body) {
  // The exchange lets a single caller through, and the flag stays set after the end, so a task
  // runs at most once.
  if (started_.exchange(true, std::memory_order_acq_rel)) throw EInvalidOperation("Start");
  try {
    // The lambda uses this, and keep_alive is what keeps it valid when the caller drops its last
    // reference during the run.
    registry().spawn(token_.Source, [this, keep_alive = std::move(keep_alive), body = std::move(body)]() mutable {
      run(body);
      body = nullptr;  // releases what the function holds, such as an antecedent
    });
  } catch (...) {
    // No thread could be made: the task fails rather than never ending.
    finish(TTaskStatus::Faulted, std::make_shared<EAggregateException>(std::vector{std::current_exception()}));
    // The waiters see a faulted task, and the caller of Start gets the original exception as well.
    throw;
  }
}

void TaskCore::run(const std::function<void()>& body) {
  status_.store(static_cast<uint8_t>(TTaskStatus::Running), std::memory_order_release);
  try {
    // Thrown inside the try so that it takes the same path as a cancellation from the body. The
    // token is not looked at again: a body that ignores a later cancellation and returns still
    // ends as RanToCompletion.
    if (token_.IsCancellationRequested()) throw EOperationCanceled();
    body();
  } catch (...) {
    std::exception_ptr e = std::current_exception();
    // The exception decides, not the token, so a body can cancel its own task by throwing.
    if (IsCancellationException(e)) {
      finish(TTaskStatus::Canceled,
             std::make_shared<EAggregateException>(std::vector{std::make_exception_ptr(ETaskCanceledException())}));
    } else {
      finish(TTaskStatus::Faulted, std::make_shared<EAggregateException>(std::vector{e}));
    }
    return;
  }
  finish(TTaskStatus::RanToCompletion, nullptr);
}

void TaskCore::finish(TTaskStatus status, std::shared_ptr<EAggregateException> failure) {
  // Changing the status under the lock keeps a waiter from testing it and then going to sleep just
  // after the notification.
  std::lock_guard lock(mutex_);
  failure_ = std::move(failure);
  status_.store(static_cast<uint8_t>(status), std::memory_order_release);
  completed_.notify_all();
}

bool TaskCore::wait_for_completion(std::chrono::milliseconds timeout) const {
  if (status() >= TTaskStatus::RanToCompletion) return true;
  std::unique_lock lock(mutex_);
  auto done = [&] { return status() >= TTaskStatus::RanToCompletion; };
  // The largest duration means no limit. It has to be kept away from wait_for, where adding it to
  // the current time would overflow.
  if (timeout == std::chrono::milliseconds::max()) {
    completed_.wait(lock, done);
    return true;
  }
  return completed_.wait_for(lock, timeout, done);
}

// Returns when the task ends, the token is cancelled or the time runs out, and reports whether the
// task has ended. A cancelled token ends this wait and not the task.
bool TaskCore::wait_for_completion(std::chrono::milliseconds timeout, const TCancellationToken& token) const {
  if (status() >= TTaskStatus::RanToCompletion) return true;
  if (!token.Source) return wait_for_completion(timeout);
  // The token's event wakes this wait as completion does.
  TManualResetEvent& cancelled = token.Source->GetWaitHandle();
  const uint64_t listener = cancelled.AddListener([this] {
    // The token's state is not guarded by this mutex. Without the lock the notification could fall
    // between a waiter's test and its sleep and be lost.
    std::lock_guard lock(mutex_);
    completed_.notify_all();
  });
  {
    std::unique_lock lock(mutex_);
    auto done = [&] { return status() >= TTaskStatus::RanToCompletion || token.IsCancellationRequested(); };
    if (timeout == std::chrono::milliseconds::max()) completed_.wait(lock, done);
    else completed_.wait_for(lock, timeout, done);
  }
  // Done after the task's lock is released. SetEvent holds the event's lock while the listener
  // takes the task's, so the opposite order here could deadlock. The listener uses this, so it
  // must not stay registered.
  cancelled.RemoveListener(listener);
  return status() >= TTaskStatus::RanToCompletion;
}

bool TaskCore::wait(uint32_t milliseconds) {
  // A task that ended before the call gives true even if it failed; the failure is raised only by
  // a wait that sees the end.
  if (status() >= TTaskStatus::RanToCompletion) return true;
  auto timeout = milliseconds == kInfinite ? std::chrono::milliseconds::max() : std::chrono::milliseconds(milliseconds);
  if (!wait_for_completion(timeout)) return false;
  raise_failure();
  return true;
}

void TaskCore::raise_failure() const {
  // Throws a new aggregate around the same inner exceptions, so waiters do not share one exception
  // object.
  if (auto failure = exception()) throw EAggregateException(failure->Inner());
}

}  // namespace detail

std::shared_ptr<ITask<>> TTask<void>::Run(std::function<void()> proc) {
  // The procedure runs as an int task with a dummy result of 0, and callers see only its untyped
  // side.
  auto task = TTask<int>::Create([proc = std::move(proc)] {
    proc();
    return 0;
  });
  task->Start();
  return task;
}

// Waits on the main thread and reports whether the task ended, without raising its failure. With
// idle processing a wait of 30 ms is made of slices of at most 5 ms, with posted work run before
// each. A time-out of 0 leaves the loop before any idle work is done.
bool WaitForTask(const std::shared_ptr<ITask<>>& task, uint32_t timeoutMs, bool processIdle) {
  assert_main_thread();
  if (!task) throw EArgumentNilException("task must not be nil.");
  if (task->GetIsCompleted()) return true;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // With idle processing the wait is sliced so posted work still runs.
  constexpr auto kSlice = std::chrono::milliseconds(5);
  while (!task->GetIsCompleted()) {
    auto remaining = std::chrono::milliseconds::max();
    if (timeoutMs != kInfinite) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      if (elapsed.count() >= timeoutMs) break;
      remaining = std::chrono::milliseconds(timeoutMs) - elapsed;
    }
    if (processIdle) {
      if (host::Application* app = host::Application::current()) app->main_loop().process_idle();
      remaining = std::min(remaining, std::chrono::milliseconds(kSlice));
    }
    // This wait does not raise, so a faulted or cancelled task simply ends the loop.
    task->WaitForCompletion(remaining);
  }
  // Asked again because the task may have ended just as the time ran out.
  return task->GetIsCompleted();
}

void WaitWithBusyCursor(const std::shared_ptr<ITask<>>& task,
                        const std::function<void(const std::shared_ptr<ITask<>>&)>& onTimeout, int32_t timeoutMs) {
  assert_main_thread();
  if (!task) throw EArgumentNilException("task must not be nil.");
  if (task->GetIsCompleted()) return;
  host::Screen& screen = host::Application::current()->screen();
  // The cursor found here is what comes back on every way out, including an exception from the
  // callback.
  const host::Cursor saved = screen.cursor();
  screen.set_cursor(host::Cursor::HourGlass);
  try {
    // A time-out of 0 goes straight to the callback. A negative one turns into a very long wait:
    // -1 becomes 4294967295.
    if (timeoutMs != 0 && WaitForTask(task, static_cast<uint32_t>(timeoutMs), true)) {
      screen.set_cursor(saved);
      return;
    }
    // The task may have ended since the wait gave up, and the callback may itself bring about the
    // end, so the state is asked before each step.
    if (!task->GetIsCompleted() && onTimeout) onTimeout(task);
    if (!task->GetIsCompleted()) WaitForTask(task, kInfinite, true);
  } catch (...) {
    screen.set_cursor(saved);
    throw;
  }
  screen.set_cursor(saved);
}

// Only queues the procedure, even when called on the main thread, and needs an application to
// exist.
void QueueToMainThread(std::function<void()> proc) {
  host::Application* app = host::Application::current();
  if (!app) throw EInvalidOperation("No application to queue to.");
  app->main_loop().post(std::move(proc));
}

// An empty text stands for no task, a task that has not ended and one that succeeded alike.
std::string GetTaskErrorText(const std::shared_ptr<ITask<>>& task) {
  if (!task) return {};
  auto failure = task->GetException();
  return failure ? failure->ToString() : std::string();
}

void CancelAndJoinWorkers() { registry().cancel_and_join(); }

size_t LiveWorkerCount() { return registry().live_count(); }

bool WaitForWorkers(std::chrono::milliseconds timeout) { return registry().wait_all(timeout); }

}  // namespace halvik
