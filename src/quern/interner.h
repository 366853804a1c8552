// Interned tables: equal keys get one stable Id for the life of the database.
// Keys live in a segmented vector (the Id's index is the slot), the map from
// key to Id is sharded with a cheap lock per shard. Reads and interning record
// a read of the whole table, which never counts as a change.
//
// `Traits` gives `static uint64_t hash(const K&)` and `static bool eq(const K&, const K&)`,
// which must agree (case-folding keys hash folded bytes).
#pragma once

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

#include "quern/id.h"
#include "quern/runtime.h"
#include "quern/seg_vec.h"
#include "quern/spin_lock.h"

namespace quern {

[[noreturn]] void invalid_id(std::string_view kind, Id id);  // "invalid <Kind> id N"

template <class K, class Traits>
class InternedTable {
 public:
  InternedTable(IngredientIndex index, std::string_view name) : index_(index), name_(name) {}
  InternedTable(const InternedTable&) = delete;

  Id intern(Runtime& runtime, K key) {
    runtime.report_tracked_read(DependencyIndex::whole(index_), Durability::HIGH, reset_revision_);
    return intern_untracked(std::move(key));
  }

  // The key behind `id`; stops with "invalid <Kind> id N" for an id never handed out.
  const K& data(Runtime& runtime, Id id) const {
    runtime.report_tracked_read(DependencyIndex::whole(index_), Durability::HIGH, reset_revision_);
    return lookup(id);
  }

  const K& lookup(Id id) const {
    if (!id.present() || id.index() >= values_.count()) invalid_id(name_, id);
    const K* k = values_.get(id.index());
    if (!k) invalid_id(name_, id);
    return *k;
  }

  // Interned tables never change: a dependency on one never counts as changed.
  bool maybe_changed_after(Revision r) const { return r < reset_revision_; }
  IngredientIndex ingredient_index() const { return index_; }
  Revision reset_revision() const { return reset_revision_; }
  uint32_t size() const { return values_.count(); }

 private:
  static constexpr unsigned kShardBits = 4;
  struct alignas(64) Shard {
    SpinLock lock;
    std::vector<uint64_t> slots;  // hash high 32 bits | (index + 1); 0 empty
    uint32_t used = 0;
  };

  Id intern_untracked(K key) {
    uint64_t h = Traits::hash(key);
    Shard& shard = shards_[h >> (64 - kShardBits)];
    uint32_t tag = uint32_t(h >> 32);
    std::lock_guard g(shard.lock);
    if (!shard.slots.empty()) {
      size_t mask = shard.slots.size() - 1;
      for (size_t p = size_t(h) & mask;; p = (p + 1) & mask) {
        uint64_t s = shard.slots[p];
        if (s == 0) break;
        if (uint32_t(s >> 32) == tag) {
          uint32_t index = uint32_t(s) - 1;
          if (Traits::eq(*values_.get(index), key)) return Id::from_index(index);
        }
      }
    }
    uint32_t index = values_.take_index();
    new (values_.get_or_alloc(index)) K(std::move(key));
    Id id = Id::from_index(index);
    if ((shard.used + 1) * 8 > shard.slots.size() * 7) grow(shard);
    place(shard, h, index);
    ++shard.used;
    return id;
  }

  static void place(Shard& shard, uint64_t h, uint32_t index) {
    size_t mask = shard.slots.size() - 1;
    size_t p = size_t(h) & mask;
    while (shard.slots[p] != 0) p = (p + 1) & mask;
    shard.slots[p] = (uint64_t(uint32_t(h >> 32)) << 32) | (uint64_t(index) + 1);
  }

  void grow(Shard& shard) {
    std::vector<uint64_t> old = std::move(shard.slots);
    shard.slots.assign(old.empty() ? 16 : old.size() * 2, 0);
    for (uint64_t s : old)
      if (s) place(shard, Traits::hash(*values_.get(uint32_t(s) - 1)), uint32_t(s) - 1);
  }

  SegVec<K> values_;
  std::array<Shard, size_t(1) << kShardBits> shards_;
  Revision reset_revision_{1};
  IngredientIndex index_;
  std::string_view name_;
};

}  // namespace quern
