/*
 * Exercises the stack of running queries inside a Runtime. A test pushes a frame with
 * push_active_query, reports reads and outputs that land in the top frame, and then turns the
 * frame into QueryRevisions through its guard, which yields the ordered edges, the lowest
 * durability and the latest change. Guards must be popped innermost first, and one that merely
 * goes out of scope throws its frame away. Some tests lend the whole stack out to edit a frame by
 * hand and must give it back before the runtime can record again.
 */
#include <gtest/gtest.h>

#include "keys.h"
#include "quern/quern.h"
#include "quern/testing.h"
#include "utils/panic_testing.h"

namespace quern {
namespace {

using quern_test::kQuery;
constexpr IngredientIndex kInput = IngredientIndex::of(IngredientKind::Input, 0);
constexpr IngredientIndex kInterned = IngredientIndex::of(IngredientKind::Interned, 2);
constexpr IngredientIndex kTracked = IngredientIndex::of(IngredientKind::Tracked, 1);

using quern_test::edges_of;
using quern_test::q;
// Builds the index of one keyed input, so that tests can tell reads apart by a small number.
DependencyIndex in(uint32_t key) { return DependencyIndex(kInput, Id{key}); }

TEST(ActiveQueryStack, ReadsFoldLowestDurabilityAndLatestChange) {
  Runtime rt;
  auto guard = rt.push_active_query(q(1));
  // Durability folds to the minimum and the change revision to the maximum, independently of each
  // other: LOW and HIGH give LOW, 7 and 3 give 7, although here both happen to come from the first
  // read.
  rt.report_tracked_read(in(1), Durability::LOW, Revision{7});
  rt.report_tracked_read(in(2), Durability::HIGH, Revision{3});
  QueryRevisions r = guard.pop_into_revisions();
  EXPECT_EQ(r.durability, Durability::LOW);
  EXPECT_EQ(r.changed_at.value, 7u);
  EXPECT_EQ(r.origin.kind, OriginKind::Derived);
  EXPECT_EQ(edges_of(r), (std::vector<QueryEdge>{{EdgeKind::Input, in(1)}, {EdgeKind::Input, in(2)}}));
}

TEST(ActiveQueryStack, DuplicateReadKeepsFirstPositionButStillFolds) {
  Runtime rt;
  auto guard = rt.push_active_query(q(1));
  rt.report_tracked_read(in(1), Durability::HIGH, Revision{2});
  rt.report_tracked_read(in(2), Durability::HIGH, Revision{2});
  // The edge for in(1) exists already, so the list does not grow or reorder, yet the weaker
  // durability and the later revision must still count. Skipping the fold on a duplicate would
  // leave HIGH and 2.
  rt.report_tracked_read(in(1), Durability::MEDIUM, Revision{9});
  QueryRevisions r = guard.pop_into_revisions();
  EXPECT_EQ(edges_of(r), (std::vector<QueryEdge>{{EdgeKind::Input, in(1)}, {EdgeKind::Input, in(2)}}));
  EXPECT_EQ(r.durability, Durability::MEDIUM);
  EXPECT_EQ(r.changed_at.value, 9u);
}

TEST(ActiveQueryStack, ManyEdgesStayOrderedAndUnique) {
  // Past the linear-scan size the set switches to a hash index.
  Runtime rt;
  auto guard = rt.push_active_query(q(1));
  // Three rounds make 1500 reads of 500 distinct keys, so rounds two and three must find each edge
  // again and leave the order of the first round intact.
  for (int round = 0; round < 3; ++round)
    for (uint32_t k = 1; k <= 500; ++k) rt.report_tracked_read(in(k), Durability::HIGH, Revision{1});
  QueryRevisions r = guard.pop_into_revisions();
  auto e = edges_of(r);
  ASSERT_EQ(e.size(), 500u);
  for (uint32_t k = 1; k <= 500; ++k) EXPECT_EQ(e[k - 1].index, in(k));
}

TEST(ActiveQueryStack, WholeTableReadsRecordOneEdgeInFirstReadOrder) {
  Runtime rt;
  auto guard = rt.push_active_query(q(1));
  rt.report_tracked_read(DependencyIndex::whole(kTracked), Durability::HIGH, Revision{1});
  rt.report_tracked_read(in(4), Durability::LOW, Revision{2});
  // Ten alternating reads of two tables add a single edge, the one for kInterned, since kTracked
  // was recorded before the loop. The keyed read in between keeps its place as the second edge.
  for (int i = 0; i < 10; ++i) {
    rt.report_tracked_read(DependencyIndex::whole(kInterned), Durability::HIGH, Revision{1});
    rt.report_tracked_read(DependencyIndex::whole(kTracked), Durability::HIGH, Revision{1});
  }
  auto e = edges_of(guard.pop_into_revisions());
  EXPECT_EQ(e, (std::vector<QueryEdge>{{EdgeKind::Input, DependencyIndex::whole(kTracked)},
                                       {EdgeKind::Input, in(4)},
                                       {EdgeKind::Input, DependencyIndex::whole(kInterned)}}));
}

TEST(ActiveQueryStack, InputAndOutputEdgesForOneIndexAreBothKept) {
  Runtime rt;
  auto guard = rt.push_active_query(q(1));
  DependencyIndex d(kTracked, Id{3});
  rt.report_tracked_read(d, Durability::HIGH, Revision{1});
  EXPECT_FALSE(rt.is_output_of_active_query(d));  // an Input edge is no output
  // Edge kind is part of an edge's identity: the Input edge for d does not absorb the Output edge,
  // while the second add_output is a duplicate and adds nothing.
  rt.add_output(d);
  rt.add_output(d);
  EXPECT_TRUE(rt.is_output_of_active_query(d));
  auto e = edges_of(guard.pop_into_revisions());
  EXPECT_EQ(e, (std::vector<QueryEdge>{{EdgeKind::Input, d}, {EdgeKind::Output, d}}));
}

TEST(ActiveQueryStack, NothingReadSharesTheEmptyEdgeList) {
  Runtime rt;
  rt.new_revision();
  auto guard = rt.push_active_query(q(1));
  QueryRevisions r = guard.pop_into_revisions();
  // A frame starts from the neutral values of the fold, HIGH and revision 1, and not from the
  // current revision, which is 2 here.
  EXPECT_EQ(r.changed_at.value, 1u);
  EXPECT_EQ(r.durability, Durability::HIGH);
  // Compares the pointers, not the contents: a query without edges must reuse the runtime's shared
  // empty list rather than allocate its own.
  EXPECT_EQ(r.origin.edges.input_outputs, rt.shared().empty_edges.input_outputs);
}

TEST(ActiveQueryStack, OutsideAnyQueryNothingIsRecorded) {
  Runtime rt;
  rt.report_tracked_read(in(1), Durability::LOW, Revision{1});
  // With no frame on the stack these reports are silently dropped, unlike disambiguate, which
  // panics when no query is running.
  rt.add_output(in(1));
  EXPECT_FALSE(rt.is_output_of_active_query(in(1)));
  EXPECT_FALSE(rt.active_query().has_value());
  rt.report_untracked_read();
  EXPECT_EQ(rt.stack_depth(), 0u);
}

TEST(ActiveQueryStack, ASyntheticReadLowersTheDurabilityAlone) {
  struct Case {
    Durability read, synthetic, memo;
  } cases[] = {
      {Durability::HIGH, Durability::LOW, Durability::LOW},
      {Durability::MEDIUM, Durability::LOW, Durability::LOW},
      {Durability::LOW, Durability::MEDIUM, Durability::LOW},
      {Durability::HIGH, Durability::MEDIUM, Durability::MEDIUM},
  };
  for (const Case& c : cases) {
    Runtime rt;
    rt.report_synthetic_read(Durability::LOW);  // outside any query: nothing
    auto guard = rt.push_active_query(q(1));
    rt.report_tracked_read(in(1), c.read, Revision{1});
    // A synthetic read takes part in the minimum only. LOW read with MEDIUM synthetic stays LOW,
    // so it can lower the durability but not raise it, and neither the edges nor changed_at move.
    rt.report_synthetic_read(c.synthetic);
    QueryRevisions r = guard.pop_into_revisions();
    EXPECT_EQ(r.durability, c.memo) << debug(c.read) << " " << debug(c.synthetic);
    EXPECT_EQ(r.changed_at.value, 1u);
    EXPECT_EQ(edges_of(r), (std::vector<QueryEdge>{{EdgeKind::Input, in(1)}}));
  }
}

TEST(ActiveQueryStack, DroppedGuardDiscardsWhatItRecorded) {
  Runtime rt;
  auto outer = rt.push_active_query(q(1));
  {
    auto inner = rt.push_active_query(q(2));
    // This goes to the inner frame alone. When the inner guard is dropped the read vanishes with
    // it, so the outer query below still has no edges and keeps HIGH.
    rt.report_tracked_read(in(9), Durability::LOW, Revision{5});
    EXPECT_EQ(rt.stack_depth(), 2u);
  }
  EXPECT_EQ(rt.stack_depth(), 1u);
  auto active = rt.active_query();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->key, q(1));
  QueryRevisions r = outer.pop_into_revisions();
  EXPECT_TRUE(edges_of(r).empty());
  EXPECT_EQ(r.durability, Durability::HIGH);
}

TEST(ActiveQueryStack, ThrowingBodyLeavesStackAtOldDepth) {
  Runtime rt;
  auto outer = rt.push_active_query(q(1));
  try {
    auto inner = rt.push_active_query(q(2));
    // Unwinding destroys the inner guard before the handler runs, and that alone has to bring the
    // depth back from 2 to 1.
    throw 42;
  } catch (int) {
  }
  EXPECT_EQ(rt.stack_depth(), 1u);
  EXPECT_TRUE(rt.is_active(q(1)));
  EXPECT_FALSE(rt.is_active(q(2)));
}

TEST(ActiveQueryStack, DisambiguatorsCountPerExecution) {
  Runtime rt;
  std::vector<uint32_t> got;
  {
    auto g = rt.push_active_query(q(1));
    // Repeating the same arguments counts 0, 1, 2. The different third argument, 77, has a counter
    // of its own and starts at 0.
    for (int i = 0; i < 3; ++i) got.push_back(rt.disambiguate(kTracked, Revision{1}, 0).second);
    got.push_back(rt.disambiguate(kTracked, Revision{1}, 77).second);
  }
  {
    auto g = rt.push_active_query(q(1));
    // A new execution of the same query starts counting afresh, so this is 0 and not 3. The same
    // sequence of calls therefore gives the same numbers each time the body runs.
    got.push_back(rt.disambiguate(kTracked, Revision{1}, 0).second);
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{0, 1, 2, 0, 0}));
  EXPECT_PANIC(rt.disambiguate(kTracked, Revision{1}, 0), "assertion failed: self.query_in_progress()");
}

TEST(ActiveQueryStack, MisuseTexts) {
  Runtime rt;
  // While the stack is lent out, the calls below panic instead of recording into nothing. Exactly
  // one return must follow each lend: a second lend and a surplus return are both refused.
  QueryStack lent = rt.lend_query_stack();
  EXPECT_PANIC(rt.push_active_query(q(1)), "local stack taken");
  EXPECT_PANIC(rt.report_tracked_read(in(1), Durability::LOW, Revision{1}), "query stack taken");
  EXPECT_PANIC(rt.active_query(), "query stack taken");
  EXPECT_PANIC(rt.add_output(in(1)), "query stack taken");
  EXPECT_PANIC(rt.lend_query_stack(), "query stack already taken");
  rt.return_query_stack(std::move(lent));
  EXPECT_PANIC(rt.return_query_stack(QueryStack{}), "query stack not taken");
}

TEST(ActiveQueryStack, PopOutOfOrderStops) {
  Runtime rt;
  auto outer = rt.push_active_query(q(1));
  auto inner = rt.push_active_query(q(2));
  // The guard compares the actual depth, 2, with the depth right after its own push, 1. The check
  // fails before anything is removed, so the inner guard can still pop normally afterwards.
  EXPECT_PANIC(outer.pop(), "assertion `left == right` failed\n  left: 2\n right: 1");
  inner.pop();
}

TEST(ActiveQueryStack, PoppedEntryWithCycleStops) {
  Runtime rt;
  auto guard = rt.push_active_query(q(1));
  QueryStack st = rt.lend_query_stack();
  // Plants a one-member cycle directly in the frame, which is reachable here because the stack is
  // lent out. The stack has to go back before the guard can pop.
  st.frames[0].cycle = Cycle{std::make_shared<const std::vector<DatabaseKeyIndex>>(1, q(1))};
  rt.return_query_stack(std::move(st));
  EXPECT_PANIC(guard.pop(), "assertion failed: popped_query.cycle.is_none()");
}

TEST(ActiveQueryStack, ReadOnCycleMarkedEntryRaisesTheCycle) {
  Runtime rt;
  auto guard = rt.push_active_query(q(1));
  QueryStack st = rt.lend_query_stack();
  st.frames[0].cycle = Cycle{std::make_shared<const std::vector<DatabaseKeyIndex>>(1, q(1))};
  rt.return_query_stack(std::move(st));
  bool raised = false;
  try {
    // The read is recorded first and the frame's cycle is thrown afterwards, so the exception
    // leaves the new edge behind.
    rt.report_tracked_read(in(1), Durability::LOW, Revision{1});
  } catch (const Cycle& c) {
    raised = c.all() == std::vector<DatabaseKeyIndex>{q(1)};
  }
  EXPECT_TRUE(raised);
  QueryStack st2 = rt.lend_query_stack();
  // Clears the planted mark so that the frame ends the test as an ordinary one.
  st2.frames[0].cycle.reset();
  EXPECT_TRUE(st2.frames[0].edges.contains({EdgeKind::Input, in(1)}));  // recorded before the unwinding
  rt.return_query_stack(std::move(st2));
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

TEST(TestingHelper, WithActiveQueryPushesAndPops) {
  Runtime rt;
  // The helper pushes kTestQuery, hands back whatever the callable returns and pops again, so the
  // depth is 1 inside and 0 after.
  size_t inside = testing::with_active_query(rt, [&] {
    rt.add_output(DependencyIndex(kTracked, Id{1}));
    EXPECT_EQ(rt.active_query()->key, testing::kTestQuery);
    return rt.stack_depth();
  });
  EXPECT_EQ(inside, 1u);
  EXPECT_EQ(rt.stack_depth(), 0u);
}

}  // namespace
}  // namespace quern

namespace quern {
namespace {

TEST(ActiveQueryStack, FreshOutputsAppendedUnindexedAreStillFound) {
  Runtime rt;
  auto guard = rt.push_active_query(q(1));
  for (uint32_t k = 1; k <= 1000; ++k) {
    // add_new_output appends without looking for a duplicate, so the lookups below must cope with
    // edges added since the previous lookup. Asking for k + 1 checks that an output not yet made
    // is not reported.
    rt.add_new_output(DependencyIndex(kTracked, Id{k}));
    if (k % 100 == 0) {  // lookups in between, as specify makes them
      EXPECT_TRUE(rt.is_output_of_active_query(DependencyIndex(kTracked, Id{k})));
      EXPECT_FALSE(rt.is_output_of_active_query(DependencyIndex(kTracked, Id{k + 1})));
      rt.report_tracked_read(in(k), Durability::HIGH, Revision{1});
    }
  }
  rt.add_output(DependencyIndex(kTracked, Id{500}));  // already there: nothing added
  // Steps of 37 from 1 end exactly on 1000 (1 + 27 * 37), so both the first and the last output
  // are probed.
  for (uint32_t k = 1; k <= 1000; k += 37) EXPECT_TRUE(rt.is_output_of_active_query(DependencyIndex(kTracked, Id{k})));
  auto e = edges_of(guard.pop_into_revisions());
  // 1000 outputs plus one input for every hundredth k make 1010. Output 100 sits at position 99
  // and the input read right after it at position 100.
  EXPECT_EQ(e.size(), 1010u);
  EXPECT_EQ(e[99], (QueryEdge{EdgeKind::Output, DependencyIndex(kTracked, Id{100})}));
  EXPECT_EQ(e[100], (QueryEdge{EdgeKind::Input, in(100)}));
}

}  // namespace
}  // namespace quern
