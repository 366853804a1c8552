/*
 * Drives SyncMap from one thread and from two, where each thread has its own database whose
 * runtime is a snapshot of a shared one. A test claims a key, usually pushes the matching query as
 * active and then claims again, so that the second claim waits, closes a cycle, gives way or
 * learns that its holder unwound. Guards are declared after claims, so leaving a scope pops the
 * query first and releases the key last. The checks then look for free keys and an empty
 * dependency graph.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "keys.h"
#include "quern/quern.h"
#include "utils/panic_testing.h"
#include "watchdog.h"

namespace quern {
namespace {

using quern_test::kQuery;
using quern_test::q;

// The smallest database: claims only need the runtime and the cycle strategy.
struct ClaimDb : Database {
  Runtime rt;
  Runtime& runtime() override { return rt; }
  Runtime& runtime_mut() override { return rt; }
  bool maybe_changed_after(DependencyIndex, Revision) override { return false; }
  CycleRecoveryStrategy cycle_recovery_strategy(IngredientIndex i) override { return panic_strategy_for(i); }
  void mark_validated_output(DatabaseKeyIndex, DependencyIndex) override {}
  void on_stale_output(DatabaseKeyIndex, DependencyIndex) override {}
};

// The hook's lambda captures nothing, so its count lives here; it is atomic because either thread
// of a test may report.
std::atomic<int> g_hook_calls{0};
struct CountingHook {
  CountingHook() {
    g_hook_calls = 0;
    utils::set_panic_hook([](std::string_view) { g_hook_calls.fetch_add(1); });
  }
  ~CountingHook() { utils::set_panic_hook(nullptr); }
};

TEST(Claims, TwoThreadsComputeOneKeyOnce) {
  quern_test::Watchdog dog;
  for (int round = 0; round < 50; ++round) {
    ClaimDb main;
    SyncMap sync;
    std::atomic<int> value{0};
    std::atomic<int> bodies{0};
    auto fetch = [&](ClaimDb& db) {
      for (;;) {
        if (int v = value.load()) return v;
        auto claim = sync.claim(db, q(1));
        if (!claim) continue;  // the holder finished: look again
        // The other thread may have stored the value and released the key between the load above
        // and this claim; without a second look the body would run twice.
        if (int v = value.load()) return v;
        auto guard = db.rt.push_active_query(q(1));
        bodies.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Stored while the key is still claimed: `claim` is destroyed only on return, so whoever
        // claims next finds 42.
        value.store(42);
        return 42;
      }
    };
    ClaimDb a, b;
    a.rt = main.rt.snapshot();
    b.rt = main.rt.snapshot();
    int ra = 0, rb = 0;
    std::thread ta([&] { ra = fetch(a); });
    std::thread tb([&] { rb = fetch(b); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, 42);
    EXPECT_EQ(rb, 42);
    EXPECT_EQ(bodies.load(), 1);
    EXPECT_FALSE(sync.is_claimed(Id{1}));
    EXPECT_TRUE(main.rt.shared().dependency_graph.empty());
  }
}

TEST(Claims, SelfCycleGivesCycleOfItself) {
  CountingHook hook;
  ClaimDb db;
  SyncMap sync;
  std::vector<DatabaseKeyIndex> participants;
  try {
    auto c = sync.claim(db, q(3));
    auto g = db.rt.push_active_query(q(3));
    (void)sync.claim(db, q(3));
    FAIL();
  } catch (const Cycle& c) {
    participants = c.all();
  }
  EXPECT_EQ(participants, std::vector<DatabaseKeyIndex>{q(3)});
  EXPECT_EQ(g_hook_calls.load(), 1);  // a cycle stops through the panic hook
  EXPECT_EQ(db.rt.stack_depth(), 0u);
  EXPECT_FALSE(sync.is_claimed(Id{3}));

  // A caller that handles the unwinding itself silences the report.
  {
    utils::PanicReportingOff quiet;
    try {
      auto c = sync.claim(db, q(3));
      auto g = db.rt.push_active_query(q(3));
      (void)sync.claim(db, q(3));
      FAIL();
    } catch (const Cycle&) {
    }
  }
  EXPECT_EQ(g_hook_calls.load(), 1);
  EXPECT_FALSE(sync.is_claimed(Id{3}));
}

TEST(Claims, ThreeQueryCycleRotatesSmallestFirst) {
  CountingHook hook;
  ClaimDb db;
  SyncMap sync;
  std::vector<DatabaseKeyIndex> participants;
  try {
    auto cx = sync.claim(db, q(5));
    auto gx = db.rt.push_active_query(q(5));
    auto cy = sync.claim(db, q(2));
    auto gy = db.rt.push_active_query(q(2));
    auto cz = sync.claim(db, q(9));
    auto gz = db.rt.push_active_query(q(9));
    (void)sync.claim(db, q(5));
    FAIL();
  } catch (const Cycle& c) {
    participants = c.all();
  }
  // The claims ran 5, 2, 9 and back to 5; turning that ring to start at its smallest key gives 2,
  // 9, 5, which keeps the order of the calls, unlike sorting to 2, 5, 9.
  EXPECT_EQ(participants, (std::vector<DatabaseKeyIndex>{q(2), q(9), q(5)}));
}

TEST(Claims, CrossThreadCycleEndsInOneCycleAndOnePeerPanicked) {
  quern_test::Watchdog dog;
  CountingHook hook;
  for (int round = 0; round < 20; ++round) {
    ClaimDb main;
    SyncMap sync;
    std::barrier both_claimed(2);
    std::atomic<int> cycles{0}, peer_panicked{0};
    std::vector<DatabaseKeyIndex> participants;
    std::mutex m;
    auto worker = [&](ClaimDb& db, uint32_t mine, uint32_t other) {
      try {
        auto claim = sync.claim(db, q(mine));
        auto guard = db.rt.push_active_query(q(mine));
        // Neither thread asks for the other's key before both hold their own; otherwise one could
        // finish and release first, and no cycle would form.
        both_claimed.arrive_and_wait();
        (void)sync.claim(db, q(other));
        ADD_FAILURE() << "the claim should not return";
      } catch (const Cycle& c) {
        cycles.fetch_add(1);
        std::lock_guard l(m);
        participants = c.all();
      } catch (const Cancelled& c) {
        if (c.kind == Cancelled::PeerPanicked) peer_panicked.fetch_add(1);
      }
      EXPECT_EQ(db.rt.stack_depth(), 0u);
    };
    ClaimDb a, b;
    a.rt = main.rt.snapshot();
    b.rt = main.rt.snapshot();
    std::thread ta(worker, std::ref(a), 1, 2);
    std::thread tb(worker, std::ref(b), 2, 1);
    ta.join();
    tb.join();
    // Timing decides which thread closes the cycle, so the counts are summed over both: the one
    // that throws Cycle releases its key while unwinding, and its waiter gets PeerPanicked.
    EXPECT_EQ(cycles.load(), 1);
    EXPECT_EQ(peer_panicked.load(), 1);
    EXPECT_EQ(participants, (std::vector<DatabaseKeyIndex>{q(1), q(2)}));
    EXPECT_TRUE(main.rt.shared().dependency_graph.empty());
  }
}

// A claim made to check a key gives way where waiting would close a cycle:
// on its own claim, and across threads whichever of the two waits first.
TEST(Claims, ACheckingClaimGivesWayRatherThanCloseACycle) {
  CountingHook hook;
  {
    ClaimDb db;
    SyncMap sync;
    auto c = sync.claim(db, q(3));
    auto g = db.rt.push_active_query(q(3));
    // The exception ends inside the macro, so the claim and the active query made above must both
    // survive it.
    EXPECT_THROW((void)sync.claim(db, q(3), true), CheckGivesWay);
    EXPECT_EQ(db.rt.stack_depth(), 1u);
    EXPECT_TRUE(sync.is_claimed(Id{3}));
  }
  quern_test::Watchdog dog;
  for (int round = 0; round < 20; ++round) {
    ClaimDb main;
    SyncMap sync;
    std::barrier both_claimed(2);
    std::atomic<int> gave_way{0}, fetched{0};
    ClaimDb a, b;
    a.rt = main.rt.snapshot();
    b.rt = main.rt.snapshot();
    std::thread ta([&] {
      auto claim = sync.claim(a, q(1));
      auto guard = a.rt.push_active_query(q(1));
      both_claimed.arrive_and_wait();
      // Even rounds delay this thread, so the check tends to be waiting already when this claim
      // closes the cycle; odd rounds delay the check, whose own wait would then close it. The
      // check must give way in both.
      if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
      // A claim that had to wait returns nothing, so it is made again until the key released by
      // the other thread is obtained.
      for (;;) {
        if (auto other = sync.claim(a, q(2))) break;
      }
      fetched.fetch_add(1);
    });
    std::thread tb([&] {
      auto claim = sync.claim(b, q(2));
      auto guard = b.rt.push_active_query(q(2));
      both_claimed.arrive_and_wait();
      if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(300));
      try {
        (void)sync.claim(b, q(1), true);
        ADD_FAILURE() << "the check should give way";
      } catch (const CheckGivesWay&) {
        // Caught before the claim on 2 leaves its scope, so that key is released as Completed and
        // the other thread's wait ends without PeerPanicked.
        gave_way.fetch_add(1);
      }
    });
    ta.join();
    tb.join();
    EXPECT_EQ(gave_way.load(), 1);
    EXPECT_EQ(fetched.load(), 1);
    EXPECT_TRUE(main.rt.shared().dependency_graph.empty());
  }
  EXPECT_EQ(g_hook_calls.load(), 0);
}

TEST(Claims, WaiterOfAnUnwindingHolderGetsPeerPanicked) {
  quern_test::Watchdog dog;
  ClaimDb main, a, b;
  a.rt = main.rt.snapshot();
  b.rt = main.rt.snapshot();
  SyncMap sync;
  std::atomic<bool> claimed{false};
  std::thread holder([&] {
    try {
      auto claim = sync.claim(a, q(7));
      claimed = true;
      // Unwind only once the other thread waits for us.
      for (;;) {
        {
          std::lock_guard g(main.rt.shared().graph_mutex);
          if (!main.rt.shared().dependency_graph.blocked_on.empty()) break;
        }
        std::this_thread::yield();
      }
      // Passes through `claim`, whose destructor sees one uncaught exception more than at its
      // construction and wakes the waiter with Panicked.
      throw Cancelled{Cancelled::WritePending};
    } catch (const Cancelled&) {
    }
  });
  while (!claimed) std::this_thread::yield();
  bool peer_panicked = false;
  try {
    (void)sync.claim(b, q(7));
  } catch (const Cancelled& c) {
    peer_panicked = c.kind == Cancelled::PeerPanicked;
  }
  holder.join();
  EXPECT_TRUE(peer_panicked);
  EXPECT_FALSE(sync.is_claimed(Id{7}));
}

TEST(Claims, ReleaseWithoutWaitersLeavesTheGraphAlone) {
  ClaimDb db;
  SyncMap sync;
  {
    auto c = sync.claim(db, q(1));
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(sync.is_claimed(Id{1}));
    // A claim alone does not make the query active; pushing it does.
    EXPECT_TRUE(db.rt.is_active(q(1)) == false);
  }
  EXPECT_FALSE(sync.is_claimed(Id{1}));
  EXPECT_TRUE(db.rt.shared().dependency_graph.empty());
}

}  // namespace
}  // namespace quern
