/*
 * Pins down how disposables and events behave, including under threads. A listener stays
 * subscribed until its Disposable is disposed, and Invoke calls the current listeners in order;
 * the tests also change the list, or throw, in the middle of that call. An IEvent taken from an
 * emitter doesn't keep the emitter alive, but a subscription does.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/events.h"
#include "foundation/lifecycle.h"

namespace halvik {
namespace {

TEST(Disposable, DelegatedRunsOnceHoweverOftenDisposed) {
  int runs = 0;
  Disposable d = CreateDisposable([&] { ++runs; });
  d->Dispose();
  d->Dispose();
  EXPECT_EQ(runs, 1);
  EmptyDisposable()->Dispose();
  EXPECT_EQ(EmptyDisposable(), EmptyDisposable());
}

TEST(Disposable, DisposedFromManyThreadsRunsOnce) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> runs{0};
    Disposable d = CreateDisposable([&] { ++runs; });
    // Threads spin on this flag until all four exist, so that their Dispose calls overlap; without
    // it the first might finish before the last starts.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        d->Dispose();
      });
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_EQ(runs.load(), 1);
  }
}

TEST(Disposable, ReleasesWhatTheProcedureHoldsOnceRun) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  // The closure takes over the sole owning pointer, so the weak one expires only when Dispose
  // destroys the stored procedure, although d itself lives on.
  Disposable d = CreateDisposable([held = std::move(held)] {});
  EXPECT_FALSE(watch.expired());
  d->Dispose();
  EXPECT_TRUE(watch.expired());
}

TEST(Event, ListenersRunInOrderAndADisposedOneIsNotCalled) {
  TEvent<int> event;
  std::string trace;
  event.Invoke(1);  // no emitter yet: nobody to tell
  IEvent<int> subscribe = event.GetEvent();
  Disposable a = subscribe([&](const int& v) { trace += "a" + std::to_string(v); });
  Disposable b = subscribe([&](const int& v) { trace += "b" + std::to_string(v); });
  Disposable c = subscribe([&](const int& v) { trace += "c" + std::to_string(v); });
  event.Invoke(1);
  b->Dispose();
  b->Dispose();
  event.Invoke(2);
  EXPECT_EQ(trace, "a1b1c1a2c2");
}

TEST(Event, ListenerRemovedDuringInvokeIsSkippedAndNewOnesWait) {
  TEvent<int> event;
  std::string trace;
  // Declared ahead of first because its listener captures both by reference; second is filled
  // before the first Invoke.
  Disposable second;
  Disposable late;
  Disposable first = event.GetEvent()([&](const int&) {
    trace += "1";
    second->Dispose();
    // The listener added mid-call first runs in the next Invoke, and the test on late keeps that
    // run from adding another.
    if (!late) late = event.GetEvent()([&](const int&) { trace += "L"; });
  });
  second = event.GetEvent()([&](const int&) { trace += "2"; });
  event.Invoke(0);
  EXPECT_EQ(trace, "1");
  event.Invoke(0);
  EXPECT_EQ(trace, "11L");
}

TEST(Event, ListenerExceptionEndsTheInvocation) {
  TEvent<int> event;
  int later = 0;
  Disposable a = event.GetEvent()([](const int&) { throw std::runtime_error("listener"); });
  Disposable b = event.GetEvent()([&](const int&) { ++later; });
  EXPECT_THROW(event.Invoke(0), std::runtime_error);
  EXPECT_EQ(later, 0);
}

TEST(Event, SubscriptionKeepsTheEmitterAliveUntilDisposed) {
  auto emitter = std::make_shared<TInternalEventEmitter<int>>();
  std::weak_ptr<TInternalEventEmitter<int>> watch = emitter;
  IEvent<int> subscribe = emitter->GetEvent();
  int calls = 0;
  Disposable sub = emitter->Subscribe([&](const int&) { ++calls; });
  emitter.reset();
  ASSERT_FALSE(watch.expired());
  // The pointer from lock lives only until the end of this statement, so it doesn't hold the
  // emitter past the Dispose below.
  watch.lock()->Invoke(0);
  EXPECT_EQ(calls, 1);
  sub->Dispose();
  EXPECT_TRUE(watch.expired());
  // Subscribing through an event whose emitter is gone does nothing.
  subscribe([&](const int&) { ++calls; })->Dispose();
  EXPECT_EQ(calls, 1);
}

TEST(Event, ConcurrentSubscribeInvokeAndDispose) {
  auto emitter = std::make_shared<TInternalEventEmitter<int>>();
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // Other threads' listeners may be called too, so the total is at least 4 * 200 = 800, not
        // exactly that.
        Disposable d = emitter->Subscribe([&](const int&) { ++calls; });
        emitter->Invoke(i);
        d->Dispose();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(emitter->ListenerCount(), 0u);
  EXPECT_GE(calls.load(), 800);  // each invoke reaches at least its own listener
}

}  // namespace
}  // namespace halvik
