#include "sema/pending_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace sema {
namespace {

types::Sym sym_of(std::uint32_t value) { return types::Sym::from_value(value); }

// Random inserts and removals against std::set: removals from long probe
// runs must keep every later entry reachable.
TEST(PendingSetTest, MatchesAnOrderedSetUnderRandomInsertsAndRemovals) {
  struct Case {
    std::uint32_t id_range;  // small ranges collide often and revisit ids
    int steps;
  };
  const Case cases[] = {{8, 200}, {40, 2000}, {5000, 20000}};
  for (const Case& c : cases) {
    std::mt19937 rng(c.id_range);
    std::uniform_int_distribution<std::uint32_t> pick(1, c.id_range);
    PendingSet set;
    std::set<std::uint32_t> model;
    for (int step = 0; step < c.steps; ++step) {
      std::uint32_t v = pick(rng);
      if (rng() % 3 == 0) {
        EXPECT_EQ(set.erase(sym_of(v)), model.erase(v) == 1) << v;
      } else {
        EXPECT_EQ(set.insert(sym_of(v)), model.insert(v).second) << v;
      }
      ASSERT_EQ(set.size(), model.size());
    }
    for (std::uint32_t v = 1; v <= c.id_range; ++v) EXPECT_EQ(set.contains(sym_of(v)), model.contains(v)) << v;
  }
}

// An interface adds its methods, the implementation removes them in order:
// the table grows, then empties completely and takes new entries again.
TEST(PendingSetTest, GrowsAndEmptiesAcrossAUnit) {
  PendingSet set;
  for (std::uint32_t v = 1; v <= 1100; ++v) ASSERT_TRUE(set.insert(sym_of(v * 7)));
  EXPECT_EQ(set.size(), 1100u);
  EXPECT_TRUE(set.contains(sym_of(7 * 550)));
  EXPECT_FALSE(set.contains(sym_of(7 * 550 + 1)));
  for (std::uint32_t v = 1; v <= 1100; ++v) ASSERT_TRUE(set.erase(sym_of(v * 7))) << v;
  EXPECT_TRUE(set.empty());
  for (std::uint32_t v = 1; v <= 1100; ++v) ASSERT_FALSE(set.contains(sym_of(v * 7))) << v;
  EXPECT_FALSE(set.erase(sym_of(7)));
  EXPECT_TRUE(set.insert(sym_of(7)));
  EXPECT_TRUE(set.contains(sym_of(7)));
}

TEST(PendingSetTest, EqualityIgnoresInsertionOrderAndHistory) {
  PendingSet a;
  PendingSet b;
  for (std::uint32_t v : {3u, 19u, 35u, 51u}) a.insert(sym_of(v));
  for (std::uint32_t v : {51u, 35u, 99u, 19u, 3u}) b.insert(sym_of(v));
  EXPECT_FALSE(a == b);
  b.erase(sym_of(99));
  EXPECT_TRUE(a == b);
  PendingSet copy = a;
  EXPECT_TRUE(copy == a);
  copy.erase(sym_of(3));
  EXPECT_FALSE(copy == a);
  EXPECT_TRUE(a.contains(sym_of(3)));
  EXPECT_TRUE(PendingSet{} == PendingSet{});
}

TEST(PendingSetTest, NoSymbolIsNeverStored) {
  PendingSet set;
  EXPECT_FALSE(set.insert(types::Sym{}));
  EXPECT_FALSE(set.contains(types::Sym{}));
  EXPECT_TRUE(set.empty());
}

}  // namespace
}  // namespace sema
