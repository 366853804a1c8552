// A growable array that never moves its elements: 31 segments of doubling
// size, each allocated on first touch and installed with a compare-and-swap.
// Readers and appenders need no lock; an element's address is stable for the
// life of the vector. Slots are raw storage that the owner constructs, except
// with `kZeroFill` (slots of atomic pointers that start null).
#pragma once

#include <fmt/format.h>
#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "quern/id.h"
#include "quern/panic.h"

namespace quern {

template <class T, bool kZeroFill = false>
class SegVec {
 public:
  static constexpr uint32_t kSegments = 31;

  struct Place {
    uint32_t segment;
    uint32_t slot;
  };
  // index -> (segment, slot), base 1: segment k holds 2^k - 1 .. 2^(k+1) - 2.
  static Place locate(uint32_t index) {
    uint32_t s = index + 1;
    if (s == 0) quern::panic("internal error: logarithm of zero");
    uint32_t k = 31 - uint32_t(std::countl_zero(s));
    if (k >= kSegments) quern::panic(fmt::format("index out of bounds: the len is 31 but the index is {}", k));
    uint32_t n = uint32_t(1) << k;
    return {k, index % n};
  }

  SegVec() = default;
  SegVec(const SegVec&) = delete;
  SegVec& operator=(const SegVec&) = delete;
  ~SegVec() {
    uint32_t n = count_.load(std::memory_order_relaxed);
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (uint32_t i = 0; i < n; ++i)
        if (T* p = get(i)) p->~T();
    }
    for (uint32_t k = 0; k < kSegments; ++k)
      if (T* seg = segments_[k].load(std::memory_order_relaxed)) ::operator delete(seg, segment_align(k));
  }

  // The slot of `index`, allocating its segment first if needed.
  T* get_or_alloc(uint32_t index) {
    Place p = locate(index);
    T* seg = segments_[p.segment].load(std::memory_order_acquire);
    if (!seg) seg = install(p.segment);
    return seg + p.slot;
  }
  T* get_or_alloc_by_id(Id id) { return get_or_alloc(id.index()); }

  // The slot of `index` if its segment exists; never allocates.
  T* get(uint32_t index) const {
    uint32_t s = index + 1;
    if (s == 0) return nullptr;
    uint32_t k = 31 - uint32_t(std::countl_zero(s));
    if (k >= kSegments) return nullptr;
    T* seg = segments_[k].load(std::memory_order_acquire);
    return seg ? seg + (index % (uint32_t(1) << k)) : nullptr;
  }

  // The slot of an index below count(), as `get` answers it: such an index
  // is past neither the segments nor the 32-bit range, so only the segment
  // is checked (the spare last entry stays null for indices no segment holds).
  T* get_taken(uint32_t index) const {
    uint32_t k = 31 - uint32_t(std::countl_zero(index + 1));
    T* seg = segments_[k].load(std::memory_order_acquire);
    return seg ? seg + (index % (uint32_t(1) << k)) : nullptr;
  }

  // The next free index (owners append: take an index, construct, publish).
  uint32_t take_index() { return count_.fetch_add(1, std::memory_order_acq_rel); }
  uint32_t count() const { return count_.load(std::memory_order_acquire); }
  // Segments installed so far (each first touch that won its compare-and-swap).
  uint32_t blocks_installed() const { return installed_.load(std::memory_order_relaxed); }

  template <class F>
  void for_each_allocated(F&& f) const {
    for (uint32_t k = 0; k < kSegments; ++k)
      if (T* seg = segments_[k].load(std::memory_order_acquire))
        for (uint32_t i = 0; i < (uint32_t(1) << k); ++i) f(seg[i]);
  }

 private:
  static constexpr size_t kHugePage = size_t(2) << 20;
  // Segments of 2 MiB and more sit on huge-page boundaries, so that their first
  // touch faults once per huge page instead of once per page.
  static std::align_val_t segment_align(uint32_t k) {
    return std::align_val_t((size_t(1) << k) * sizeof(T) >= kHugePage ? kHugePage : alignof(T));
  }

  T* install(uint32_t k) {
    size_t n = size_t(1) << k;
    T* fresh = static_cast<T*>(::operator new(n * sizeof(T), segment_align(k)));
    if (n * sizeof(T) >= kHugePage) madvise(fresh, n * sizeof(T) / kHugePage * kHugePage, MADV_HUGEPAGE);
    if constexpr (kZeroFill) std::memset(static_cast<void*>(fresh), 0, n * sizeof(T));
    T* expected = nullptr;
    if (segments_[k].compare_exchange_strong(expected, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
      installed_.fetch_add(1, std::memory_order_relaxed);
      return fresh;
    }
    ::operator delete(fresh, segment_align(k));
    return expected;
  }

  std::atomic<T*> segments_[kSegments + 1] = {};  // the last one never installed
  std::atomic<uint32_t> count_{0};
  std::atomic<uint32_t> installed_{0};
};

}  // namespace quern
