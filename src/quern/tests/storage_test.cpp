/*
 * Drives Storage through its write protocol, then the inputs and singletons held in its tables. A
 * call to get_mut raises the cancellation flag, waits until the snapshots are gone, begins a new
 * revision and returns the tables with the runtime. Reader threads watch that flag to learn when
 * to let go, so a test has to start the write before it joins them. The later tests compare the
 * revision and durability that a write leaves behind with what a query or a memo recorded earlier.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "keys.h"
#include "quern/query.h"
#include "toy_tables.h"
#include "utils/panic_testing.h"
#include "watchdog.h"

namespace quern {
namespace {

using namespace std::chrono_literals;
using quern_test::Project;
using quern_test::ToyTables;
using quern_test::Tracer;

using quern_test::kQuery;

// The count starts at 1 and the write makes it 2. By the time get_mut returns, the cancellation
// flag is down again and the tables have been reset once.
TEST(Storage, GetMutWithoutSnapshotsStartsOneRevision) {
  Storage<ToyTables> s;
  EXPECT_EQ(s.runtime().current_revision().value, 1u);
  EXPECT_EQ(s.ingredients().resets, 0);
  auto [tables, rt] = s.get_mut();
  EXPECT_EQ(rt.current_revision().value, 2u);
  EXPECT_FALSE(rt.cancellation_pending());
  EXPECT_EQ(tables.resets, 1);
}

// A record that was replaced may still be referenced by readers of the current revision, so it
// waits in the deferred list until a write, when no reader is left.
TEST(Storage, ReplacedRecordsAreFreedOnlyAtTheNextWrite) {
  Storage<ToyTables> s;
  std::atomic<int> freed{0};
  s.tables().deferred.push(Tracer(&freed));
  s.tables().deferred.push(Tracer(&freed));
  EXPECT_EQ(freed.load(), 0);
  s.get_mut();
  EXPECT_EQ(freed.load(), 2);
}

TEST(Storage, WriterWaitsForTwoSnapshotsOnOtherThreads) {
  quern_test::Watchdog dog;
  Storage<ToyTables> s;
  std::atomic<int> started{0};
  std::atomic<bool> writer_done{false};
  std::atomic<int> dropped{0};
  auto reader = [&](Storage<ToyTables> snap, std::chrono::milliseconds hold) {
    snap.runtime();  // this thread now holds the snapshot
    started.fetch_add(1);
    // Wait until the writer asks for the storage, then hold on a little.
    while (!snap.runtime().cancellation_pending()) std::this_thread::yield();
    // The delay gives a writer that failed to wait enough time to set writer_done, which the next
    // check would catch.
    std::this_thread::sleep_for(hold);
    EXPECT_FALSE(writer_done.load());
    bool cancelled = false;
    try {
      snap.runtime().check_cancelled();
    } catch (const Cancelled& c) {
      cancelled = c.kind == Cancelled::WritePending;
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(snap.runtime().current_revision().value, 1u);  // a snapshot sees one revision
    // Counted before the snapshot parameter is destroyed on return, so a writer that waited for
    // both snapshots must find 2 here.
    dropped.fetch_add(1);
  };
  // Unequal holds make the snapshots end at different times: a writer that went ahead after the
  // first release would find only one reader counted.
  std::thread a(reader, s.snapshot(), 20ms);
  std::thread b(reader, s.snapshot(), 80ms);
  while (started.load() < 2) std::this_thread::yield();
  auto [tables, rt] = s.get_mut();
  writer_done = true;
  EXPECT_EQ(dropped.load(), 2);
  EXPECT_EQ(rt.current_revision().value, 2u);
  EXPECT_FALSE(rt.cancellation_pending());
  // Joining has to come after get_mut, since the readers spin until the write raises the flag.
  a.join();
  b.join();
}

TEST(Storage, SnapshotOfASnapshotSharesTheTables) {
  quern_test::Watchdog dog;
  Storage<ToyTables> s;
  Storage<ToyTables> snap = s.snapshot();
  std::atomic<bool> go{false};
  // Both snapshots move into the thread's closure, so the writing thread keeps none and the write
  // can finish once the closure is destroyed.
  std::thread t([&, snap2 = snap.snapshot(), snap = std::move(snap)]() mutable {
    snap2.runtime();
    snap.runtime();
    EXPECT_EQ(&snap2.ingredients(), &snap.ingredients());
    go = true;
    while (!snap.runtime().cancellation_pending()) std::this_thread::yield();
  });
  while (!go) std::this_thread::yield();
  s.get_mut();
  t.join();
  EXPECT_EQ(s.runtime().current_revision().value, 2u);
}

// A snapshot made on the writing thread and handed, unused, to another one:
// the write waits until that thread drops it.
TEST(Storage, AWriteWaitsForASnapshotHandedToAnotherThread) {
  quern_test::Watchdog dog;
  Storage<ToyTables> s;
  // The holder polls the flag through this reference rather than through the snapshot's runtime(),
  // which would make the snapshot a used one.
  RuntimeShared& shared = s.runtime().shared();
  // If get_mut panics instead of waiting, the flag may never be seen raised; this lets the holder
  // leave its loop so that the join below returns.
  std::atomic<bool> writer_stopped{false};
  std::thread holder([&, snap = s.snapshot()]() mutable {
    // Holds the snapshot until the writer waits for it, then lets it go.
    while (!shared.cancellation_flag.load() && !writer_stopped) std::this_thread::yield();
    Storage<ToyTables> gone = std::move(snap);
  });
  try {
    utils::PanicReportingOff quiet;
    s.get_mut();
  } catch (const utils::Panic& p) {
    writer_stopped = true;
    ADD_FAILURE() << p.message;
  }
  holder.join();
  EXPECT_EQ(s.runtime().current_revision().value, 2u);
  EXPECT_FALSE(s.runtime().cancellation_pending());
}

TEST(Storage, ASnapshotCannotWrite) {
  Storage<ToyTables> s;
  {
    // The inner scope ends the snapshot before the storage writes, as the write would otherwise
    // have to wait for it on the same thread.
    Storage<ToyTables> snap = s.snapshot();
    EXPECT_PANIC(snap.get_mut(), "a snapshot cannot write");
  }
  s.get_mut();
  EXPECT_EQ(s.runtime().current_revision().value, 2u);  // the stopped attempt began no revision
}

TEST(Inputs, ProjectsGetIdsAndEachWriteItsRevision) {
  Storage<ToyTables> s;
  Id a, b;
  {
    auto [t, rt] = s.get_mut();
    a = t.projects.create(rt, Project{"a", {}});
  }
  {
    auto [t, rt] = s.get_mut();
    b = t.projects.create(rt, Project{"b", {}});
  }
  EXPECT_EQ(a.value, 1u);
  EXPECT_EQ(b.value, 2u);
  EXPECT_EQ(s.runtime().current_revision().value, 3u);
  EXPECT_EQ(s.ingredients().projects.record(a).changed_at.value, 2u);
  // Record a is stamped 2 by the first write, and the second one leaves it alone. The comparison
  // is strict: 2 is after 1 but not after 2.
  EXPECT_TRUE(s.ingredients().projects.maybe_changed_after(a, Revision{1}));
  EXPECT_FALSE(s.ingredients().projects.maybe_changed_after(a, Revision{2}));
}

TEST(Inputs, SetterReplacesOneFieldAndStampsTheRevision) {
  Storage<ToyTables> s;
  Id a;
  {
    auto [t, rt] = s.get_mut();
    a = t.projects.create(rt, Project{"a", {"x"}});
  }
  {
    auto [t, rt] = s.get_mut();
    t.projects.setter(rt, a).set([](Project& p) { p.paths = {"y"}; });
  }
  Runtime& rt = s.runtime();
  // Reads are recorded only against an active query, so one is pushed by hand; popping it returns
  // the dependencies, durability and latest change it gathered.
  auto guard = rt.push_active_query({kQuery, Id{1}});
  const Project& p = s.ingredients().projects.data(rt, a);
  EXPECT_EQ(p.name, "a");
  EXPECT_EQ(p.paths, std::vector<std::string>{"y"});
  QueryRevisions r = guard.pop_into_revisions();
  // Created in revision 2 and set in revision 3; the reading query takes over the later stamp, and
  // its edge names the record as a whole.
  EXPECT_EQ(r.changed_at.value, 3u);
  EXPECT_EQ(r.durability, Durability::LOW);
  EXPECT_EQ(r.origin.edges_span()[0].index, DependencyIndex(s.ingredients().projects.ingredient_index(), a));
}

TEST(Singletons, UnsetStopsAndEachSetIsANewChange) {
  Storage<ToyTables> s;
  EXPECT_PANIC(s.ingredients().group.get(s.runtime()), "Singleton not found");
  // A cell without a value reports no change, although reading it panics.
  EXPECT_FALSE(s.ingredients().group.maybe_changed_after(Revision{1}));
  for (int i = 0; i < 2; ++i) {  // the second set stores an equal value
    auto [t, rt] = s.get_mut();
    t.group.set(rt, {1, 2});
  }
  const auto* box = s.ingredients().group.box();
  // The two sets ran in revisions 2 and 3. Values are not compared, so the equal second one still
  // moves the stamp.
  EXPECT_EQ(box->changed_at.value, 3u);
  EXPECT_EQ(box->durability, Durability::LOW);
  EXPECT_TRUE(s.ingredients().group.maybe_changed_after(Revision{2}));
  EXPECT_FALSE(s.ingredients().group.maybe_changed_after(Revision{3}));
  Runtime& rt = s.runtime();
  auto guard = rt.push_active_query({kQuery, Id{1}});
  EXPECT_EQ(s.ingredients().group.get(rt), (std::vector<uint32_t>{1, 2}));
  QueryRevisions r = guard.pop_into_revisions();
  // The cell has no key of its own, so its dependency edge uses the fixed Id 1.
  EXPECT_EQ(r.origin.edges_span()[0].index, DependencyIndex(s.ingredients().group.ingredient_index(), Id{1}));
  EXPECT_EQ(r.changed_at.value, 3u);
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

// A write replaces a value that readers saw at its old durability: memos of
// that durability are checked again, while those of a higher one are not.
TEST(Inputs, AWriteReachesTheMemosOfTheReplacedValuesDurability) {
  struct Case {
    const char* what;
    bool singleton;
    // The value replaced decides which memos are checked again; the new durability is only stored.
    // Replacing LOW by MEDIUM thus leaves a MEDIUM memo valid, while replacing MEDIUM by LOW does
    // not.
    Durability before, after;  // of the value replaced and of its replacement
    Durability memo;
    bool memo_passes;
  } cases[] = {
      {"singleton, MEDIUM replaced", true, Durability::MEDIUM, Durability::LOW, Durability::MEDIUM, false},
      {"singleton, MEDIUM by MEDIUM", true, Durability::MEDIUM, Durability::MEDIUM, Durability::MEDIUM, false},
      {"singleton, LOW replaced", true, Durability::LOW, Durability::MEDIUM, Durability::MEDIUM, true},
      {"singleton, MEDIUM replaced, HIGH memo", true, Durability::MEDIUM, Durability::MEDIUM, Durability::HIGH, true},
      {"input, MEDIUM replaced", false, Durability::MEDIUM, Durability::LOW, Durability::MEDIUM, false},
      {"input, HIGH replaced", false, Durability::HIGH, Durability::HIGH, Durability::HIGH, false},
      {"input, LOW replaced", false, Durability::LOW, Durability::LOW, Durability::MEDIUM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Storage<ToyTables> s;
    Id a;
    {
      auto [t, rt] = s.get_mut();
      if (c.singleton)
        t.group.set(rt, {1}, c.before);
      else
        a = t.projects.create(rt, Project{"a", {}}, c.before);
    }
    const Revision read = s.runtime().current_revision();
    // Stands for a query that read the value in revision 2 and was verified there. The write below
    // runs in revision 3, so the shallow check fails just when that write counts as a change at
    // the memo's durability.
    Memo<int> memo(1, read, {read, c.memo, QueryOrigin::base_input()});
    {
      auto [t, rt] = s.get_mut();
      if (c.singleton)
        t.group.set(rt, {2}, c.after);
      else
        t.projects.setter(rt, a, c.after).set([](Project& p) { p.name = "b"; });
    }
    EXPECT_EQ(detail::check_durability(memo, s.runtime()), c.memo_passes);
    const Durability stored =
        c.singleton ? s.ingredients().group.box()->durability : s.ingredients().projects.record(a).durability;
    EXPECT_EQ(stored, c.after);
  }
}

// A cell's readers before its first value read it at the cell's
// durability: the first value reaches their memos too.
TEST(Singletons, TheFirstValueReachesTheMemosThatReadNone) {
  for (Durability cell : {Durability::LOW, Durability::MEDIUM, Durability::HIGH}) {
    Runtime rt;
    SingletonCell<int> value(IngredientIndex::of(IngredientKind::Singleton, 0), cell);
    EXPECT_EQ(value.durability(), cell);
    // Built as if a query had read the empty cell in revision 1, taking the cell's durability.
    // Setting the value in revision 2 must count as a change at that level, or the memo would keep
    // passing with its answer from before.
    Memo<int> memo(0, rt.current_revision(), {rt.current_revision(), cell, QueryOrigin::base_input()});
    rt.new_revision();
    value.set(rt, 1);
    EXPECT_FALSE(detail::check_durability(memo, rt)) << debug(cell);
    EXPECT_EQ(value.box()->durability, cell);
  }
}

}  // namespace
}  // namespace quern
