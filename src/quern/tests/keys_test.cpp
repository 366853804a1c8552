/*
 * Checks the number layout, bounds, ordering and debug texts of the engine's index types, then
 * drives a bare Runtime without any database. The runtime tests follow one piece of state, the
 * revision counter, which starts at 1 and moves by one with new_revision, and see how the
 * cancellation flag, the per-durability change slots and snapshot ids behave around it. Where a
 * query frame is needed, push_active_query returns a guard that has to stay alive for as long as
 * the query counts as running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

#include "quern/quern.h"
#include "utils/panic_testing.h"

namespace quern {
namespace {

TEST(Keys, IdFromIndex) {
  // An Id holds its index plus one, so index 0 becomes value 1 and a value of 0 never comes out of
  // from_index.
  EXPECT_EQ(Id::from_index(0).value, 1u);
  EXPECT_EQ(debug(Id::from_index(0)), "Id { value: 1 }");
  // 0xFFFFFEFF is the last index accepted; the next one, 0xFFFFFF00, already fails the bound check
  // below.
  EXPECT_EQ(Id::from_index(0xFFFFFEFF).value, 0xFFFFFF00u);
  EXPECT_EQ(Id::from_index(41).index(), 41u);
  EXPECT_PANIC(Id::from_index(0xFFFFFF00), "assertion failed: x < Self::MAX_U32");
  EXPECT_PANIC(Id::from_index(0xFFFFFFFF), "assertion failed: x < Self::MAX_U32");
}

TEST(Keys, DebugTexts) {
  // The printed number is the kind shifted up by 16 bits plus the member: 262144 is 0x40000, kind
  // 4 with member 0, and 196611 is 0x30003, kind 3 with member 3.
  IngredientIndex first_query = IngredientIndex::of(IngredientKind::Query, 0);
  IngredientIndex tracked3 = IngredientIndex::of(IngredientKind::Tracked, 3);
  struct Case {
    std::string got, want;
  } cases[] = {
      {debug(first_query), "IngredientIndex(262144)"},
      {debug(IngredientIndex::of(IngredientKind::Interned, 0)), "IngredientIndex(0)"},
      {debug(DatabaseKeyIndex{first_query, Id{5}}),
       "DatabaseKeyIndex { ingredient_index: IngredientIndex(262144), key_index: Id { value: 5 } }"},
      {debug(DependencyIndex::whole(tracked3)),
       "DependencyIndex { ingredient_index: IngredientIndex(196611), key_index: None }"},
      {debug(DependencyIndex(first_query, Id{3})),
       "DependencyIndex { ingredient_index: IngredientIndex(262144), key_index: Some(Id { value: 3 }) }"},
      {debug(Durability::HIGH), "Durability(2)"},
      {debug(Durability::LOW), "Durability(0)"},
      {debug(Revision{7}), "R7"},
      {debug(AtomicRevision(Revision{7})), "AtomicCell { value: R7 }"},
      {debug(RuntimeId{3}), "RuntimeId { counter: 3 }"},
      {debug(QueryEdge{EdgeKind::Input, DependencyIndex(IngredientIndex{0}, Id{12})}),
       "(Input, DependencyIndex { ingredient_index: IngredientIndex(0), key_index: Some(Id { value: 12 }) })"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Keys, IngredientIndexSplitsKindAndMember) {
  IngredientIndex i = IngredientIndex::of(IngredientKind::Tracked, 2);
  EXPECT_EQ(i.value, 0x30002u);
  EXPECT_EQ(i.kind(), IngredientKind::Tracked);
  EXPECT_EQ(i.member(), 2);
  EXPECT_EQ(IngredientIndex::of(IngredientKind::Query, 0).value, 0x40000u);
}

TEST(Keys, OrderAndEquality) {
  DatabaseKeyIndex a{IngredientIndex{1}, Id{9}}, b{IngredientIndex{2}, Id{1}}, c{IngredientIndex{2}, Id{3}};
  EXPECT_LT(a, b);  // ingredient first, whatever the keys
  EXPECT_LT(b, c);
  EXPECT_NE(DependencyIndex::whole(IngredientIndex{2}), DependencyIndex(b));
  // The repeated a must collapse, which works only if equal keys also hash equally.
  std::unordered_set<DatabaseKeyIndex> set{a, b, c, a};
  EXPECT_EQ(set.size(), 3u);
}

TEST(Keys, RevisionsAndAtomicRevision) {
  EXPECT_EQ(Revision::start().value, 1u);
  EXPECT_EQ(Revision{4}.next().value, 5u);
  // The largest revision has no successor: next() panics instead of wrapping round to 0.
  EXPECT_PANIC((void)Revision{~uint64_t(0)}.next(), "called `Option::unwrap()` on a `None` value");
  // Revision 0 can be stored but not loaded, as load() treats it as no revision at all.
  AtomicRevision zero(Revision{0});
  EXPECT_PANIC((void)zero.load(), "called `Option::unwrap()` on a `None` value");
}

TEST(RuntimeBasics, FreshRuntimeAndNewRevision) {
  Runtime rt;
  EXPECT_EQ(rt.id().counter, 0u);
  EXPECT_EQ(rt.current_revision().value, 1u);
  for (Durability d : {Durability::LOW, Durability::MEDIUM, Durability::HIGH})
    EXPECT_EQ(rt.last_changed_revision(d).value, 1u);
  rt.set_cancellation_flag();
  EXPECT_TRUE(rt.cancellation_pending());
  // Starting a revision also lowers the cancellation flag, but it does not stamp the MEDIUM slot,
  // which stays at 1 until a write is reported.
  EXPECT_EQ(rt.new_revision().value, 2u);
  EXPECT_FALSE(rt.cancellation_pending());
  EXPECT_EQ(rt.current_revision().value, 2u);
  EXPECT_EQ(rt.last_changed_revision(Durability::MEDIUM).value, 1u);
}

TEST(RuntimeBasics, SnapshotIdsCountUpAndAreNeverReused) {
  Runtime rt;
  std::vector<uint64_t> ids;
  {
    Runtime a = rt.snapshot(), b = rt.snapshot();
    Runtime c = rt.snapshot();
    // The counters are copied out before the block destroys the three snapshots, so the fourth
    // snapshot shows that a freed id is not handed out again.
    ids = {a.id().counter, b.id().counter, c.id().counter};
  }
  ids.push_back(rt.snapshot().id().counter);
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST(RuntimeBasics, ReportTrackedWriteFillsSlotsUpToDurability) {
  struct Case {
    Durability d;
    uint64_t slot1, slot2;
  } cases[] = {{Durability::LOW, 1, 1}, {Durability::MEDIUM, 5, 1}, {Durability::HIGH, 5, 5}};
  for (const Case& c : cases) {
    Runtime rt;
    // Four steps from revision 1 reach 5, so a slot that reads 5 was stamped by the write and one
    // that reads 1 was left alone.
    for (int i = 0; i < 4; ++i) rt.new_revision();
    rt.report_tracked_write(c.d);
    EXPECT_EQ(rt.current_revision().value, 5u);
    EXPECT_EQ(rt.last_changed_revision(Durability::MEDIUM).value, c.slot1);
    EXPECT_EQ(rt.last_changed_revision(Durability::HIGH).value, c.slot2);
  }
}

TEST(RuntimeBasics, UnwindCancelledMarksTheActiveQueryUntracked) {
  Runtime rt;
  try {
    rt.unwind_cancelled();
    FAIL();
  } catch (const Cancelled& c) {
    EXPECT_EQ(c.kind, Cancelled::WritePending);
  }
  rt.new_revision();
  rt.new_revision();
  // Unlike the first unwind, this one has a frame to mark. The mark costs the query its
  // durability, which drops to LOW, and sets changed_at to the current revision, 1 + 2 = 3.
  auto guard = rt.push_active_query({IngredientIndex{0x40000}, Id{1}});
  try {
    rt.unwind_cancelled();
    FAIL();
  } catch (const Cancelled& c) {
    EXPECT_EQ(c.kind, Cancelled::WritePending);
  }
  QueryRevisions r = guard.pop_into_revisions();
  EXPECT_EQ(r.origin.kind, OriginKind::DerivedUntracked);
  EXPECT_EQ(r.durability, Durability::LOW);
  EXPECT_EQ(r.changed_at.value, 3u);
}

TEST(RuntimeBasics, CheckCancelledOnlyWhenFlagRaised) {
  Runtime rt;
  rt.check_cancelled();  // returns at once
  rt.set_cancellation_flag();
  bool cancelled = false;
  try {
    rt.check_cancelled();
  } catch (const Cancelled& c) {
    cancelled = c.kind == Cancelled::WritePending;
  }
  EXPECT_TRUE(cancelled);
}

TEST(RuntimeBasics, SnapshotDuringQueryStops) {
  Runtime rt;
  // The guard is held in a variable because a temporary would pop the query before the snapshot is
  // tried.
  auto guard = rt.push_active_query({IngredientIndex{0x40000}, Id{1}});
  EXPECT_PANIC((void)rt.snapshot(), "it is not legal to take a snapshot during a query");
}

}  // namespace
}  // namespace quern
