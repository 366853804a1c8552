#include "foundation/lifecycle.h"

namespace halvik {

Disposable EmptyDisposable() {
  static const Disposable empty = std::make_shared<TEmptyDisposable>();
  return empty;
}

void TDelegatedDisposable::Dispose() {
  if (disposed_.exchange(true, std::memory_order_acq_rel)) return;
  // Only the first caller gets here, so proc_ is no longer shared.
  std::function<void()> proc = std::move(proc_);
  proc_ = nullptr;
  if (proc) proc();
}

Disposable CreateDisposable(std::function<void()> proc) {
  return std::make_shared<TDelegatedDisposable>(std::move(proc));
}

}  // namespace halvik
