// SymList: a routine's parameter symbols, owned by its definition. Most
// routines have a few, held in place, so a definition costs no allocation
// of its own; longer lists live in one heap block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "types/ids.h"
#include "utils/panic.h"

namespace types {

// Stores symbols in four in-place slots until a fifth is needed, then moves them all to a single
// heap block. Whether heap_ is set decides where data() points, and everything that reads or
// writes elements goes through it. Appending may replace the block, so pointers, iterators and
// spans taken earlier go stale; call reserve first if they must last.
class SymList {
 public:
  static constexpr std::uint32_t kInline = 4;

  SymList() = default;
  SymList(std::initializer_list<Sym> syms) { append(syms.begin(), syms.size()); }
  SymList(const std::vector<Sym>& syms) { append(syms.data(), syms.size()); }
  SymList(const SymList& other) { append(other.data(), other.size_); }
  SymList(SymList&& other) noexcept { take(other); }
  SymList& operator=(const SymList& other) {
    if (this != &other) {
      // Dropping the size first keeps the current block for reuse, and a grow() inside append then
      // copies no old elements.
      size_ = 0;
      append(other.data(), other.size_);
    }
    return *this;
  }
  SymList& operator=(SymList&& other) noexcept {
    if (this != &other) {
      heap_.reset();
      take(other);
    }
    return *this;
  }
  ~SymList() = default;

  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }
  void push_back(Sym sym) {
    // Capacity starts at 4 and is never zero, so doubling always makes room: 4, 8, 16. The symbol
    // arrives by value, so pushing an element of this same list survives the move.
    if (size_ == capacity_) grow(std::size_t{capacity_} * 2);
    data()[size_++] = sym;
  }

  const Sym* data() const { return heap_ ? heap_.get() : inline_; }
  Sym* data() { return heap_ ? heap_.get() : inline_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Sym* begin() const { return data(); }
  const Sym* end() const { return data() + size_; }
  const Sym& operator[](std::size_t i) const { return data()[i]; }
  const Sym& front() const { return at(0); }
  // On an empty list size_ - 1 wraps to the largest 32-bit value, so at() panics.
  const Sym& back() const { return at(size_ - 1); }
  const Sym& at(std::size_t i) const {
    if (i >= size_) utils::panic("SymList index out of range");
    return data()[i];
  }
  operator std::span<const Sym>() const { return {data(), size_}; }

  friend bool operator==(const SymList& a, const SymList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  void append(const Sym* syms, std::size_t n) {
    reserve(size_ + n);
    std::copy(syms, syms + n, data() + size_);
    size_ += static_cast<std::uint32_t>(n);
  }
  void grow(std::size_t n) {
    std::unique_ptr<Sym[]> block(new Sym[n]);
    std::copy(begin(), end(), block.get());
    heap_ = std::move(block);
    capacity_ = static_cast<std::uint32_t>(n);
  }
  void take(SymList& other) {
    size_ = other.size_;
    capacity_ = other.capacity_;
    heap_ = std::move(other.heap_);
    if (!heap_) std::copy(other.inline_, other.inline_ + size_, inline_);
    other.size_ = 0;
    // With its block gone, the source must fall back to the in-place capacity, or a later
    // push_back would write past its four slots.
    other.capacity_ = kInline;
  }

  std::unique_ptr<Sym[]> heap_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  Sym inline_[kInline];
};

}  // namespace types
