/*
 * Checks SymList against plain vectors at lengths around its inline capacity. The expected symbols
 * come from syms, while pushed feeds the same sequence through push_back and contents turns a list
 * back into a vector for comparison. The tests cover reading, then copying and moving, then
 * assignment between every pair of lengths.
 */
#include "types/sym_list.h"

#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace types {
namespace {

// Values run from first to first + n - 1: syms(3, 100) gives 100, 101, 102.
std::vector<Sym> syms(std::uint32_t n, std::uint32_t first = 1) {
  std::vector<Sym> out;
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(Sym::from_value(first + i));
  return out;
}

std::vector<Sym> contents(const SymList& list) { return {list.begin(), list.end()}; }

SymList pushed(std::uint32_t n, std::uint32_t first = 1) {
  SymList list;
  for (Sym s : syms(n, first)) list.push_back(s);
  return list;
}

// Lengths on both sides of the inline capacity and of a doubling.
constexpr std::uint32_t kLengths[] = {0, 1, SymList::kInline - 1, SymList::kInline, SymList::kInline + 1,
                                      2 * SymList::kInline + 1, 40};

TEST(SymList, KeepsWhatWasPushedInOrder) {
  for (std::uint32_t n : kLengths) {
    SymList list = pushed(n);
    EXPECT_EQ(list.size(), n);
    EXPECT_EQ(list.empty(), n == 0);
    EXPECT_EQ(contents(list), syms(n)) << n;
    std::span<const Sym> view = list;
    EXPECT_EQ(std::vector<Sym>(view.begin(), view.end()), syms(n)) << n;
    EXPECT_EQ(SymList(syms(n)), list) << n;
    // An empty list has no first or last element to read.
    if (n > 0) {
      EXPECT_EQ(list.front(), Sym::from_value(1));
      EXPECT_EQ(list.back(), Sym::from_value(n));
      EXPECT_EQ(list.at(n - 1), list[n - 1]);
    }
  }
}

TEST(SymList, CopiesAndMovesOwnTheirSymbols) {
  for (std::uint32_t n : kLengths) {
    SymList original = pushed(n);
    SymList copy = original;
    // If the two shared storage, this push could show up in the original.
    copy.push_back(Sym::from_value(999));
    EXPECT_EQ(contents(original), syms(n)) << n;
    EXPECT_EQ(copy.size(), n + 1) << n;
    EXPECT_NE(copy, original) << n;

    SymList moved = std::move(copy);
    EXPECT_TRUE(copy.empty()) << n;  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    EXPECT_EQ(moved.size(), n + 1) << n;
    EXPECT_EQ(moved.back(), Sym::from_value(999)) << n;
    // A moved-from list must still take symbols, with 7 as its only element.
    copy.push_back(Sym::from_value(7));
    EXPECT_EQ(contents(copy), syms(1, 7)) << n;
  }
}

TEST(SymList, AssignmentReplacesContentsAcrossInlineAndHeap) {
  for (std::uint32_t from : kLengths) {
    for (std::uint32_t to : kLengths) {
      // Old contents start at 100 and the source's at 1, so a leftover symbol differs at every
      // position.
      SymList target = pushed(to, 100);
      const SymList source = pushed(from);
      target = source;
      EXPECT_EQ(contents(target), syms(from)) << from << " over " << to;
      SymList moved_into = pushed(to, 100);
      // Moving from the const source would only copy it.
      SymList temp = source;
      moved_into = std::move(temp);
      EXPECT_EQ(contents(moved_into), syms(from)) << from << " over " << to;
    }
  }
}

}  // namespace
}  // namespace types
