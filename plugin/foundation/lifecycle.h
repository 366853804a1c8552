#pragma once
// The plug-in's one way of undoing a registration: every registration
// returns an IDisposable.
#include <atomic>
#include <functional>
#include <memory>

namespace halvik {

class IDisposable {
public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
};
using Disposable = std::shared_ptr<IDisposable>;

class TEmptyDisposable final : public IDisposable {
public:
  void Dispose() override {}
};

// The shared empty disposable.
Disposable EmptyDisposable();

// Runs its procedure at most once, however often and from however many
// threads it is disposed; the procedure (and what it holds) is released
// right after it ran.
class TDelegatedDisposable final : public IDisposable {
public:
  explicit TDelegatedDisposable(std::function<void()> proc) : proc_(std::move(proc)) {}
  void Dispose() override;

private:
  std::atomic<bool> disposed_{false};
  std::function<void()> proc_;
};

Disposable CreateDisposable(std::function<void()> proc);

}  // namespace halvik
