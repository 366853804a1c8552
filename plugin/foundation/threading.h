#pragma once
// Tasks, cancellation and waits on the main thread. A task runs one function
// on a worker thread of its own; its status is published with release
// ordering after its result or failure. Workers are kept in one registry so
// that unloading can cancel and join every one still alive.
#include <atomic>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace halvik {

class Exception : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  virtual std::string ToString() const { return what(); }
};

class EOperationCanceled : public Exception {
public:
  explicit EOperationCanceled(const std::string& message = "Operation Canceled.") : Exception(message) {}
};

class ETaskCanceledException : public Exception {
public:
  ETaskCanceledException() : Exception("Task Canceled") {}
};

class EInvalidOperation : public Exception {
  using Exception::Exception;
};
class EArgumentOutOfRangeException : public Exception {
  using Exception::Exception;
};
class EArgumentNilException : public Exception {
  using Exception::Exception;
};
class EAssertionFailed : public Exception {
  using Exception::Exception;
};

// "Task error." over an ordered list of inner exceptions.
class EAggregateException : public Exception {
public:
  explicit EAggregateException(std::vector<std::exception_ptr> inner);
  size_t Count() const { return inner_.size(); }
  std::exception_ptr InnerExceptions(size_t index) const { return inner_.at(index); }
  const std::vector<std::exception_ptr>& Inner() const { return inner_; }
  // The message, then CR LF and the text of each inner exception.
  std::string ToString() const override;

private:
  std::vector<std::exception_ptr> inner_;
};

// ToString of our exceptions, what() of others.
std::string ExceptionText(const std::exception_ptr& e);
bool IsCancellationException(const std::exception_ptr& e);

enum class TTaskStatus : uint8_t { Created = 0, Running = 3, RanToCompletion = 5, Canceled = 6, Faulted = 7 };

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
// A span of 100-nanosecond ticks.
using TTimeSpan = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;

class TManualResetEvent {
public:
  explicit TManualResetEvent(bool initiallySet) : set_(initiallySet) {}
  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  // True when the event was set within the time-out (kInfinite: no limit).
  bool WaitFor(uint32_t timeoutMs);
  // Calls the listener on each SetEvent, under the event's own lock, until
  // removed; it must not call back into the event. Lets one condition wait
  // also wake on this event.
  uint64_t AddListener(std::function<void()> listener);
  void RemoveListener(uint64_t id);

private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;
  uint64_t next_listener_ = 0;
  std::vector<std::pair<uint64_t, std::function<void()>>> listeners_;
};

// Wakes one waiter and resets itself; a time-out also leaves it reset.
class TAutoResetEvent {
public:
  explicit TAutoResetEvent(bool initiallySet) : set_(initiallySet) {}
  void SetEvent();
  bool WaitFor(uint32_t timeoutMs);

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_;
};

class ICancellationTokenSource;

// A token without source never cancels.
struct TCancellationToken {
  std::shared_ptr<ICancellationTokenSource> Source;

  static TCancellationToken Create(std::shared_ptr<ICancellationTokenSource> source) { return {std::move(source)}; }
  // The shared sources: one that never cancels, one cancelled from the start.
  static TCancellationToken None();
  static TCancellationToken Canceled();
  bool IsCancellationRequested() const;
};

class ICancellationTokenSource {
public:
  virtual ~ICancellationTokenSource() = default;
  virtual TCancellationToken GetToken() = 0;
  virtual bool IsCancellationRequested() const = 0;
  // Set once the source is cancelled.
  virtual TManualResetEvent& GetWaitHandle() = 0;
  virtual void Cancel() = 0;
};

class TCancellationTokenSource final : public ICancellationTokenSource,
                                       public std::enable_shared_from_this<TCancellationTokenSource> {
public:
  // State 0 never cancels, 1 may be cancelled, 2 is cancelling, 3 cancelled.
  explicit TCancellationTokenSource(int32_t state = 1) : state_(state) {}
  ~TCancellationTokenSource() override;
  static std::shared_ptr<TCancellationTokenSource> Create() { return std::make_shared<TCancellationTokenSource>(); }

  TCancellationToken GetToken() override { return {shared_from_this()}; }
  bool IsCancellationRequested() const override { return state_.load(std::memory_order_acquire) > 1; }
  TManualResetEvent& GetWaitHandle() override;
  void Cancel() override;
  int32_t State() const { return state_.load(std::memory_order_acquire); }

private:
  std::atomic<int32_t> state_;
  std::atomic<TManualResetEvent*> event_{nullptr};
};

template <class T = void>
class ITask;
using TTaskContinuationAction = std::function<void(const std::shared_ptr<ITask<>>&)>;

template <>
class ITask<void> : public std::enable_shared_from_this<ITask<void>> {
public:
  virtual ~ITask() = default;
  virtual TTaskStatus GetStatus() const = 0;
  bool GetIsCanceled() const { return GetStatus() == TTaskStatus::Canceled; }
  bool GetIsFaulted() const { return GetStatus() == TTaskStatus::Faulted; }
  bool GetIsCompleted() const { return GetStatus() >= TTaskStatus::RanToCompletion; }
  // The stored failure, null until the task faulted or was cancelled.
  virtual std::shared_ptr<EAggregateException> GetException() const = 0;
  // Throws EInvalidOperation "Start" unless the task is still created.
  virtual void Start() = 0;
  void Wait() { Wait(kInfinite); }
  // True at once when already completed. Otherwise waits; when the task
  // completed meanwhile, throws its failure, if any.
  virtual bool Wait(uint32_t milliseconds) = 0;
  bool Wait(TTimeSpan timeout);
  // Waits for the task, ignoring its failure, then runs the action with it,
  // except when onlyIfNotCanceled is set and the task was cancelled.
  std::shared_ptr<ITask<>> ContinueWith(TTaskContinuationAction action, bool onlyIfNotCanceled = false);
  // Waits at most timeout for completion; never throws the task's failure.
  virtual bool WaitForCompletion(std::chrono::milliseconds timeout) const = 0;
  // The same, ending early when the token is cancelled; true when completed.
  virtual bool WaitForCompletion(std::chrono::milliseconds timeout, const TCancellationToken& token) const = 0;
};

template <class T>
class ITask : public ITask<void> {
public:
  // Waits when needed, then throws the failure or gives the result.
  virtual T GetResult() = 0;

  using ITask<void>::ContinueWith;
  template <class F>
    requires std::invocable<F&, const std::shared_ptr<ITask<T>>&> &&
             (!std::invocable<F&, const std::shared_ptr<ITask<>>&>)
  std::shared_ptr<ITask<>> ContinueWith(F action, bool onlyIfNotCanceled = false) {
    return ContinueWith(
        [action = std::move(action)](const std::shared_ptr<ITask<>>& antecedent) mutable {
          action(std::static_pointer_cast<ITask<T>>(antecedent));
        },
        onlyIfNotCanceled);
  }
};

namespace detail {

// What every task shares regardless of its result type.
class TaskCore {
public:
  explicit TaskCore(TCancellationToken token) : token_(std::move(token)) {}
  TTaskStatus status() const { return static_cast<TTaskStatus>(status_.load(std::memory_order_acquire)); }
  std::shared_ptr<EAggregateException> exception() const;
  // Hands the body to a new registered worker that holds keep_alive.
  void start(std::shared_ptr<ITask<>> keep_alive, std::function<void()> body);
  // The worker's part: status 3, token check, body, final status.
  void run(const std::function<void()>& body);
  bool wait(uint32_t milliseconds);
  bool wait_for_completion(std::chrono::milliseconds timeout) const;
  bool wait_for_completion(std::chrono::milliseconds timeout, const TCancellationToken& token) const;
  // Throws a new EAggregateException over the stored inner exceptions.
  void raise_failure() const;

private:
  void finish(TTaskStatus status, std::shared_ptr<EAggregateException> failure);

  TCancellationToken token_;
  std::atomic<bool> started_{false};
  std::atomic<uint8_t> status_{0};
  std::shared_ptr<EAggregateException> failure_;  // written before the final status
  mutable std::mutex mutex_;
  mutable std::condition_variable completed_;
};

}  // namespace detail

template <class T = void>
class TTask final : public ITask<T> {
public:
  TTask(std::function<T()> func, TCancellationToken token) : func_(std::move(func)), core_(std::move(token)) {}

  // A task in status 0; Start runs it.
  static std::shared_ptr<ITask<T>> Create(std::function<T()> func, TCancellationToken token = TCancellationToken::None()) {
    return std::make_shared<TTask>(std::move(func), std::move(token));
  }

  TTaskStatus GetStatus() const override { return core_.status(); }
  std::shared_ptr<EAggregateException> GetException() const override { return core_.exception(); }
  void Start() override {
    core_.start(this->shared_from_this(), [this] {
      std::function<T()> func = std::move(func_);  // released once it ran
      result_ = func();
    });
  }
  using ITask<void>::Wait;
  bool Wait(uint32_t milliseconds) override { return core_.wait(milliseconds); }
  bool WaitForCompletion(std::chrono::milliseconds timeout) const override {
    return core_.wait_for_completion(timeout);
  }
  bool WaitForCompletion(std::chrono::milliseconds timeout, const TCancellationToken& token) const override {
    return core_.wait_for_completion(timeout, token);
  }
  T GetResult() override {
    if (!this->GetIsCompleted()) Wait();
    core_.raise_failure();
    return *result_;
  }

private:
  std::function<T()> func_;
  std::optional<T> result_;  // written before status 5
  detail::TaskCore core_;
};

// The plain task: a procedure run as an Integer task that gives 0.
template <>
class TTask<void> {
public:
  static std::shared_ptr<ITask<>> Run(std::function<void()> proc);
};

// Main thread only ("MainThread"). Runs idle processing between short waits
// when processIdle is set; kInfinite means no limit. True when completed.
bool WaitForTask(const std::shared_ptr<ITask<>>& task, uint32_t timeoutMs = kInfinite, bool processIdle = true);
// Main thread only. Shows the hourglass while waiting; after timeoutMs (0:
// at once) calls onTimeout once and then waits without limit. The cursor is
// restored whatever happens.
void WaitWithBusyCursor(const std::shared_ptr<ITask<>>& task,
                        const std::function<void(const std::shared_ptr<ITask<>>&)>& onTimeout, int32_t timeoutMs);
// Always queued, never run inline.
void QueueToMainThread(std::function<void()> proc);
std::string GetTaskErrorText(const std::shared_ptr<ITask<>>& task);

// Cancels every live worker's token and joins them all; for unloading.
void CancelAndJoinWorkers();
size_t LiveWorkerCount();
// Waits until every worker has finished, at most timeout; true if none is
// left. Workers started meanwhile are waited for too.
bool WaitForWorkers(std::chrono::milliseconds timeout);

}  // namespace halvik
