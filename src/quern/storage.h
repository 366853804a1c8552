// Storage: the engine's half of a database record. It owns the tables of a
// schema (`Ingredients`, default-constructible, with `reset_for_new_revision()`),
// this handle's runtime, and the hand-over between a writer and snapshots:
// `get_mut` raises the cancellation flag, waits until no snapshot is alive,
// starts a new revision and resets the tables. Snapshots are read-only handles
// for other threads; whichever thread holds one ends it, and a write waits for
// that without limit (a write on a thread that still holds a snapshot waits
// forever).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "quern/panic.h"
#include "quern/runtime.h"

namespace quern {

namespace detail {

struct StorageShared {
  std::mutex write_lock;
  std::condition_variable signal;
};

}  // namespace detail

template <class Ingredients>
class Storage {
 public:
  Storage() : ingredients_(std::make_shared<Ingredients>()), shared_(std::make_shared<detail::StorageShared>()) {}

  Storage(Storage&& o) noexcept
      : ingredients_(std::move(o.ingredients_)),
        shared_(std::move(o.shared_)),
        runtime_(std::move(o.runtime_)),
        snapshot_(o.snapshot_) {}
  Storage& operator=(Storage&&) = delete;
  Storage(const Storage&) = delete;

  ~Storage() {
    if (!shared_) return;
    std::lock_guard g(shared_->write_lock);
    ingredients_.reset();
    shared_->signal.notify_all();
  }

  // A read-only handle sharing the tables, with a runtime of its own. Not
  // allowed while a query runs on this handle.
  Storage snapshot() {
    Storage s(PrivateTag{});
    s.runtime_ = runtime_.snapshot();
    s.ingredients_ = ingredients_;
    s.shared_ = shared_;
    s.snapshot_ = true;
    return s;
  }

  bool is_snapshot() const { return snapshot_; }

  const Ingredients& ingredients() const {
    if (!ingredients_) quern::panic("internal error: storage without ingredients");
    return *ingredients_;
  }
  // Tables for reading and appending (interning, entity creation, memo stores).
  Ingredients& tables() {
    if (!ingredients_) quern::panic("internal error: storage without ingredients");
    return *ingredients_;
  }

  Runtime& runtime() { return runtime_; }

  // The runtime after a new revision has begun (one write).
  Runtime& runtime_mut() { return get_mut().second; }

  // Mutable access for one write: returns once a new revision has begun.
  std::pair<Ingredients&, Runtime&> get_mut() {
    if (snapshot_) quern::panic("a snapshot cannot write");
    for (;;) {
      runtime_.set_cancellation_flag();
      std::unique_lock l(shared_->write_lock);
      if (!ingredients_) quern::panic("internal error: storage without ingredients");
      if (ingredients_.use_count() == 1) break;
      shared_->signal.wait(l);
    }
    runtime_.new_revision();
    ingredients_->reset_for_new_revision();
    return {*ingredients_, runtime_};
  }

 private:
  struct PrivateTag {};
  explicit Storage(PrivateTag) {}

  std::shared_ptr<Ingredients> ingredients_;
  std::shared_ptr<detail::StorageShared> shared_;
  Runtime runtime_;
  bool snapshot_ = false;
};

}  // namespace quern
