// Interned tables: equal keys get one stable Id for the life of the database.
// Keys live in a segmented vector (the Id's index is the slot), the map from
// key to Id is sharded with a cheap lock per shard. Reads and interning record
// a read of the whole table, which never counts as a change.
//
// `Traits` gives `static uint64_t hash(const K&)` and `static bool eq(const K&, const K&)`,
// which must agree (case-folding keys hash folded bytes); `intern_as` needs them
// for its probe form too, hashing it as the key it stands for.
#pragma once

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <string_view>
#include <vector>

#include "quern/id.h"
#include "quern/id_map.h"
#include "quern/runtime.h"
#include "quern/seg_vec.h"

namespace quern {

[[noreturn]] void invalid_id(std::string_view kind, Id id);  // "invalid <Kind> id N"

template <class K, class Traits>
class InternedTable {
 public:
  InternedTable(IngredientIndex index, std::string_view name) : index_(index), name_(name) {}
  InternedTable(const InternedTable&) = delete;

  Id intern(Runtime& runtime, K key) {
    runtime.report_tracked_read(DependencyIndex::whole(index_), Durability::HIGH, reset_revision_);
    return intern_untracked(key, [&] { return std::move(key); });
  }

  // Looks the key up in the form it is given in (a text for a text key: a
  // form `Traits` hashes and compares like the stored key) and builds the
  // stored key, `make()`, only when it is new.
  template <class Probe, class Make>
  Id intern_as(Runtime& runtime, const Probe& probe, Make&& make) {
    runtime.report_tracked_read(DependencyIndex::whole(index_), Durability::HIGH, reset_revision_);
    return intern_untracked(probe, make);
  }

  // The key behind `id`; stops with "invalid <Kind> id N" for an id never handed out.
  const K& data(Runtime& runtime, Id id) const {
    runtime.report_tracked_read(DependencyIndex::whole(index_), Durability::HIGH, reset_revision_);
    return lookup(id);
  }

  const K& lookup(Id id) const {
    if (!id.present() || id.index() >= values_.count()) invalid_id(name_, id);
    const K* k = values_.get_taken(id.index());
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

  template <class Probe, class Make>
  Id intern_untracked(const Probe& probe, Make&& make) {
    uint64_t h = Traits::hash(probe);
    IdShard& shard = shards_[h >> (64 - kShardBits)];
    std::lock_guard g(shard.lock);
    IdShard::Found found = shard.find(h, [&](uint32_t index) { return Traits::eq(*values_.get_taken(index), probe); });
    if (found.index != IdShard::kAbsent) return Id::from_index(found.index);
    uint32_t index = values_.take_index();
    new (values_.get_or_alloc(index)) K(make());
    Id id = Id::from_index(index);
    shard.insert(h, index, found);
    return id;
  }

  SegVec<K> values_;
  std::array<IdShard, size_t(1) << kShardBits> shards_;
  Revision reset_revision_{1};
  IngredientIndex index_;
  std::string_view name_;
};

}  // namespace quern
