#include "utils/stack_room.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "utils/panic.h"
#include "utils/stack_testing.h"

namespace {

// Depth `n` of a recursion whose every step asks for `room` bytes and keeps a
// buffer on the stack, so that the steps add up to far more than one stack.
uint64_t deep_sum(uint32_t n, std::size_t room, std::size_t segment) {
  volatile char buffer[512];
  buffer[0] = char(n);
  if (n == 0) return 0;
  return utils::with_stack_room([&] { return deep_sum(n - 1, room, segment); }, room, segment) + n +
         uint64_t(buffer[0] - char(n));
}

TEST(StackRoom, RoomShrinksAsTheStackGrows) {
  const std::size_t outer = utils::stack_room();
  std::size_t inner = 0;
  [&] {
    volatile char buffer[4096];
    buffer[0] = 1;
    inner = utils::stack_room() + buffer[0] - 1;
  }();
  EXPECT_GT(outer, 0u);
  EXPECT_LT(inner, outer);
}

TEST(StackRoom, ARecursionFarDeeperThanTheThreadsStackRunsOnSegments) {
  // 20,000 steps of more than 512 bytes each: some 10 MB on a 256 KB stack,
  // in segments of 1 MB, so one segment follows another.
  constexpr uint32_t kDepth = 20000;
  uint64_t sum = 0;
  utils::testing::run_on_stack_of(256 << 10, [&] { sum = deep_sum(kDepth, 64 << 10, 1 << 20); });
  EXPECT_EQ(sum, uint64_t(kDepth) * (kDepth + 1) / 2);
}

TEST(StackRoom, ACallWithRoomRunsWhereItIs) {
  const std::size_t before = utils::stack_room();
  std::size_t during = 0;
  EXPECT_EQ(utils::with_stack_room([&] {
              during = utils::stack_room();
              return 7;
            }, 1),
            7);
  EXPECT_LE(during, before);
  EXPECT_GT(during + (64 << 10), before) << "no segment: the room is this stack's";
}

TEST(StackRoom, ASegmentGivesItsRoomAndTheCallersComesBack) {
  const std::size_t before = utils::stack_room();
  std::size_t during = 0;
  // More room asked for than any stack has: the call moves.
  utils::with_stack_room([&] { during = utils::stack_room(); }, SIZE_MAX, 8 << 20);
  EXPECT_GT(during, (8 << 20) - (64 << 10));
  EXPECT_LE(during, std::size_t(8) << 20);
  EXPECT_EQ(utils::stack_room(), before);
}

TEST(StackRoom, WhatASegmentThrowsIsThrownAgainAtTheCaller) {
  struct Case {
    const char* what;
    std::function<bool()> caught;
  };
  const Case cases[] = {
      {"a standard exception",
       [&] {
         try {
           utils::with_stack_room([] { throw std::runtime_error("deep"); }, SIZE_MAX, 1 << 20);
         } catch (const std::runtime_error& e) {
           return std::string(e.what()) == "deep";
         }
         return false;
       }},
      {"a panic, which is no standard exception",
       [&] {
         utils::PanicReportingOff quiet;
         try {
           utils::with_stack_room([]() -> int { utils::panic("stopped deep"); }, SIZE_MAX, 1 << 20);
         } catch (const utils::Panic& p) {
           return p.message == "stopped deep";
         }
         return false;
       }},
      {"a value of the caller's own type",
       [&] {
         struct Stop {
           int at;
         };
         try {
           utils::with_stack_room([] { throw Stop{42}; }, SIZE_MAX, 1 << 20);
         } catch (const Stop& s) {
           return s.at == 42;
         }
         return false;
       }},
  };
  for (const Case& c : cases) {
    const std::size_t before = utils::stack_room();
    EXPECT_TRUE(c.caught()) << c.what;
    EXPECT_EQ(utils::stack_room(), before) << c.what << ": the caller's stack is current again";
  }
}

}  // namespace
