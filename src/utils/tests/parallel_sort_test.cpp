/*
 * Compares parallel_stable_sort with std::stable_sort on sizes from empty to 100000.
 */
#include "utils/parallel_sort.h"

#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(ParallelStableSort, GivesExactlyTheStableOrder) {
  std::mt19937 rng(11);
  for (size_t n : {0u, 1u, 100u, 5000u, 100000u}) {
    std::vector<std::pair<int, size_t>> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = {int(rng() % 50), i};  // many equal keys
    auto expected = items;
    // The comparison reads just the key; the index in second makes two swapped equal keys show up
    // as a difference.
    auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(expected.begin(), expected.end(), by_key);
    parallel_stable_sort(items.begin(), items.end(), by_key, 64);
    EXPECT_EQ(items, expected) << n;
  }
}

}  // namespace
}  // namespace utils
