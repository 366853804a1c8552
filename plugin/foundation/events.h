#pragma once
// Multicast events: a subscription returns an IDisposable, listeners run in
// subscription order on the invoking thread.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/lifecycle.h"

namespace halvik {

template <class T>
using TEventListener = std::function<void(const T&)>;

// Subscribing a listener to an event returns its subscription.
template <class T>
using IEvent = std::function<Disposable(TEventListener<T>)>;

template <class T>
class TInternalEventEmitter : public std::enable_shared_from_this<TInternalEventEmitter<T>> {
public:
  struct ListenerId {
    uint64_t value = 0;
  };

  ListenerId AddListener(TEventListener<T> listener) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::make_shared<Entry>(ListenerId{++next_id_}, std::move(listener)));
    return entries_.back()->id;
  }

  void RemoveListener(ListenerId id) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if ((*it)->id.value == id.value) {
        (*it)->alive.store(false, std::memory_order_release);
        entries_.erase(it);
        return;
      }
    }
  }

  // The subscription keeps the emitter alive until it is disposed.
  Disposable Subscribe(TEventListener<T> listener) {
    ListenerId id = AddListener(std::move(listener));
    return CreateDisposable([self = this->shared_from_this(), id] { self->RemoveListener(id); });
  }

  // Subscribing through the event does not keep the emitter alive; once the
  // emitter is gone it subscribes nothing.
  IEvent<T> GetEvent() {
    std::weak_ptr<TInternalEventEmitter> weak = this->shared_from_this();
    return [weak](TEventListener<T> listener) -> Disposable {
      if (auto self = weak.lock()) return self->Subscribe(std::move(listener));
      return EmptyDisposable();
    };
  }

  // Calls the listeners subscribed when the call began, in order; one removed
  // before its turn is skipped. A listener's exception ends the call.
  void Invoke(const T& event) {
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot = entries_;
    }
    for (const auto& entry : snapshot)
      if (entry->alive.load(std::memory_order_acquire)) entry->listener(event);
  }

  size_t ListenerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

private:
  struct Entry {
    Entry(ListenerId i, TEventListener<T> l) : id(i), listener(std::move(l)) {}
    ListenerId id;
    TEventListener<T> listener;
    std::atomic<bool> alive{true};
  };

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
  uint64_t next_id_ = 0;
};

// An event field: the emitter is made when the event is first asked for, so
// until then invoking it notifies nobody.
template <class T>
class TEvent {
public:
  IEvent<T> GetEvent() {
    if (!emitter_) emitter_ = std::make_shared<TInternalEventEmitter<T>>();
    return emitter_->GetEvent();
  }

  void Invoke(const T& event) const {
    if (emitter_) emitter_->Invoke(event);
  }

private:
  std::shared_ptr<TInternalEventEmitter<T>> emitter_;
};

}  // namespace halvik
