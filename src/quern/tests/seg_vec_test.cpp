/*
 * Exercises SegVec, whose segment k holds 2^k slots and is allocated on first touch, so growth
 * never moves an element. take_index hands out consecutive indexes without allocating,
 * get_or_alloc installs the segment an index falls in, and get and get_taken only read, giving
 * null where no segment exists. The split of an index into segment and slot is pinned first,
 * because the later tests pick their indexes by its boundaries.
 */
#include "quern/seg_vec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "utils/panic_testing.h"
#include "watchdog.h"

namespace quern {
namespace {

// The segment is log2(index + 1) rounded down and the slot is index modulo 2^segment: 6 gives
// log2(7), so segment 2, and 6 mod 4 = slot 2. A segment's lowest index therefore takes its last
// slot, as 3 does in segment 2, and 4 follows in slot 0.
TEST(SegVec, IndexToSegmentAndSlot) {
  struct Case {
    uint32_t index, segment, slot;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {3, 2, 3},
               {4, 2, 0}, {6, 2, 2}, {7, 3, 7}, {0x7FFFFFFE, 30, 0x3FFFFFFE}};
  for (const Case& c : cases) {
    auto p = SegVec<int>::locate(c.index);
    EXPECT_EQ(p.segment, c.segment) << c.index;
    EXPECT_EQ(p.slot, c.slot) << c.index;
  }
  // Adding one gives 2^31 and so segment 31, one past the last; for 0xFFFFFFFF the addition wraps
  // to zero.
  EXPECT_PANIC(SegVec<int>::locate(0x7FFFFFFF), "index out of bounds: the len is 31 but the index is 31");
  EXPECT_PANIC(SegVec<int>::locate(0xFFFFFFFF), "internal error: logarithm of zero");
}

TEST(SegVec, AddressesStayStableAcrossAMillionAppends) {
  SegVec<uint64_t> v;
  std::vector<uint64_t*> first;
  for (uint32_t i = 0; i < 1000; ++i) {
    uint32_t idx = v.take_index();
    uint64_t* p = v.get_or_alloc(idx);
    *p = idx * 3;
    first.push_back(p);
  }
  for (uint32_t i = 1000; i < 1000000; ++i) *v.get_or_alloc(v.take_index()) = i * 3;
  for (uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(v.get(i), first[i]);
    EXPECT_EQ(*first[i], i * 3u);
  }
  EXPECT_EQ(*v.get(999999), 999999u * 3);
  EXPECT_EQ(v.count(), 1000000u);
}

TEST(SegVec, ReadsNeverAllocate) {
  SegVec<uint64_t> v;
  EXPECT_EQ(v.get(1u << 30), nullptr);
  EXPECT_EQ(v.get(0), nullptr);
  EXPECT_EQ(v.blocks_installed(), 0u);
}

// The read of a taken index finds what the checked read finds: every slot
// up to several segment ends, nothing for a taken index whose segment was
// never installed, and nothing in the segment past the last one.
TEST(SegVec, TakenReadsAgreeWithCheckedReads) {
  SegVec<uint64_t> v;
  for (uint32_t i = 0; i < 5000; ++i) *v.get_or_alloc(v.take_index()) = i * 7;
  const uint32_t untouched = v.take_index();  // 5000: segment 12, which index 4095 installed
  while (v.count() < 8191) v.take_index();
  const uint32_t unallocated = v.take_index();  // 8191: segment 13, never installed
  for (uint32_t i = 0; i < 5000; ++i) {
    ASSERT_EQ(v.get_taken(i), v.get(i)) << i;
    EXPECT_EQ(*v.get_taken(i), i * 7u) << i;
  }
  EXPECT_EQ(v.get_taken(untouched), v.get(untouched));
  EXPECT_NE(v.get_taken(untouched), nullptr);
  EXPECT_EQ(v.get(unallocated), nullptr);
  EXPECT_EQ(v.get_taken(unallocated), nullptr);
  EXPECT_EQ(v.get_taken(0x7FFFFFFE), nullptr);
  EXPECT_EQ(v.get_taken(0x7FFFFFFF), nullptr);
}

TEST(SegVec, ConcurrentFirstTouchInstallsOneBlock) {
  quern_test::Watchdog dog;
  for (int round = 0; round < 20; ++round) {
    SegVec<uint32_t> v;
    std::atomic<int> ready{0};
    std::vector<uint32_t*> got(8);
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
      ts.emplace_back([&, t] {
        // A spin barrier: without it the first thread could install the segment before the others
        // start, and nothing would race.
        ready.fetch_add(1);
        while (ready.load() < 8) {
        }
        got[t] = v.get_or_alloc(uint32_t(1000 + t));  // all in segment 9
      });
    for (auto& t : ts) t.join();
    EXPECT_EQ(v.blocks_installed(), 1u);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(got[t], v.get(uint32_t(1000 + t)));
    std::set<uint32_t*> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), 8u);
  }
}

TEST(SegVec, DestroysConstructedElements) {
  static int live = 0;
  struct Counted {
    Counted() { ++live; }
    ~Counted() { --live; }
  };
  {
    SegVec<Counted> v;
    // Elements are built in place in raw slots. Indexes 100 to 126 share the last segment but are
    // never built, so destroying them too would take the count below zero.
    for (int i = 0; i < 100; ++i) new (v.get_or_alloc(v.take_index())) Counted();
    EXPECT_EQ(live, 100);
  }
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace quern
