// UnitSourceMap: where a unit's symbols were declared and where its
// structural items (uses entries, clauses, sections) stand. Spans are
// numbered from 1 (0 is none); each symbol keeps its first and latest span,
// so a routine's interface heading and its implementation are both known.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runestr/rune_str.h"
#include "source/positions.h"
#include "types/ids.h"

namespace types::loc {

struct Span {
  source::SourcePos start;  // the whole declaration, end one past its last byte
  source::SourcePos end;
  source::SourcePos name_start;  // the declared name
  uint32_t name_len = 0;         // in bytes
  Sym sym;                       // 0 for a unit-structure item
  friend bool operator==(const Span&, const Span&) = default;
};

// Span indices of a symbol: `last` its latest declaration, `first` its first
// one while it has more than one (0 otherwise).
struct DeclEntry {
  uint32_t last = 0;
  uint32_t first = 0;
  friend bool operator==(const DeclEntry&, const DeclEntry&) = default;
};

// A unit-structure item; its kind numbers are the parser's (26 the unit
// heading, which also carries the main-file kind and the name).
struct UnitItem {
  uint8_t kind = 0;
  uint8_t module_kind = 0;
  runestr::RuneStr text;
  friend bool operator==(const UnitItem&, const UnitItem&) = default;
};

struct ItemEntry {
  UnitItem item;
  uint32_t span = 0;
  friend bool operator==(const ItemEntry&, const ItemEntry&) = default;
};

// The indices [first, last) as a range (std::views::iota does not compile
// with clang 14 over libstdc++ 12, which the fuzz build uses).
struct SpanIndices {
  struct iterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint32_t*;
    using reference = uint32_t;
    uint32_t index = 0;
    uint32_t operator*() const { return index; }
    iterator& operator++() {
      ++index;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++index;
      return old;
    }
    friend bool operator==(const iterator&, const iterator&) = default;
  };
  uint32_t first = 1, last = 1;
  iterator begin() const { return {first}; }
  iterator end() const { return {last}; }
  bool empty() const { return first == last; }
  std::size_t size() const { return last - first; }
};

// Trivially copyable records, at most kMaxIdIndex of them, in segments of
// doubling size (32, 64, 128, ...): appending never moves a record, and a
// record's segment follows from its index's bit width.
template <class T>
class RecordArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static constexpr uint32_t kFirstBits = 5;

 public:
  RecordArray() = default;
  RecordArray(const RecordArray& other) : size_(other.size_) {
    segments_.reserve(other.segments_.size());
    for (uint32_t k = 0; k < other.segments_.size(); ++k) {
      segments_.push_back(std::allocator<T>{}.allocate(segment_len(k)));
      std::memcpy(static_cast<void*>(segments_.back()), other.segments_[k],
                  std::size_t{other.used_in(k)} * sizeof(T));
    }
    if (!segments_.empty()) {
      tail_ = segments_.back() + (other.tail_ - other.segments_.back());
      limit_ = segments_.back() + (other.limit_ - other.segments_.back());
    }
  }
  RecordArray(RecordArray&& other) noexcept
      : segments_(std::move(other.segments_)),
        tail_(std::exchange(other.tail_, nullptr)),
        limit_(std::exchange(other.limit_, nullptr)),
        size_(std::exchange(other.size_, 0)) {
    other.segments_.clear();
  }
  RecordArray& operator=(RecordArray other) noexcept {
    segments_.swap(other.segments_);
    std::swap(tail_, other.tail_);
    std::swap(limit_, other.limit_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~RecordArray() {
    for (uint32_t k = 0; k < segments_.size(); ++k) std::allocator<T>{}.deallocate(segments_[k], segment_len(k));
  }

  // Built in its place from `args`, field by field.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (tail_ == limit_) add_segment();
    T* slot = ::new (static_cast<void*>(tail_)) T{std::forward<Args>(args)...};
    ++tail_;
    ++size_;
    return *slot;
  }

  uint32_t size() const { return size_; }
  T& operator[](uint32_t i) { return const_cast<T&>(std::as_const(*this)[i]); }
  const T& operator[](uint32_t i) const {
    // Indices below kMaxIdIndex do not wrap.
    const uint32_t s = i + (uint32_t{1} << kFirstBits);
    const uint32_t k = std::bit_width(s) - 1 - kFirstBits;
    return segments_[k][s - (uint32_t{1} << (k + kFirstBits))];
  }

  friend bool operator==(const RecordArray& a, const RecordArray& b) {
    if (a.size_ != b.size_) return false;
    for (uint32_t k = 0; k < a.segments_.size(); ++k) {
      const uint32_t n = a.used_in(k);
      if (!std::equal(a.segments_[k], a.segments_[k] + n, b.segments_[k])) return false;
    }
    return true;
  }

 private:
  static std::size_t segment_len(uint32_t k) { return std::size_t{1} << (k + kFirstBits); }
  // The records segment k holds.
  uint32_t used_in(uint32_t k) const {
    const std::size_t before = segment_len(k) - segment_len(0);
    return static_cast<uint32_t>(std::min<std::size_t>(size_ - before, segment_len(k)));
  }
  [[gnu::noinline]] void add_segment() {
    if (size_ >= kMaxIdIndex) id_index_overflow();
    const auto k = static_cast<uint32_t>(segments_.size());
    segments_.push_back(std::allocator<T>{}.allocate(segment_len(k)));
    tail_ = segments_.back();
    limit_ = tail_ + std::min<std::size_t>(segment_len(k), kMaxIdIndex - size_);
  }

  std::vector<T*> segments_;
  T* tail_ = nullptr;  // the next record's place in the last segment
  T* limit_ = nullptr;
  uint32_t size_ = 0;
};

class UnitSourceMap {
 public:
  // Appends a declaration span of `sym`: its first declaration stays in
  // `first`, `last` follows the latest. True when `sym` had a span before.
  bool push_span(Sym sym, source::SourcePos start, source::SourcePos end,
                 source::SourcePos name_start, uint32_t name_len) {
    spans_.emplace_back(start, end, name_start, name_len, sym);
    // Ids below the window wrap past its size.
    if (const uint32_t offset = sym.value - window_base_; offset < window_.size()) {
      if (uint32_t& slot = window_[offset]; slot != 0) {
        redeclare(decls_[slot - 1].entry, spans_.size());
        return true;
      } else if (index_floor_ >= window_.size()) {
        // A new symbol in the window's range takes its slot.
        decls_.emplace_back(sym, DeclEntry{spans_.size(), 0});
        slot = decls_.size();
        return false;
      }
    }
    return enter_last_span(sym);
  }
  // Keeps only the latest declaration of `sym` as its place; the earlier
  // spans stay in the list.
  void forget_first(Sym sym) {
    if (DeclEntry* e = entry(sym)) e->first = 0;
  }
  // Appends a span without symbol and an item pointing to it; returns the span index.
  uint32_t push_entry(UnitItem item, source::SourcePos start, source::SourcePos end,
                      source::SourcePos name_start, uint32_t name_len);
  // Gives `b` the places of `a` (an enumeration alias constant goes to its
  // element's declaration); returns `a`.
  Sym lookup_pair(Sym a, Sym b);

  const DeclEntry* find(Sym sym) const;
  // Stops the program for 0 or an index past the last span.
  const Span& get(uint32_t index) const;
  // The span indices 1 to the number of spans, in recording order.
  SpanIndices iter() const { return {1, spans_.size() + 1}; }
  std::span<const ItemEntry> items() const { return items_; }
  // Symbols whose entry was copied from another symbol.
  bool is_alias(Sym sym) const { return aliases_.contains(sym); }
  std::size_t span_count() const { return spans_.size(); }

  // The index follows from the declarations, so equal declarations make equal maps.
  friend bool operator==(const UnitSourceMap& a, const UnitSourceMap& b) {
    return a.spans_ == b.spans_ && a.decls_ == b.decls_ && a.items_ == b.items_ && a.aliases_ == b.aliases_;
  }

 private:
  struct DeclRecord {
    Sym sym;
    DeclEntry entry;
    friend bool operator==(const DeclRecord&, const DeclRecord&) = default;
  };

  uint32_t position(Sym sym) const;
  // The position in decls_ of a symbol the window does not hold, or ~0u.
  uint32_t indexed_position(Sym sym) const;
  DeclEntry* entry(Sym sym);
  void add_decl(Sym sym, DeclEntry entry);
  // A further declaration at span `i`: the first one stays in `first`.
  static void redeclare(DeclEntry& e, uint32_t i) {
    if (e.first == 0) e.first = e.last;
    e.last = i;
  }
  // push_span for a symbol the window does not answer for.
  bool enter_last_span(Sym sym);
  // Whether the window holds decls_[pos].
  bool in_window(uint32_t pos) const;
  // Enters decls_[pos] into the hash index, growing it when needed.
  void index_decl(uint32_t pos);
  // The hash index over every entry outside the window, with `size` slots.
  void rebuild_index(std::size_t size);
  // A fresh window at decls_[pos]'s symbol; every earlier entry goes to the hash index.
  void reopen_window(uint32_t pos);

  RecordArray<Span> spans_;
  RecordArray<DeclRecord> decls_;  // insertion order
  // decls_ positions + 1 (0: none) of the symbols with ids in [window_base_,
  // window_base_ + window_.size()): a parse makes its symbols in runs, so one
  // window holds most of a unit's and is read and written in order.
  std::vector<uint32_t> window_;
  uint32_t window_base_ = 0;
  // Open addressing over the entries outside the window: slots hold
  // position + 1 (0: empty), at most half full.
  std::vector<uint32_t> decl_index_;
  uint32_t indexed_count_ = 0;
  // The least id offset from window_base_ among the entries of the hash
  // index (ids below the base wrap high): at or past the window's size, a
  // symbol in the window's range that it lacks is absent.
  uint32_t index_floor_ = ~0u;
  std::vector<ItemEntry> items_;
  std::unordered_set<Sym> aliases_;
};

}  // namespace types::loc
