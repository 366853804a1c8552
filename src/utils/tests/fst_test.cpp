/*
 * Tests the map from byte-string keys to 64-bit numbers that Builder writes as a byte buffer and
 * Map::open reads back. Keys go in through insert in ascending order, finish yields the bytes, and
 * the opened Map answers get or feeds a Stream, whose automaton selects the keys to visit. Union
 * merges several such streams. A std::map serves as the reference for contents and order.
 */
#include "utils/fst.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace utils::fst {
namespace {

// std::map iterates in ascending unsigned byte order, which is the order insert asks for. A true
// result from insert means refusal, hence EXPECT_FALSE.
std::vector<uint8_t> build(const std::map<std::string, uint64_t>& keys) {
  Builder b;
  for (const auto& [k, v] : keys) EXPECT_FALSE(b.insert(k, v)) << k;
  return b.finish();
}

template <class A>
std::vector<std::pair<std::string, uint64_t>> all(const Map& m, const A& automaton) {
  std::vector<std::pair<std::string, uint64_t>> out;
  Stream<A> s(m, automaton);
  std::string_view k;
  uint64_t v;
  while (s.next(k, v)) out.emplace_back(std::string(k), v);
  return out;
}

TEST(Fst, GetsEveryKeyAndNothingElse) {
  // Covers the empty key, keys that are prefixes of others, a value wider than 32 bits, and byte
  // 0xFF, which must sort last as unsigned.
  const std::map<std::string, uint64_t> keys = {
      {"", 9}, {"a", 1}, {"ab", 0}, {"abc", 7}, {"abd", 7}, {"b", 3}, {"tfoo.create", (3ull << 32) | 5}, {"\xff", 42}};
  auto bytes = build(keys);
  auto m = Map::open(bytes);
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->size(), keys.size());
  for (const auto& [k, v] : keys) EXPECT_EQ(m->get(k), v) << k;
  for (std::string absent : {"abcd", "ac", "c", "tfoo", "tfoo.creat", "A"}) EXPECT_EQ(m->get(absent), std::nullopt) << absent;
  auto streamed = all(*m, AlwaysMatch{});
  EXPECT_EQ(streamed, (std::vector<std::pair<std::string, uint64_t>>(keys.begin(), keys.end())));
}

TEST(Fst, RandomKeysAndValuesMatchAnOrderedMap) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::map<std::string, uint64_t> keys;
    int count = int(rng() % 300);
    for (int i = 0; i < count; ++i) {
      std::string k(rng() % 8, 'a');
      for (char& c : k) c = char('a' + rng() % 4);
      keys[k] = rng() % 3 == 0 ? rng() : rng() % 100;
    }
    auto bytes = build(keys);
    auto m = Map::open(bytes);
    ASSERT_TRUE(m);
    for (const auto& [k, v] : keys) ASSERT_EQ(m->get(k), v) << k;
    ASSERT_EQ(all(*m, AlwaysMatch{}), (std::vector<std::pair<std::string, uint64_t>>(keys.begin(), keys.end())));
  }
}

TEST(Fst, SharedSuffixesAreStoredOnce) {
  std::map<std::string, uint64_t> keys;
  size_t key_bytes = 0;
  for (char c = 'a'; c <= 'z'; ++c) {
    std::string k = std::string(1, c) + "_a_rather_long_common_suffix";
    // Each key has 29 bytes, so key_bytes reaches 26 * 29 = 754 and the map must take fewer than
    // 377.
    key_bytes += k.size();
    keys[k] = 0;
  }
  // The 27-byte suffix is written once, not 26 times.
  EXPECT_LT(build(keys).size(), key_bytes / 2);
}

TEST(Fst, KeysOutOfOrderOrRepeatedAreRefused) {
  Builder b;
  EXPECT_FALSE(b.insert("b", 1));
  // A refused insert leaves the builder usable: b keeps its first value 1, and the later ba is
  // still accepted.
  EXPECT_TRUE(b.insert("a", 1));
  EXPECT_TRUE(b.insert("b", 2));
  EXPECT_FALSE(b.insert("ba", 2));
  auto bytes = b.finish();
  auto m = Map::open(bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->get("b"), 1u);
  EXPECT_EQ(m->get("ba"), 2u);
}

TEST(Fst, AnEmptyMapHasNoKeys) {
  auto bytes = Builder().finish();
  auto m = Map::open(bytes);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size(), 0u);
  EXPECT_EQ(m->get(""), std::nullopt);
  EXPECT_TRUE(all(*m, AlwaysMatch{}).empty());
}

TEST(Fst, ForeignOrDamagedBytesNeverHang) {
  const std::vector<uint8_t> junk = {1, 2, 3};
  EXPECT_FALSE(Map::open(junk));
  std::map<std::string, uint64_t> keys;
  for (int i = 0; i < 200; ++i) keys["key" + std::to_string(i * 7919)] = uint64_t(i);
  auto good = build(keys);
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    auto bytes = good;
    // The last 20 bytes stay as they were; the positions before them may be overwritten with
    // random values.
    for (int flips = 0; flips < 4; ++flips) bytes[rng() % (bytes.size() - 20)] = uint8_t(rng());
    auto m = Map::open(bytes);
    // Refusing the bytes is a fine outcome; once opened, a damaged map must still end its stream
    // within size() keys.
    if (!m) continue;
    EXPECT_LE(all(*m, AlwaysMatch{}).size(), m->size());
    (void)m->get("key7919");
  }
}

TEST(Fst, SubsequenceAutomatonFindsTheLettersInOrderIgnoringCase) {
  auto bytes = build({{"frame", 1}, {"tform1", 2}, {"tframe", 3}, {"tfm", 4}, {"mft", 5}});
  auto m = Map::open(bytes);
  ASSERT_TRUE(m);
  std::vector<std::string> hits;
  for (auto& [k, v] : all(*m, SubsequenceAutomaton("TFM"))) hits.push_back(k);
  // frame lacks the t and mft has the letters in the wrong order. The hits come in key order, not
  // ranked.
  EXPECT_EQ(hits, (std::vector<std::string>{"tfm", "tform1", "tframe"}));
  EXPECT_EQ(all(*m, SubsequenceAutomaton("")).size(), 5u);
}

TEST(Fst, UnionGivesEachKeyOnceWithTheHitsInStreamOrder) {
  auto a = build({{"alpha", 1}, {"beta", 2}});
  auto b = build({{"beta", 20}, {"gamma", 30}});
  auto c = build({{"alpha", 100}, {"beta", 200}, {"delta", 400}});
  std::vector<Map> maps;
  for (auto* bytes : {&a, &b, &c}) maps.push_back(*Map::open(*bytes));
  std::vector<Stream<AlwaysMatch>> streams;
  // All maps are in place first, so growth of that vector cannot move one that a stream was made
  // from.
  for (const Map& m : maps) streams.emplace_back(m, AlwaysMatch{});
  Union<AlwaysMatch> u(std::move(streams));
  std::string text;
  std::string_view key;
  std::span<const Union<AlwaysMatch>::Hit> hits;
  while (u.next(key, hits)) {
    text += std::string(key) + ":";
    // h.stream is the index in streams: beta is in all three maps, so its hits read 0, 1, 2.
    for (auto& h : hits) text += " " + std::to_string(h.stream) + "=" + std::to_string(h.value);
    text += ";";
  }
  EXPECT_EQ(text, "alpha: 0=1 2=100;beta: 0=2 1=20 2=200;delta: 2=400;gamma: 1=30;");
}

}  // namespace
}  // namespace utils::fst
