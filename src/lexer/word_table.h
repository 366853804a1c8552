// A static table of Pascal words with a perfect hash found at compile time.
// Keys are held as ASCII-folded little-endian 64-bit words, zero padded, so a
// lookup folds the word once, hashes it, and compares one slot.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "utils/ascii.h"

namespace lexer::detail {

using utils::ascii::fold8;
using utils::ascii::load_padded;

// Bytes from 0x80 never match a key: `fold_word` rejects words holding one.
constexpr bool has_high_byte(std::uint64_t x) { return (x & (0x80 * utils::ascii::kByteOnes)) != 0; }

template <std::size_t Words>
struct FoldedWord {
  std::array<std::uint64_t, Words> w{};
  std::uint8_t len = 0;  // NUL bytes would otherwise look like padding
  friend constexpr bool operator==(const FoldedWord&, const FoldedWord&) = default;
};

// Folds a word of at most 8 * Words bytes; absent (all zero) when any byte is
// 0x80 or above.
template <std::size_t Words>
constexpr bool fold_word(std::string_view text, FoldedWord<Words>& out) {
  if (text.size() > 8 * Words) return false;
  out.len = static_cast<std::uint8_t>(text.size());
  std::uint64_t high = 0;
  for (std::size_t i = 0; i < Words; ++i) {
    std::uint64_t v = 0;
    for (std::size_t b = 0; b < 8 && 8 * i + b < text.size(); ++b) {
      v |= std::uint64_t(static_cast<unsigned char>(text[8 * i + b])) << (8 * b);
    }
    high |= v;
    out.w[i] = fold8(v);
  }
  return !has_high_byte(high);
}

// Runtime variant of `fold_word`.
template <std::size_t Words>
inline bool fold_word_fast(const char* p, std::size_t len, FoldedWord<Words>& out) {
  if (len > 8 * Words) return false;
  out.len = static_cast<std::uint8_t>(len);
  std::uint64_t high = 0;
  for (std::size_t i = 0; i < Words; ++i) {
    std::size_t from = 8 * i;
    std::uint64_t v = from < len ? load_padded(p + from, std::min<std::size_t>(8, len - from)) : 0;
    high |= v;
    out.w[i] = fold8(v);
  }
  return !has_high_byte(high);
}

template <std::size_t Words>
constexpr std::uint32_t word_hash(const FoldedWord<Words>& k, std::uint64_t seed, int bits) {
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < Words; ++i) h = (h ^ k.w[i]) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return static_cast<std::uint32_t>((h * seed) >> (64 - bits));
}

// N words of at most 8 * Words bytes, in a table of 2^Bits one-byte slots
// holding the word's index plus one.
template <std::size_t N, std::size_t Words, int Bits>
struct WordTable {
  static_assert(N < 255);
  std::array<FoldedWord<Words>, N> keys{};
  std::array<std::uint8_t, std::size_t(1) << Bits> slots{};
  std::uint64_t seed = 0;

  // Index of the word in the source list, or -1.
  int find(std::string_view text) const {
    FoldedWord<Words> k;
    if (!fold_word_fast<Words>(text.data(), text.size(), k)) return -1;
    return find_folded(k);
  }
  int find_folded(const FoldedWord<Words>& k) const {
    std::uint8_t s = slots[word_hash(k, seed, Bits)];
    if (s == 0 || !(keys[s - 1] == k)) return -1;
    return s - 1;
  }
};

// Tries multipliers until each of `n` keys lands in a slot of its own, where
// `slot_of(i, seed)` places key i; fills `slots` with the keys' indices plus
// one and returns the multiplier. Keys that no multiplier separates (a
// duplicate) fail the constant evaluation.
template <std::size_t Slots, class SlotOf>
constexpr std::uint64_t place_keys(std::size_t n, SlotOf slot_of, std::array<std::uint8_t, Slots>& slots) {
  std::uint64_t state = 0x243F6A8885A308D3ull;
  for (int attempt = 0; attempt < 100000; ++attempt) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint64_t seed = state | 1;
    std::array<std::uint8_t, Slots> trial{};
    bool ok = true;
    for (std::size_t i = 0; i < n && ok; ++i) {
      std::uint32_t s = slot_of(i, seed);
      if (trial[s] != 0) ok = false;
      trial[s] = static_cast<std::uint8_t>(i + 1);
    }
    if (ok) {
      slots = trial;
      return seed;
    }
  }
  throw "no perfect hash found";
}

template <std::size_t N, std::size_t Words, int Bits>
constexpr WordTable<N, Words, Bits> make_word_table(const std::array<std::string_view, N>& words) {
  WordTable<N, Words, Bits> t;
  for (std::size_t i = 0; i < N; ++i) {
    if (!fold_word<Words>(words[i], t.keys[i])) throw "word too long for the table";
  }
  t.seed = place_keys(N, [&](std::size_t i, std::uint64_t seed) { return word_hash(t.keys[i], seed, Bits); }, t.slots);
  return t;
}

}  // namespace lexer::detail
