/*
 * Drives interned and tracked tables directly, with no query bodies: each test builds its own
 * ToyTables and Runtime, and where a query is needed it is pushed by hand with push_active_query.
 * An interned table gives an id per distinct key, while a tracked table gives one per creating
 * query and position of the creation within its execution. Popping the guard yields the
 * dependencies recorded while that query was active. Ids start at 1 in a fresh table, so the
 * literal ids expected here depend on the order of the calls before them.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "keys.h"
#include "toy_tables.h"
#include "utils/panic_testing.h"
#include "watchdog.h"

namespace quern {
namespace {

using quern_test::Project;
using quern_test::ToyTables;

using quern_test::kQuery;

using quern_test::edges_of;

TEST(Interned, SameKeySameIdNextKeyNextId) {
  ToyTables t;
  Runtime rt;
  EXPECT_EQ(t.names.intern(rt, "Foo").value, 1u);
  EXPECT_EQ(t.names.intern(rt, "Bar").value, 2u);
  EXPECT_EQ(t.names.intern(rt, "Foo").value, 1u);
  EXPECT_EQ(t.names.data(rt, Id{2}), "Bar");
  EXPECT_EQ(t.names.size(), 2u);
}

TEST(Interned, CaseFoldingFollowsTheKeyType) {
  struct Case {
    const char *a, *b;
    bool exact_same, folded_same;
  } cases[] = {
      {"Foo", "FOO", false, true},
      {"Foo", "Foo", true, true},
      {"Foo", "Fooo", false, false},
      {"Sys.Utils", "sys.utils", false, true},
      {"\xC3\x84x", "\xC3\xA4x", false, false},  // only ASCII letters fold
      {"a1", "A1", false, true},
  };
  // Fresh tables for each case, so that spellings interned by an earlier row cannot match. The
  // two-byte row is a capital and a small umlaut in UTF-8, which stay two keys even in the folding
  // table.
  for (const Case& c : cases) {
    ToyTables t;
    Runtime rt;
    EXPECT_EQ(t.names.intern(rt, c.a) == t.names.intern(rt, c.b), c.exact_same) << c.a << " " << c.b;
    Id first = t.keys.intern(rt, c.a);
    EXPECT_EQ(first == t.keys.intern(rt, c.b), c.folded_same) << c.a << " " << c.b;
    EXPECT_EQ(t.keys.data(rt, first), c.a);  // the spelling interned first is kept
  }
}

TEST(Interned, AViewFindsItsKeyAndOnlyANewKeyIsBuilt) {
  struct Case {
    const char* probe;
    bool folded;     // through the case-folding table
    uint32_t id;     // after "Foo" (1) and "Bar" (2)
    bool built;
  } cases[] = {
      {"Foo", false, 1, false},
      {"FOO", false, 3, true},
      {"FOO", true, 1, false},
      {"bar", true, 2, false},
      {"Baz", true, 3, true},
  };
  // Generic so that the same steps run on the exact and the folding table. The counter shows
  // whether the builder ran: probing "FOO" matches id 1 under folding and builds nothing, but in
  // the exact table it builds one string and gets id 3.
  auto check = [](auto& table, const Case& c) {
    Runtime rt;
    table.intern(rt, "Foo");
    table.intern(rt, "Bar");
    int made = 0;
    std::string_view probe = c.probe;
    Id id = table.intern_as(rt, probe, [&] {
      ++made;
      return std::string(probe);
    });
    EXPECT_EQ(id.value, c.id) << c.probe;
    EXPECT_EQ(made, c.built ? 1 : 0) << c.probe;
    // An ordinary intern of the same text must land on the entry intern_as found or made; the size
    // below shows that neither call added a duplicate.
    EXPECT_EQ(table.intern(rt, c.probe), id) << c.probe;
    EXPECT_EQ(table.size(), c.built ? 3u : 2u) << c.probe;
  };
  for (const Case& c : cases) {
    ToyTables t;
    if (c.folded) check(t.keys, c);
    else check(t.names, c);
  }
}

// Every shard grows many times over: new keys take the next ids in order and
// each key interned again, in another order, finds its own id.
TEST(Interned, KeysKeepTheirIdsThroughGrowth) {
  ToyTables t;
  Runtime rt;
  constexpr uint32_t kKeys = 5000;
  for (uint32_t i = 0; i < kKeys; ++i) ASSERT_EQ(t.names.intern(rt, "n" + std::to_string(i)).value, i + 1);
  // Counts down from 4999 to 0; the test comes before the decrement, so the unsigned index is not
  // used after it wraps.
  for (uint32_t i = kKeys; i-- > 0;) {
    EXPECT_EQ(t.names.intern(rt, "n" + std::to_string(i)).value, i + 1) << i;
    EXPECT_EQ(t.names.data(rt, Id{i + 1}), "n" + std::to_string(i)) << i;
  }
  EXPECT_EQ(t.names.size(), kKeys);
}

TEST(Interned, EightThreadsInterningTheSameKeysGetOneIdEach) {
  quern_test::Watchdog dog;
  ToyTables t;
  constexpr int kKeys = 10000;
  // Sized before the threads start, and each thread writes only its own row, so the results need
  // no lock.
  std::vector<std::vector<Id>> got(8, std::vector<Id>(kKeys));
  std::vector<std::thread> ts;
  for (int th = 0; th < 8; ++th)
    ts.emplace_back([&, th] {
      Runtime rt;
      for (int i = 0; i < kKeys; ++i) {
        // 7 shares no factor with 10000, so each thread visits every key exactly once, from its
        // own starting point: thread 1 begins with 1237, 1244, 1251.
        int k = (i * 7 + th * 1237) % kKeys;  // different orders per thread
        got[th][k] = t.keys.intern(rt, "key_" + std::to_string(k));
      }
    });
  for (auto& th : ts) th.join();
  EXPECT_EQ(t.keys.size(), uint32_t(kKeys));
  std::set<uint32_t> ids;
  Runtime rt;
  for (int k = 0; k < kKeys; ++k) {
    for (int th = 1; th < 8; ++th) ASSERT_EQ(got[th][k], got[0][k]);
    ids.insert(got[0][k].value);
    EXPECT_EQ(t.keys.data(rt, got[0][k]), "key_" + std::to_string(k));
  }
  // 10000 distinct ids with minimum 1 and maximum 10000 leave no gaps, so threads racing for a key
  // did not use up an id.
  EXPECT_EQ(ids.size(), size_t(kKeys));
  EXPECT_EQ(*ids.begin(), 1u);
  EXPECT_EQ(*ids.rbegin(), uint32_t(kKeys));
}

TEST(Interned, ReadsRecordTheWholeTableAndNeverChange) {
  ToyTables t;
  Runtime rt;
  Id id = t.names.intern(rt, "x");
  // Pushed after "x" is interned, so what gets recorded comes from interning "y" and reading "x".
  // Both collapse into a single edge on the whole table, with no key in it.
  auto guard = rt.push_active_query({kQuery, Id{1}});
  t.names.intern(rt, "y");
  (void)t.names.data(rt, id);
  QueryRevisions r = guard.pop_into_revisions();
  EXPECT_EQ(edges_of(r),
            (std::vector<QueryEdge>{{EdgeKind::Input, DependencyIndex::whole(t.names.ingredient_index())}}));
  // Touching an interned table neither lowers the query's durability nor moves its changed
  // revision past the first.
  EXPECT_EQ(r.durability, Durability::HIGH);
  EXPECT_EQ(r.changed_at.value, 1u);
  for (uint64_t rev : {1, 2, 100}) EXPECT_FALSE(t.names.maybe_changed_after(Revision{rev}));
}

TEST(Interned, UnknownIdStopsWithoutAllocating) {
  ToyTables t;
  Runtime rt;
  t.names.intern(rt, "x");
  EXPECT_PANIC(t.names.data(rt, Id{2}), "invalid Name id 2");
  // Ids are one above their index: index 1073741824 becomes id 1073741825, far beyond the one
  // entry present.
  EXPECT_PANIC(t.names.data(rt, Id::from_index(1u << 30)), "invalid Name id 1073741825");
  EXPECT_PANIC(t.names.data(rt, Id{}), "invalid Name id 0");
}

TEST(Tracked, CreationRecordsTableReadAndOutputAndReexecutionGetsTheSameIds) {
  ToyTables t;
  Runtime rt;
  DatabaseKeyIndex creator{kQuery, Id{4}};
  std::vector<Id> ids;
  QueryRevisions r;
  {
    auto guard = rt.push_active_query(creator);
    ids.push_back(t.syms.new_entity(rt, "a"));
    ids.push_back(t.syms.new_entity(rt, "b"));
    r = guard.pop_into_revisions();
  }
  // The table read is expected once and first, although two entities are created; each entity then
  // follows as an output of its own, in creation order.
  DependencyIndex table = DependencyIndex::whole(t.syms.ingredient_index());
  EXPECT_EQ(edges_of(r),
            (std::vector<QueryEdge>{{EdgeKind::Input, table},
                                    {EdgeKind::Output, DependencyIndex(t.syms.ingredient_index(), ids[0])},
                                    {EdgeKind::Output, DependencyIndex(t.syms.ingredient_index(), ids[1])}}));
  EXPECT_EQ(ids[0].value, 1u);
  EXPECT_EQ(ids[1].value, 2u);
  EXPECT_EQ(t.syms.creator(ids[1]), creator);
  // The count starts at 0 and runs over all creations of one execution, whatever their data: "b"
  // is the second entity, so it gets 1.
  EXPECT_EQ(t.syms.disambiguator(ids[1]), 1u);
  {
    // Same query, next execution: the n-th creation finds the n-th entity again.
    auto guard = rt.push_active_query(creator);
    EXPECT_EQ(t.syms.new_entity(rt, "a"), ids[0]);
    // Identity comes from the position, not the data: the second creation gets id 2 back and its
    // data changes from "b" to "other", as the read at the end confirms.
    EXPECT_EQ(t.syms.new_entity(rt, "other"), ids[1]);
    Id third = t.syms.new_entity(rt, "c");
    EXPECT_EQ(third.value, 3u);
    EXPECT_EQ(t.syms.disambiguator(third), 2u);
  }
  {
    // Another creator: identities of its own.
    auto guard = rt.push_active_query({kQuery, Id{5}});
    // Ids are shared by the whole table, so with 1 to 3 taken the new creator's first entity gets
    // 4, even though its data equals that of an existing one.
    EXPECT_EQ(t.syms.new_entity(rt, "a").value, 4u);
  }
  EXPECT_EQ(t.syms.data(rt, ids[0]), "a");
  EXPECT_EQ(t.syms.data(rt, ids[1]), "other");
  EXPECT_FALSE(t.syms.maybe_changed_after(Revision{1}));
}

TEST(Tracked, CreationOutsideAQueryStops) {
  ToyTables t;
  Runtime rt;
  EXPECT_PANIC(t.syms.new_entity(rt, "x"), "assertion failed: self.query_in_progress()");
  // The refused creation left nothing behind: id 1 is still unknown.
  EXPECT_PANIC(t.syms.data(rt, Id{1}), "invalid Sym id 1");
}

TEST(Tracked, MutableDataOnlyForTheCreator) {
  ToyTables t;
  Runtime rt;
  Id id;
  {
    auto guard = rt.push_active_query({kQuery, Id{1}});
    id = t.syms.new_entity(rt, "half");
    t.syms.data_mut(rt, id) += " done";
    {
      // The creator is still on the stack but no longer innermost, which is enough to refuse the
      // write. This refusal is expected in debug builds only, whereas the one after the creator
      // has finished is expected in every build.
      auto inner = rt.push_active_query({kQuery, Id{2}});
#ifndef NDEBUG
      EXPECT_PANIC(t.syms.data_mut(rt, id), "Sym_data_mut outside the query that created Id { value: 1 }");
#endif
    }
  }
  EXPECT_EQ(t.syms.data(rt, id), "half done");
  // Once its creator has finished, a published record is never written again.
  EXPECT_PANIC(t.syms.data_mut(rt, id), "Sym_data_mut outside the query that created Id { value: 1 }");
}

}  // namespace
}  // namespace quern
