// What a query replaces during a revision while readers may still hold it
// waits here until the next write resets the tables.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "quern/spin_lock.h"

namespace quern {

template <class T>
class DeferredQueue {
 public:
  void push(T item) {
    std::lock_guard g(lock_);
    items_.push_back(std::move(item));
  }
  // Frees everything queued, in queue order; called under exclusive access.
  void clear() {
    std::vector<T> old;
    {
      std::lock_guard g(lock_);
      old.swap(items_);
    }
    old.clear();
  }
  size_t size() {
    std::lock_guard g(lock_);
    return items_.size();
  }

 private:
  alignas(64) SpinLock lock_;
  std::vector<T> items_;
};

}  // namespace quern
