/*
 * Keeps a repeating timer on the main loop while enabled, and starts it afresh on a new interval.
 */
#include "host/timer.h"

namespace host {

void Timer::set_enabled(bool on) {
  if (on == enabled()) return;
  if (on)
    start();
  else
    stop();
}

void Timer::set_interval(Millis interval) {
  interval_ = interval;
  if (enabled()) {
    stop();
    start();
  }
}

void Timer::start() {
  due_ = loop_.clock().now() + interval_;
  id_ = loop_.set_timer(interval_, [this] {
    // Set first, so the event already sees the next due time.
    due_ = loop_.clock().now() + interval_;
    if (on_timer) on_timer();
  });
}

void Timer::stop() {
  if (id_) loop_.kill_timer(*id_);
  id_.reset();
}

}  // namespace host
