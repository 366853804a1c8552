#pragma once
// The kit's disposables: the plug-in's own IDisposable, the shared empty
// one, the delegated one (its procedure runs once however often it is
// disposed), and the disposer of an IDE item added under an index.
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "foundation/lifecycle.h"
#include "foundation/threading.h"

namespace ambrel {

using halvik::Disposable;
using halvik::EAssertionFailed;
using halvik::EmptyDisposable;
using halvik::IDisposable;
using halvik::TDelegatedDisposable;
using halvik::TEmptyDisposable;

inline Disposable CreateDelegatedDisposable(std::function<void()> proc) {
  return halvik::CreateDisposable(std::move(proc));
}

// Raises EAssertionFailed with the message when the condition fails.
inline void Assert(bool condition, const char* message = "Assertion failure") {
  if (!condition) throw EAssertionFailed(message);
}

using TNotifierIndex = int32_t;
using TNotifierDisposeProc = std::function<void(TNotifierIndex)>;

// Removes the IDE item exactly once: at the first Dispose or, failing that,
// when the disposer goes.
class TNotifierDisposer final : public IDisposable {
public:
  TNotifierDisposer(TNotifierIndex index, TNotifierDisposeProc proc) : index_(index), proc_(std::move(proc)) {}
  ~TNotifierDisposer() override;
  void Dispose() override;

private:
  TNotifierIndex index_;
  TNotifierDisposeProc proc_;
};

}  // namespace ambrel
