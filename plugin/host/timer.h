#pragma once
// The UI framework's timer: while enabled it raises its event every
// interval on the main loop. Changing the interval of an enabled timer
// starts the wait again, as the framework's timer does.
#include <functional>
#include <optional>

#include "host/main_loop.h"

namespace host {

class Timer {
public:
  explicit Timer(MainLoop& loop, Millis interval = Millis(1000)) : loop_(loop), interval_(interval) {}
  ~Timer() { stop(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool enabled() const { return id_.has_value(); }
  void set_enabled(bool on);
  Millis interval() const { return interval_; }
  void set_interval(Millis interval);
  // When the timer is next due; nullopt while disabled.
  std::optional<Millis> due() const { return enabled() ? std::optional(due_) : std::nullopt; }

  std::function<void()> on_timer;

private:
  void start();
  void stop();

  MainLoop& loop_;
  Millis interval_;
  Millis due_{0};
  std::optional<TimerId> id_;
};

}  // namespace host
