#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "toy_db.h"
#include "utils/panic_testing.h"
#include "watchdog.h"

namespace quern_toy {
namespace {

using quern::DatabaseKeyIndex;
using quern::DependencyIndex;
using quern::Durability;
using quern::OriginKind;
using quern::Revision;
using Log = std::vector<std::string>;

uint64_t rev(ToyDb& db) { return db.runtime().current_revision().value; }

TEST(Fetch, ExecutesOnceThenBackdatesAndStopsTheChange) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");
  EXPECT_EQ(db.get<parity>(f1), 0);
  EXPECT_EQ(db.log().take(), (Log{"parity(f1)", "length(f1)"}));
  EXPECT_EQ(db.get<parity>(f1), 0);
  EXPECT_EQ(db.log().take(), Log{});
  db.set_text(f1, "cd");
  EXPECT_EQ(db.get<parity>(f1), 0);
  EXPECT_EQ(db.log().take(), Log{"length(f1)"});
  EXPECT_EQ(memo_of<length>(db, f1)->revisions.changed_at.value, 2u);  // backdated
  EXPECT_EQ(memo_of<parity>(db, f1)->verified_at.load().value, 3u);
  db.set_text(f1, "abc");
  EXPECT_EQ(db.get<parity>(f1), 1);
  EXPECT_EQ(db.log().take(), (Log{"length(f1)", "parity(f1)"}));
}

TEST(Fetch, HitInTheSameRevisionTakesNoClaim) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");
  db.get<length>(f1);
  // Holding the key's claim ourselves: any claim attempt would be a cycle.
  auto claim = db.table<length>().sync().claim(db, DatabaseKeyIndex{length::kIndex, f1});
  ASSERT_TRUE(claim);
  EXPECT_EQ(db.get<length>(f1), 2);
  EXPECT_EQ(db.log().take(), Log{"length(f1)"});
}

TEST(Fetch, BodyReadingNothingGetsDerivedHighChangedAtOne) {
  ToyDb db;
  db.set_text(db.file("f"), "x");
  db.set_text(db.file("f"), "y");
  EXPECT_EQ(db.get<steady>(Id{4}), 40);
  auto* m = memo_of<steady>(db, Id{4});
  EXPECT_EQ(m->revisions.origin.kind, OriginKind::Derived);
  EXPECT_EQ(m->revisions.durability, Durability::HIGH);
  EXPECT_EQ(m->revisions.changed_at.value, 1u);
  EXPECT_EQ(m->verified_at.load().value, 3u);
  EXPECT_EQ(m->revisions.origin.edges.input_outputs, db.runtime().shared().empty_edges.input_outputs);
}

TEST(Fetch, HighMemoPassesShallowCheckAfterLowWritesLowMemoGoesDeep) {
  ToyDb db;
  Id f1 = db.file("f1"), f2 = db.file("f2");
  db.set_text(f1, "ab");
  db.get<steady>(Id{1});
  db.get<length>(f1);
  db.log().take();
  db.set_text(f2, "zz");
  {
    // The HIGH memo is a hit without any claim.
    auto claim = db.table<steady>().sync().claim(db, DatabaseKeyIndex{steady::kIndex, Id{1}});
    EXPECT_EQ(db.get<steady>(Id{1}), 10);
    EXPECT_EQ(memo_of<steady>(db, Id{1})->verified_at.load().value, rev(db));
  }
  {
    // The LOW memo must claim for deep verification: with the claim held here, that is a cycle.
    DatabaseKeyIndex key{length::kIndex, f1};
    auto claim = db.table<length>().sync().claim(db, key);
    auto guard = db.runtime().push_active_query(key);
    bool cycled = false;
    utils::set_panic_hook([](std::string_view) {});
    try {
      db.get<length>(f1);
    } catch (const quern::Cycle&) {
      cycled = true;
    }
    utils::set_panic_hook(nullptr);
    EXPECT_TRUE(cycled);
  }
  EXPECT_EQ(db.get<length>(f1), 2);  // deep verification, no execution
  EXPECT_EQ(db.log().take(), Log{});
}

TEST(Verify, BaseInputPassesWithoutMovingVerifiedAtDerivedUntrackedFails) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");
  db.set_text(db.file("other"), "");
  auto* m = memo_of<text>(db, f1);
  DatabaseKeyIndex key{text::kIndex, f1};
  for (int i = 0; i < 2; ++i) {
    auto claim = db.table<text>().sync().claim(db, key);
    auto guard = db.runtime().push_active_query(key);
    EXPECT_TRUE(quern::detail::deep_verify(db, *m, key));
    EXPECT_EQ(m->verified_at.load().value, 2u);
  }
  EXPECT_EQ(db.get<text>(f1), "ab");
  EXPECT_EQ(db.log().take(), Log{});

  quern::QueryRevisions untracked{Revision{1}, Durability::LOW, {}};
  untracked.origin.kind = OriginKind::DerivedUntracked;
  untracked.origin.edges = db.runtime().shared().empty_edges;
  quern::Memo<int64_t> u(int64_t(1), Revision{2}, untracked);
  EXPECT_FALSE(quern::detail::deep_verify(db, u, DatabaseKeyIndex{length::kIndex, f1}));
}

TEST(Verify, DeepVerificationMarksOutputsUpToTheFirstChangedInput) {
  ToyDb db;
  Id f1 = db.file("f1"), f2 = db.file("f2");
  db.set_text(f1, "ab");
  db.set_text(f2, "x");
  auto items_of_f1 = db.get<items>(f1);  // two items with specified labels
  ASSERT_EQ(items_of_f1.size(), 2u);
  DatabaseKeyIndex executor{items::kIndex, f1};
  db.set_text(f2, "changed");
  Revision verified{rev(db) - 1};
  // A hand-made memo of items(f1): [output label A, input text(f2) (changed), output label B].
  auto edges = std::make_shared<const std::vector<quern::QueryEdge>>(
      std::vector<quern::QueryEdge>{{quern::EdgeKind::Output, DependencyIndex(item_label::kIndex, items_of_f1[0])},
                                    {quern::EdgeKind::Input, DependencyIndex(text::kIndex, f2)},
                                    {quern::EdgeKind::Output, DependencyIndex(item_label::kIndex, items_of_f1[1])}});
  quern::QueryRevisions r{Revision{1}, Durability::LOW, {}};
  r.origin.kind = OriginKind::Derived;
  r.origin.edges = quern::QueryEdges{edges};
  quern::Memo<std::vector<Id>> m(items_of_f1, verified, r);
  auto claim = db.table<items>().sync().claim(db, executor);
  auto guard = db.runtime().push_active_query(executor);
  EXPECT_FALSE(quern::detail::deep_verify(db, m, executor));
  EXPECT_EQ(memo_of<item_label>(db, items_of_f1[0])->verified_at.load().value, rev(db));
  EXPECT_EQ(memo_of<item_label>(db, items_of_f1[1])->verified_at.load().value, rev(db) - 1);
}

TEST(Specify, ValuesSurviveThroughTheirAssigner) {
  ToyDb db;
  Id f1 = db.file("f1"), f2 = db.file("f2");
  db.set_text(f1, "ab");
  std::vector<Id> ids = db.get<items>(f1);
  auto* label = memo_of<item_label>(db, ids[1]);
  EXPECT_EQ(label->revisions.origin.kind, OriginKind::Assigned);
  EXPECT_EQ(label->revisions.origin.assigner, (DatabaseKeyIndex{items::kIndex, f1}));
  EXPECT_EQ(label->revisions.durability, Durability::LOW);
  EXPECT_EQ(label->revisions.changed_at.value, 2u);
  EXPECT_EQ(db.log().take(), Log{"items(f1)"});

  // Unrelated write, then the specified value first: its assigner is verified, no body runs.
  db.set_text(f2, "zz");
  EXPECT_EQ(db.get<item_label>(ids[1]), "label b");
  EXPECT_EQ(db.log().take(), Log{});
  EXPECT_EQ(memo_of<item_label>(db, ids[0])->verified_at.load().value, rev(db));

  // A write the assigner reads: it re-executes, finds its entities again and
  // specifies equal labels, which keep their change revision.
  db.set_text(f1, "ab");
  EXPECT_EQ(db.get<item_label>(ids[0]), "label a");
  EXPECT_EQ(db.log().take(), Log{"items(f1)"});
  EXPECT_EQ(db.get<items>(f1), ids);
  EXPECT_EQ(memo_of<item_label>(db, ids[1])->revisions.changed_at.value, 2u);

  // An entity it no longer produces is gone, and its label falls back to the default body.
  db.set_text(f1, "a");
  EXPECT_EQ(db.get<item_label>(ids[1]), "unlabelled");
  EXPECT_EQ(db.log().take(), (Log{"items(f1)", "item_label(2)"}));
  EXPECT_EQ(db.get<items>(f1), std::vector<Id>{ids[0]});
  EXPECT_TRUE(db.tables().item_entities.is_gone(ids[1]));
  EXPECT_EQ(db.get<item_label>(ids[0]), "label a");
  EXPECT_EQ(db.log().take(), Log{});
}

// In a revision in which `items` stopped with a result its caller reads,
// before it labelled its second item, the labels it gave before the stop
// are current; the others are read as not specified yet, as below a
// running `items`: the default body's, for the reader, which is not reused
// after the revision. Checking them does not run `items` again (it would
// stop again, and the stop would escape the read).
TEST(Specify, ValuesAStoppedAssignerDidNotGiveAgainAreNotSpecifiedInItsRevision) {
  struct Case {
    const char* name;
    size_t item;
    bool through_query;  // read by `labelled`, whose memo is from the first run
    const char* read;
    Log ran;
  } cases[] = {
      {"labelled before the stop", 0, false, "label a", {}},
      {"not labelled again, read outside a query", 1, false, "unlabelled", {"item_label(2)"}},
      {"not labelled again, read by a query", 1, true, "[unlabelled]", {"labelled(2)", "item_label(2)"}},
  };
  for (const Case& c : cases) {
    ToyDb db;
    Id f = db.file("f");
    db.set_text(f, "ab");
    std::vector<Id> ids = db.get<items>(f);
    Id item = ids[c.item];
    if (c.through_query) {
      ASSERT_EQ(db.get<labelled>(item), "[label b]") << c.name;
    }
    db.log().items_stop_before = 2;
    db.set_text(f, "ab");  // a revision in which items stops
    EXPECT_THROW(db.get<items>(f), ToyStop) << c.name;
    db.log().take();
    std::string read;
    try {
      read = c.through_query ? db.get<labelled>(item) : db.get<item_label>(item);
    } catch (const ToyStop&) {
      read = "stopped";
    }
    EXPECT_EQ(read, c.read) << c.name;
    EXPECT_EQ(db.log().take(), c.ran) << c.name;
    db.log().items_stop_before = 0;
    db.set_text(db.file("other"), "");
    if (c.through_query) {
      EXPECT_EQ(db.get<labelled>(item), "[label b]") << c.name;
      EXPECT_EQ(db.log().take(), (Log{"labelled(2)", "items(f)"})) << c.name;
    }
  }
}

TEST(Specify, MisuseStops) {
  ToyDb db;
  Id f1 = db.file("f1");
  EXPECT_PANIC(quern::specify(db.table<item_label>(), db, Id{1}, "x"), "can only use `specify` with an active query");
  Id item;
  quern::testing::with_active_query(db, [&] { item = db.tables().item_entities.new_entity(db.runtime(), "a"); });
  quern::testing::with_active_query(db, [&] {
    EXPECT_PANIC(quern::specify(db.table<item_label>(), db, item, "x"),
                 "can only use `specfiy` on entities created during current query");
  });
  EXPECT_EQ(memo_of<item_label>(db, item), nullptr);
  (void)f1;
}

TEST(Set, BodyNeverRunsForASetKeyAndEqualValuesStillChange) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");
  db.get<length>(f1);
  db.set_text(f1, "ab");
  auto* m = memo_of<text>(db, f1);
  EXPECT_EQ(m->revisions.changed_at.value, 3u);
  EXPECT_EQ(m->revisions.origin.kind, OriginKind::BaseInput);
  EXPECT_EQ(db.get<length>(f1), 2);
  EXPECT_EQ(db.log().take(), (Log{"length(f1)", "length(f1)"}));  // no text(f1) body, ever
}

TEST(Set, OldDurabilityIsReported) {
  ToyDb db;
  db.get<steady>(Id{1});  // a HIGH memo
  {
    auto [t, rt] = db.storage().get_mut();
    quern::set(std::get<quern::MemoTable<steady>>(t.memos), rt, Id{1}, int64_t(5));
  }
  EXPECT_EQ(db.runtime().last_changed_revision(Durability::HIGH).value, 2u);
  {
    auto [t, rt] = db.storage().get_mut();
    quern::set(std::get<quern::MemoTable<steady>>(t.memos), rt, Id{1}, int64_t(6));  // the old memo is LOW
  }
  EXPECT_EQ(db.runtime().last_changed_revision(Durability::HIGH).value, 2u);
  EXPECT_EQ(db.runtime().last_changed_revision(Durability::MEDIUM).value, 2u);
}

TEST(Evict, NeverComputedKeyOnlyAdvancesTheRevision) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.evict<length>(f1);
  EXPECT_EQ(rev(db), 2u);
  EXPECT_EQ(memo_of<length>(db, f1), nullptr);
}

TEST(Evict, EvictedMemoReExecutesWithoutComparison) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");  // R2
  db.get<length>(f1);
  db.set_text(f1, "cd");  // R3: re-executed and backdated to R2
  db.get<length>(f1);
  EXPECT_EQ(memo_of<length>(db, f1)->revisions.changed_at.value, 2u);
  db.evict<length>(f1);  // R4
  EXPECT_FALSE(memo_of<length>(db, f1)->value.has_value());
  db.log().take();
  EXPECT_EQ(db.get<length>(f1), 2);
  EXPECT_EQ(db.log().take(), Log{"length(f1)"});
  EXPECT_EQ(memo_of<length>(db, f1)->revisions.changed_at.value, 3u);  // not backdated
}

TEST(Evict, MaybeChangedAfterOnEvictedMemoAnswersWithoutExecuting) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");
  db.get<parity>(f1);
  db.evict<length>(f1);
  db.log().take();
  // Inputs unchanged: the evicted memo still verifies and parity stays valid.
  EXPECT_FALSE(quern::maybe_changed_after(db.table<length>(), db, f1, Revision{2}));
  db.set_text(f1, "cd");
  EXPECT_TRUE(quern::maybe_changed_after(db.table<length>(), db, f1, Revision{2}));
  EXPECT_EQ(db.log().take(), Log{});
  EXPECT_FALSE(memo_of<length>(db, f1)->value.has_value());
  EXPECT_EQ(db.get<parity>(f1), 0);
  EXPECT_EQ(db.log().take(), (Log{"parity(f1)", "length(f1)"}));
}

TEST(Cycles, SelfFetchAndThreeQueryRing) {
  utils::set_panic_hook([](std::string_view) {});
  ToyDb db;
  struct Case {
    std::function<void()> fetch;
    std::vector<DatabaseKeyIndex> participants;
  } cases[] = {
      {[&] { db.get<selfish>(Id{1}); }, {{selfish::kIndex, Id{1}}}},
      {[&] { db.get<ring>(Id{2}); }, {{ring::kIndex, Id{1}}, {ring::kIndex, Id{2}}, {ring::kIndex, Id{3}}}},
  };
  for (const Case& c : cases) {
    std::vector<DatabaseKeyIndex> got;
    try {
      c.fetch();
      ADD_FAILURE() << "no cycle";
    } catch (const quern::Cycle& cycle) {
      got = cycle.all();
    }
    EXPECT_EQ(got, c.participants);
    EXPECT_EQ(db.runtime().stack_depth(), 0u);
  }
  utils::set_panic_hook(nullptr);
}

// An older memo's edges lead a check to a query this thread is running:
// the check answers "may have changed" and runs none of the queries on the
// way; the fetch that asked runs its own query, and once the running one is
// done everything is checked again.
TEST(Cycles, ACheckReachingARunningQueryAnswersChangedAndRunsNothing) {
  ToyDb db;
  Id f = db.file("f");
  db.set_text(f, "ab");
  db.log().graph[11] = {{12}, {}};
  db.log().graph[12] = {{13}, {}};
  db.log().graph[13] = {{}, {f.value}};
  EXPECT_EQ(db.get<node>(Id{11}), 11 + 12 + 13 + 2);
  db.log().take();
  db.set_text(f, "abc");
  {
    DatabaseKeyIndex running{node::kIndex, Id{13}};
    auto claim = db.table<node>().sync().claim(db, running);
    auto guard = db.runtime().push_active_query(running);
    uint32_t before = db.runtime().checks_given_way();
    EXPECT_TRUE(quern::maybe_changed_after(db.table<node>(), db, Id{11}, Revision{2}));
    EXPECT_EQ(db.runtime().checks_given_way(), before + 1);
    EXPECT_EQ(db.log().take(), Log{});
    EXPECT_EQ(*memo_of<node>(db, Id{11})->value, 11 + 12 + 13 + 2);
  }
  EXPECT_EQ(db.runtime().stack_depth(), 0u);
  EXPECT_EQ(db.get<node>(Id{11}), 11 + 12 + 13 + 3);
  EXPECT_EQ(db.log().take(), (Log{"node(13)", "node(12)", "node(11)"}));
}

// A fetch would wait exactly while a claim is held on a key without a memo
// valid in this revision; a valid memo answers whoever holds the claim.
TEST(Fetch, ClaimedElsewhereWhileAClaimIsHeldWithoutAValidMemo) {
  ToyDb db;
  Id f = db.file("f");
  db.set_text(f, "ab");
  db.log().graph[11] = {{}, {f.value}};
  DatabaseKeyIndex key{node::kIndex, Id{11}};
  EXPECT_FALSE(quern::claimed_elsewhere(db.table<node>(), db, Id{11}));
  {
    auto claim = db.table<node>().sync().claim(db, key);
    EXPECT_TRUE(quern::claimed_elsewhere(db.table<node>(), db, Id{11}));
  }
  EXPECT_EQ(db.get<node>(Id{11}), 11 + 2);
  {
    auto claim = db.table<node>().sync().claim(db, key);
    EXPECT_FALSE(quern::claimed_elsewhere(db.table<node>(), db, Id{11}));
  }
  db.set_text(f, "abc");
  {
    auto claim = db.table<node>().sync().claim(db, key);
    EXPECT_TRUE(quern::claimed_elsewhere(db.table<node>(), db, Id{11}));
  }
  EXPECT_EQ(db.get<node>(Id{11}), 11 + 3);
}

TEST(Execute, ThrowingBodyLeavesOldMemoAndStack) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "ab");
  EXPECT_EQ(db.get<fragile>(f1), 2);
  auto* before = memo_of<fragile>(db, f1);
  db.set_text(f1, "abc");
  db.log().fragile_throws = true;
  EXPECT_THROW(db.get<fragile>(f1), std::runtime_error);
  EXPECT_EQ(memo_of<fragile>(db, f1), before);
  EXPECT_EQ(*before->value, 2);
  EXPECT_EQ(db.runtime().stack_depth(), 0u);
  EXPECT_FALSE(db.table<fragile>().sync().is_claimed(f1));
  db.log().fragile_throws = false;
  EXPECT_EQ(db.get<fragile>(f1), 3);
}

TEST(Execute, KeylessQueryKeepsOneMemo) {
  ToyDb db;
  db.set_text(db.file("a"), "xy");
  db.set_text(db.file("b"), "xyz");
  EXPECT_EQ(db.get<group_total>(quern::NoKey{}), 5);
  db.set_text(Id{1}, "");
  EXPECT_EQ(db.get<group_total>(quern::NoKey{}), 3);
  EXPECT_EQ(memo_of<group_total>(db, quern::NoKey{})->verified_at.load().value, rev(db));
  EXPECT_PANIC(quern::id_to_key<group_total>(Id{2}),
               "assertion `left == right` failed\n  left: Id { value: 2 }\n right: Id { value: 1 }");
}

TEST(MarkValidatedOutput, WrongOriginOrAssignerStops) {
  ToyDb db;
  Id f1 = db.file("f1");
  db.set_text(f1, "a");
  std::vector<Id> ids = db.get<items>(f1);
  DatabaseKeyIndex other{items::kIndex, Id{9}};
  EXPECT_PANIC(
      quern::mark_validated_output(db.table<item_label>(), db, other, ids[0]),
      "assertion `left == right` failed\n  left: DatabaseKeyIndex { ingredient_index: IngredientIndex(262148), "
      "key_index: Id { value: 1 } }\n right: DatabaseKeyIndex { ingredient_index: IngredientIndex(262148), "
      "key_index: Id { value: 9 } }");
  db.get<length>(f1);
  EXPECT_PANIC(quern::mark_validated_output(db.table<length>(), db, other, f1),
               "expected a query assigned by `DatabaseKeyIndex { ingredient_index: IngredientIndex(262148), key_index: "
               "Id { value: 9 } }`, not `Derived(QueryEdges { input_outputs: [(Input, DependencyIndex { "
               "ingredient_index: IngredientIndex(0), key_index: None }), (Input, DependencyIndex { "
               "ingredient_index: IngredientIndex(262144), key_index: Some(Id { value: 1 }) })] })`");
  quern::mark_validated_output(db.table<item_label>(), db, other, Id{77});  // no memo: nothing
  EXPECT_PANIC(db.mark_validated_output(other, DependencyIndex(kFiles, Id{1})),
               "internal error: entered unreachable code: mark_validated_output: Interned(File)");
  EXPECT_PANIC(db.maybe_changed_after(DependencyIndex(IngredientIndex{0x50000}, Id{1}), Revision{1}),
               "Invalid ingredient kind 5");
}

TEST(Threads, TwoSnapshotsFetchingOneKeyRunTheBodyOnce) {
  quern_test::Watchdog dog;
  for (int round = 0; round < 30; ++round) {
    ToyDb db;
    Id f = db.file("f");
    db.set_text(f, std::string(size_t(round), 'x'));
    std::vector<int64_t> got(2);
    {
      std::vector<std::thread> ts;
      for (int i = 0; i < 2; ++i) ts.emplace_back([&, i, s = db.snapshot()]() mutable { got[i] = s.get<parity>(f); });
      for (auto& t : ts) t.join();
    }
    EXPECT_EQ(got[0], round % 2);
    EXPECT_EQ(got[1], round % 2);
    EXPECT_EQ(db.log().take(), (Log{"parity(f)", "length(f)"}));
  }
}

TEST(Threads, WaiterOfAnUnwindingClaimantGetsPeerPanicked) {
  quern_test::Watchdog dog;
  ToyDb db;
  Id f = db.file("f");
  db.set_text(f, "ab");
  db.log().fragile_throws = true;
  db.log().fragile_waits_for_peer = true;
  ToyDb a = db.snapshot(), b = db.snapshot();
  bool a_failed = false, b_peer = false;
  std::thread ta([&] {
    try {
      a.get<fragile>(f);
    } catch (const std::runtime_error&) {
      a_failed = true;
    }
  });
  // b waits until a is inside the body, then asks for the same key.
  while (!db.table<fragile>().sync().is_claimed(f)) std::this_thread::yield();
  std::thread tb([&] {
    try {
      b.get<fragile>(f);
    } catch (const quern::Cancelled& c) {
      b_peer = c.kind == quern::Cancelled::PeerPanicked;
    }
  });
  ta.join();
  tb.join();
  EXPECT_TRUE(a_failed);
  EXPECT_TRUE(b_peer);
}

// A specified value fetched while its specifier runs again on another
// thread: verifying it through the specifier waits for the specifier as for
// any dependency, holding nothing the specifier may need, so the specifier
// can read the value before it specifies it again and nobody sees a cycle.
TEST(Threads, ASpecifiedValueFetchedWhileItsSpecifierRunsWaitsForIt) {
  quern_test::Watchdog dog;
  ToyDb db;
  Id f = db.file("f");
  db.set_text(f, "x");
  std::vector<Id> ids = db.get<items>(f);
  ASSERT_EQ(db.get<item_label>(ids[0]), "label x");
  db.set_text(f, "x");  // the specifier runs again
  ToyDb a = db.snapshot(), b = db.snapshot();
  quern::RuntimeId b_id = b.runtime().id();
  std::atomic<bool> specifying{false}, b_done{false};
  std::string a_saw, b_got;
  std::optional<std::vector<Id>> a_got;
  db.log().on_entity = [&](ToyDb& on, Id item) {
    specifying = true;
    while (!b_done && !is_blocked(db, b_id)) std::this_thread::yield();
    a_saw = on.get<item_label>(item);
  };
  std::thread ta([&] {
    try {
      a_got = a.get<items>(f);
    } catch (const quern::Cycle&) {
    } catch (const quern::Cancelled&) {
    }
  });
  std::thread tb([&] {
    while (!specifying) std::this_thread::yield();
    try {
      b_got = b.get<item_label>(ids[0]);
    } catch (const quern::Cancelled&) {
      b_got = "cancelled";
    }
    b_done = true;
  });
  ta.join();
  tb.join();
  db.log().on_entity = nullptr;
  EXPECT_EQ(a_got, ids);
  EXPECT_EQ(a_saw, "unlabelled");  // not specified yet in this run: the default body's
  EXPECT_EQ(b_got, "label x");
}

// A query verified on one thread holds its claim while its input, a value
// specified by a query running on another thread, is checked through that
// specifier; the specifier then needs the query. As on one thread, where a
// query the running specifier asks for sees the value as not specified yet,
// the verifier takes the value as not specified yet (the default body's)
// instead of waiting: no cycle, nobody cancelled, whichever thread asks first.
TEST(Threads, AQueryVerifiedWhileTheSpecifierOfItsInputNeedsItSeesTheValueUnspecified) {
  struct Case {
    const char* name;
    bool two_threads;
    bool specifier_asks_first;  // the specifier asks for the query before the verifier waits for it
  } cases[] = {
      {"one thread: the specifier asks for the query", false, true},
      {"the verifier waits for the specifier first", true, false},
      {"the specifier asks for the query first", true, true},
  };
  for (const Case& c : cases) {
    quern_test::Watchdog dog;
    ToyDb db;
    Id f = db.file("f"), g = db.file("g");
    db.log().gate_file = g.value;
    db.set_text(f, "x");
    db.set_text(g, "1");
    std::vector<Id> ids = db.get<items>(f);
    ASSERT_EQ(db.get<labelled>(ids[0]), "[label x]") << c.name;
    db.set_text(f, "x");  // the specifier runs again
    db.set_text(g, "1");  // the verifier runs gate again
    std::atomic<bool> specifying{false}, gating{false}, b_done{false};
    std::string a_saw, b_got;
    std::optional<std::vector<Id>> a_got;
    if (!c.two_threads) {
      db.log().on_entity = [&](ToyDb& on, Id item) { a_saw = on.get<labelled>(item); };
      a_got = db.get<items>(f);
      b_got = db.get<labelled>(ids[0]);
    } else {
      ToyDb a = db.snapshot(), b = db.snapshot();
      quern::RuntimeId a_id = a.runtime().id(), b_id = b.runtime().id();
      db.log().on_entity = [&](ToyDb& on, Id item) {
        specifying = true;
        if (c.specifier_asks_first) {
          while (!gating) std::this_thread::yield();
        } else {
          while (!b_done && !is_blocked(db, b_id)) std::this_thread::yield();
        }
        a_saw = on.get<labelled>(item);
      };
      db.log().on_gate = [&](ToyDb&) {
        if (!c.specifier_asks_first) return;
        gating = true;
        while (!is_blocked(db, a_id)) std::this_thread::yield();
      };
      std::thread ta([&] {
        try {
          a_got = a.get<items>(f);
        } catch (const quern::Cycle&) {
          a_saw = "cycle";
        } catch (const quern::Cancelled&) {
          a_saw = "cancelled";
        }
      });
      std::thread tb([&] {
        while (!specifying) std::this_thread::yield();
        try {
          b_got = b.get<labelled>(ids[0]);
        } catch (const quern::Cycle&) {
          b_got = "cycle";
        } catch (const quern::Cancelled&) {
          b_got = "cancelled";
        }
        b_done = true;
      });
      ta.join();
      tb.join();
    }
    db.log().on_entity = nullptr;
    db.log().on_gate = nullptr;
    EXPECT_EQ(a_got, ids) << c.name;
    EXPECT_EQ(a_saw, "[unlabelled]") << c.name;
    EXPECT_EQ(b_got, "[unlabelled]") << c.name;
    // What both threads left for the rest of the revision.
    EXPECT_EQ(db.get<item_label>(ids[0]), "label x") << c.name;
    EXPECT_EQ(db.get<labelled>(ids[0]), "[unlabelled]") << c.name;
  }
}

}  // namespace
}  // namespace quern_toy
