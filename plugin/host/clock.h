#pragma once
// Time for the host's timers: the system's steady clock, or a hand-driven
// one that tests advance.
#include <atomic>
#include <chrono>

namespace host {

using Millis = std::chrono::milliseconds;

class Clock {
public:
  virtual ~Clock() = default;
  virtual Millis now() const = 0;
};

class SystemClock final : public Clock {
public:
  Millis now() const override;
};

class ManualClock final : public Clock {
public:
  Millis now() const override { return Millis(now_.load(std::memory_order_acquire)); }
  void advance(Millis by) { now_.fetch_add(by.count(), std::memory_order_acq_rel); }

private:
  std::atomic<Millis::rep> now_{0};
};

}  // namespace host
