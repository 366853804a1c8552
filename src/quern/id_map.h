// One shard of a concurrent map to Ids: an open-addressing table of slots
// holding the high 32 bits of the entry's hash and its index + 1 (0: empty),
// with a spin lock that the owner holds around every call. The probe starts
// from those same 32 bits, so growing re-enters slots without looking at the
// entries, which the owner keeps and compares in `match`.
#pragma once

#include <cstdint>
#include <vector>

#include "quern/spin_lock.h"

namespace quern {

struct alignas(64) IdShard {
  static constexpr uint32_t kAbsent = ~0u;

  SpinLock lock;
  std::vector<uint64_t> slots;
  uint32_t used = 0;

  // Where a probe stopped: the entry's index (kAbsent: none) and its slot,
  // else the first empty slot of the probe sequence.
  struct Found {
    uint32_t index;
    size_t slot;
  };

  // The first entry under `h` for which `match(index)` holds.
  template <class Match>
  Found find(uint64_t h, Match&& match) const {
    if (slots.empty()) return {kAbsent, 0};
    uint32_t tag = uint32_t(h >> 32);
    size_t mask = slots.size() - 1;
    for (size_t p = tag & mask;; p = (p + 1) & mask) {
      uint64_t s = slots[p];
      if (s == 0) return {kAbsent, p};
      if (uint32_t(s >> 32) == tag && match(uint32_t(s) - 1)) return {uint32_t(s) - 1, p};
    }
  }

  // Enters `index` under `h`, which `miss` looked for in vain, growing first
  // when the table is 3/4 full: at the empty slot where the probe stopped,
  // which is where a probe afresh would put it.
  void insert(uint64_t h, uint32_t index, const Found& miss) {
    uint64_t slot = (h & 0xFFFFFFFF00000000ull) | (uint64_t(index) + 1);
    if ((used + 1) * 4 > slots.size() * 3) {
      std::vector<uint64_t> old = std::move(slots);
      slots.assign(old.empty() ? 16 : old.size() * 2, 0);
      for (uint64_t s : old)
        if (s) place(s);
      place(slot);
    } else {
      slots[miss.slot] = slot;
    }
    ++used;
  }

 private:
  void place(uint64_t slot) {
    size_t mask = slots.size() - 1;
    size_t p = size_t(slot >> 32) & mask;
    while (slots[p] != 0) p = (p + 1) & mask;
    slots[p] = slot;
  }
};

}  // namespace quern
