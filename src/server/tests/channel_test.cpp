/*
 * Exercises the channel between threads: order, draining, timeouts and both ways of disconnecting.
 * Copies of a sender keep the channel open, so the tests drop each one deliberately before they
 * expect the receiver to see the end.
 */
#include "server/channel.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace server {
namespace {

using namespace std::chrono_literals;

// Each value encodes its producer and index, so 12003 is index 2003 of thread 2. Order is checked
// per producer only, as the threads interleave freely.
TEST(Channel, KeepsEachProducersOrderAndDeliversEverything) {
  auto [tx, rx] = make_channel<int>();
  constexpr int kThreads = 4, kPerThread = 5000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([t, tx = tx] {
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(tx.send(t * kPerThread + i));
    });
  // The producers hold their own copies. Were this one kept, the receive loop below would wait
  // forever after the last value.
  tx.reset();
  std::vector<int> last(kThreads, -1);
  int count = 0;
  while (std::optional<int> v = rx.recv()) {
    int t = *v / kPerThread, i = *v % kPerThread;
    EXPECT_GT(i, last[t]);
    last[t] = i;
    ++count;
  }
  for (auto& p : producers) p.join();
  EXPECT_EQ(count, kThreads * kPerThread);
}

TEST(Channel, ClosesOnlyAfterTheLastSenderAndTheQueueIsDrained) {
  auto [tx, rx] = make_channel<int>();
  Sender<int> second = tx;
  tx.send(1);
  tx.reset();
  // This receive also takes the 1 out, leaving the 2 sent next at the front.
  EXPECT_TRUE(std::holds_alternative<RecvTimeout>(rx.recv_for(10ms)) == false);  // 1 is queued
  second.send(2);
  second.reset();
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<RecvDisconnected>(rx.recv_for(10ms)));
}

TEST(Channel, ReceiveWithTimeOut) {
  auto [tx, rx] = make_channel<int>();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(std::holds_alternative<RecvTimeout>(rx.recv_for(30ms)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

  std::thread late([tx = tx] {
    std::this_thread::sleep_for(20ms);
    tx.send(7);
  });
  auto got = rx.recv_for(5s);
  late.join();
  ASSERT_TRUE(std::holds_alternative<int>(got));
  EXPECT_EQ(std::get<int>(got), 7);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<std::string>();
  EXPECT_TRUE(tx.send("kept"));
  rx.reset();
  EXPECT_FALSE(tx.send("dropped"));
  // A default-constructed sender belongs to no channel; sending through it reports failure as
  // well.
  Sender<std::string> empty;
  EXPECT_FALSE(empty.send("no channel"));
}

TEST(Channel, WaitingReceiverWakesWhenTheLastSenderGoes) {
  auto [tx, rx] = make_channel<int>();
  // Moved, not copied, so the thread holds the only sender and its reset is what ends the blocked
  // receive.
  std::thread dropper([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    tx.reset();
  });
  EXPECT_EQ(rx.recv(), std::nullopt);
  dropper.join();
}

}  // namespace
}  // namespace server
