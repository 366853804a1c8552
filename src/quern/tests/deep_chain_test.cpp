#include <gtest/gtest.h>

#include "toy_db.h"
#include "utils/stack_testing.h"

namespace quern_toy {
namespace {

#if defined(__SANITIZE_THREAD__)
#define QUERN_DEEP_CHAIN_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUERN_DEEP_CHAIN_TSAN 1
#endif
#endif
#ifdef QUERN_DEEP_CHAIN_TSAN
// ThreadSanitizer keeps call stacks of at most 65,536 frames.
constexpr uint32_t kDeepChainDepth = 2000;
#else
constexpr uint32_t kDeepChainDepth = 30000;
#endif

// Node k reads node k - 1; node 1 reads the file. Runs, checks and re-runs
// go as deep as the chain on a thread whose stack holds a small part of it.
TEST(DeepChain, AChainOfQueriesFarDeeperThanTheStackRunsVerifiesAndRunsAgain) {
  constexpr uint32_t kDepth = kDeepChainDepth;
  const int64_t chain = int64_t(kDepth) * (kDepth + 1) / 2;
  // 256 KB: a few hundred nested runs fill it.
  utils::testing::run_on_stack_of(256 << 10, [&] {
    ToyDb db;
    Id f = db.file("f");
    Id other = db.file("other");
    db.set_text(f, "ab");
    db.set_text(other, "x");
    for (uint32_t k = 2; k <= kDepth; ++k) db.log().graph[k] = {{k - 1}, {}};
    db.log().graph[1] = {{}, {f.value}};

    EXPECT_EQ(db.get<node>(Id{kDepth}), chain + 2) << "run";
    EXPECT_EQ(db.log().take().size(), kDepth);

    db.set_text(other, "y");  // a new revision that the chain does not read
    EXPECT_EQ(db.get<node>(Id{kDepth}), chain + 2) << "verified";
    EXPECT_EQ(db.log().take().size(), 0u) << "verified down to the file, nothing run";

    db.set_text(f, "abc");
    EXPECT_EQ(db.get<node>(Id{kDepth}), chain + 3) << "run again";
    EXPECT_EQ(db.log().take().size(), kDepth);
    EXPECT_EQ(db.runtime().stack_depth(), 0u);
  });
}

}  // namespace
}  // namespace quern_toy
