// Tracked entities: records that a running query creates. An entity's identity
// is (creator query, disambiguator): the n-th creation of one execution finds
// the entity that the n-th creation of an earlier execution made and gets its
// Id back. Each entity has its own change revision and durability, and a read
// of its data depends on that entity alone.
//
// While its creator runs, a reused entity is built in a private record that
// only the building runtime sees; other threads keep reading the published
// one. When the creator's entry is popped, a built record equal to the
// published one is dropped and the entity keeps its change revision
// (backdating); a different one is published at the current revision and the
// replaced record waits for the next revision's reset. An entity that the
// creator no longer makes is marked gone at the current revision
// (`mark_gone`, from the database's stale-output hook) and keeps a readable,
// emptied record. A fresh entity is published at once with the data it was
// created with and completed in place: no other thread can know its Id yet.
#pragma once

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quern/deferred.h"
#include "quern/hash.h"
#include "quern/id.h"
#include "quern/id_map.h"
#include "quern/interner.h"
#include "quern/runtime.h"
#include "quern/seg_vec.h"

namespace quern {

template <class Data>
class TrackedTable final : public EntityBuilder {
 public:
  TrackedTable(IngredientIndex index, std::string_view name) : index_(index), name_(name) {}
  TrackedTable(const TrackedTable&) = delete;
  TrackedTable& operator=(const TrackedTable&) = delete;

  // Creates (or finds again) the next entity of the innermost active query;
  // stops outside a query.
  Id new_entity(Runtime& runtime, Data data) {
    auto [creator, disambiguator] = runtime.disambiguate(index_, reset_revision_, 0);
    uint64_t h = identity_hash(creator, disambiguator);
    IdShard& shard = shards_[h >> (64 - kShardBits)];
    uint32_t tag = runtime.builder_tag();
    uint32_t index;
    bool fresh;
    {
      std::lock_guard g(shard.lock);
      index = shard.find(h, [&](uint32_t i) {
        const Slot* s = entities_.get(i);
        return s->creator == creator && s->disambiguator == disambiguator;
      });
      fresh = index == IdShard::kAbsent;
      if (fresh) {
        index = entities_.take_index();
        Slot* s = new (entities_.get_or_alloc(index)) Slot(creator, disambiguator, tag);
        s->current.store(new (s->first) Data(std::move(data)), std::memory_order_release);
        s->stamp.store(pack(runtime.current_revision(), Durability::LOW, false), std::memory_order_release);
        shard.insert(h, index, [&](uint32_t i) {
          const Slot* e = entities_.get(i);
          return identity_hash(e->creator, e->disambiguator);
        });
      }
    }
    if (!fresh) {
      // The creator holds its claim: no other runtime builds this entity now.
      Slot& s = built_slot(index);
      delete std::exchange(s.pending, nullptr);
      s.fresh = false;
      if (!(data == *s.current.load(std::memory_order_relaxed))) s.pending = new Data(std::move(data));
      s.builder.store(tag, std::memory_order_release);
    }
    Id id = Id::from_index(index);
    runtime.add_built_entity(DependencyIndex(index_, id), this, index);
    return id;
  }

  // The entity's data; records a read of the entity on the running query. The
  // runtime that is building the entity reads its own record.
  const Data& data(Runtime& runtime, Id id) const {
    const Slot& s = slot(id);
    if (s.builder.load(std::memory_order_acquire) == runtime.builder_tag()) {
      // The creator reading what it builds records nothing; a query it calls
      // depends on a record that may still change in this revision.
      if (!runtime.innermost_is(s.creator))
        runtime.report_tracked_read(DependencyIndex(index_, id), Durability::LOW, runtime.current_revision());
      return s.pending ? *s.pending : *s.current.load(std::memory_order_relaxed);
    }
    // Published in the order stamp, record: a record read after its stamp is
    // never newer than the stamp says.
    const Data* d = s.current.load(std::memory_order_acquire);
    uint64_t st = s.stamp.load(std::memory_order_acquire);
    runtime.report_tracked_read(DependencyIndex(index_, id), durability_of(st), changed_at_of(st));
    return *d;
  }

  // In-place completion by the creating query while it runs.
  Data& data_mut(Runtime& runtime, Id id) {
    Slot& s = const_cast<Slot&>(slot(id));
    bool building = s.builder.load(std::memory_order_relaxed) == runtime.builder_tag();
#ifndef NDEBUG
    building = building && runtime.innermost_is(s.creator);
#endif
    if (!building) quern::panic(fmt::format("{}_data_mut outside the query that created {}", name_, debug(id)));
    if (s.fresh) return *const_cast<Data*>(s.current.load(std::memory_order_relaxed));
    if (!s.pending) s.pending = new Data(*s.current.load(std::memory_order_relaxed));
    return *s.pending;
  }

  // Called when the creator's entry is popped: publishes or backdates.
  void complete_entity(uint32_t index, Revision now, Durability durability) override {
    Slot& s = built_slot(index);
    uint64_t st = s.stamp.load(std::memory_order_relaxed);
    const Data* old = s.current.load(std::memory_order_relaxed);
    bool equal = !s.fresh && !gone_of(st) && durability >= durability_of(st) && (!s.pending || *s.pending == *old);
    if (equal) {
      delete std::exchange(s.pending, nullptr);
      s.stamp.store(pack(changed_at_of(st), durability, false), std::memory_order_release);
    } else {
      s.stamp.store(pack(now, durability, false), std::memory_order_release);
      if (s.pending) {
        s.current.store(std::exchange(s.pending, nullptr), std::memory_order_release);
        retire(s, old);
      }
    }
    s.fresh = false;
    s.builder.store(0, std::memory_order_release);
  }

  // Called when the creator unwinds: the published record stays.
  void abandon_entity(uint32_t index) override {
    Slot& s = built_slot(index);
    delete std::exchange(s.pending, nullptr);
    s.fresh = false;
    s.builder.store(0, std::memory_order_release);
  }

  // The creator's latest execution did not make `id`: it changes now, and its
  // data is emptied where the data type has an empty value.
  void mark_gone(Runtime& runtime, Id id) {
    Slot& s = const_cast<Slot&>(slot(id));
    uint64_t st = s.stamp.load(std::memory_order_relaxed);
    if (gone_of(st)) return;
    s.stamp.store(pack(runtime.current_revision(), durability_of(st), true), std::memory_order_release);
    if constexpr (std::is_default_constructible_v<Data>) {
      const Data* old = s.current.load(std::memory_order_relaxed);
      s.current.store(new Data{}, std::memory_order_release);
      retire(s, old);
    }
  }

  // Frees the records replaced in the previous revision; under exclusive access.
  void reset_for_new_revision() { retired_.clear(); }

  DatabaseKeyIndex creator(Id id) const { return slot(id).creator; }
  uint32_t disambiguator(Id id) const { return slot(id).disambiguator; }
  Revision changed_at(Id id) const { return changed_at_of(slot(id).stamp.load(std::memory_order_acquire)); }
  Durability durability(Id id) const { return durability_of(slot(id).stamp.load(std::memory_order_acquire)); }
  bool is_gone(Id id) const { return gone_of(slot(id).stamp.load(std::memory_order_acquire)); }

  DatabaseKeyIndex key(Id id) const { return DatabaseKeyIndex{index_, id}; }
  // The whole table never changes after its construction revision.
  bool maybe_changed_after(Revision r) const { return r < reset_revision_; }
  // One entity: changed after `r`, or being built right now.
  bool maybe_changed_after(Id id, Revision r) const {
    const Slot& s = slot(id);
    if (s.builder.load(std::memory_order_acquire) != 0) return true;
    return changed_at_of(s.stamp.load(std::memory_order_acquire)) > r;
  }
  IngredientIndex ingredient_index() const { return index_; }
  uint32_t size() const { return entities_.count(); }
  // Identities entered in the identity map (one per entity).
  uint32_t identities() {
    uint32_t n = 0;
    for (IdShard& s : shards_) {
      std::lock_guard g(s.lock);
      n += s.used;
    }
    return n;
  }
  size_t deferred_count() { return retired_.size(); }

 private:
  static constexpr unsigned kShardBits = 4;

  struct Slot {
    std::atomic<const Data*> current{nullptr};  // the published record
    std::atomic<uint64_t> stamp{0};             // changed_at << 3 | gone << 2 | durability
    std::atomic<uint32_t> builder;              // tag of the runtime building it; 0 none
    uint32_t disambiguator;
    DatabaseKeyIndex creator;
    Data* pending = nullptr;  // the builder's record, when it differs from `current`
    bool fresh = true;        // builder only: `current` is this build's own first record
    alignas(Data) unsigned char first[sizeof(Data)];

    Slot(DatabaseKeyIndex c, uint32_t d, uint32_t tag) : builder(tag), disambiguator(d), creator(c) {}
    ~Slot() {
      delete pending;
      const Data* c = current.load(std::memory_order_relaxed);
      if (c == first_record())
        c->~Data();
      else
        delete c;
    }
    const Data* first_record() const { return std::launder(reinterpret_cast<const Data*>(first)); }
  };

  // A replaced record: the slot's own first record is destroyed in place.
  struct Retired {
    const Data* record = nullptr;
    bool in_slot = false;
    Retired(const Data* r, bool s) : record(r), in_slot(s) {}
    Retired(Retired&& o) noexcept : record(std::exchange(o.record, nullptr)), in_slot(o.in_slot) {}
    Retired& operator=(Retired&& o) noexcept {
      std::swap(record, o.record);
      std::swap(in_slot, o.in_slot);
      return *this;
    }
    ~Retired() {
      if (!record) return;
      if (in_slot)
        record->~Data();
      else
        delete record;
    }
  };

  static uint64_t pack(Revision r, Durability d, bool gone) {
    return (r.value << 3) | (uint64_t(gone) << 2) | uint64_t(d);
  }
  static Revision changed_at_of(uint64_t st) { return Revision{st >> 3}; }
  static Durability durability_of(uint64_t st) { return Durability(st & 3); }
  static bool gone_of(uint64_t st) { return (st >> 2) & 1; }

  static uint64_t identity_hash(DatabaseKeyIndex creator, uint32_t disambiguator) {
    Hasher h;
    h.write_u32(creator.ingredient_index.value);
    h.write_u32(creator.key_index.value);
    h.write_u32(disambiguator);
    return h.finish();
  }

  const Slot& slot(Id id) const {
    if (!id.present() || id.index() >= entities_.count()) invalid_id(name_, id);
    const Slot* s = entities_.get(id.index());
    if (!s) invalid_id(name_, id);
    return *s;
  }

  // A slot this table handed out.
  Slot& built_slot(uint32_t index) {
    Slot* s = entities_.get(index);
    if (!s) invalid_id(name_, Id{index + 1});
    return *s;
  }

  void retire(Slot& s, const Data* old) { retired_.push(Retired(old, old == s.first_record())); }

  SegVec<Slot> entities_;
  // After the entity vector: destroyed first, while the slots it points into live.
  DeferredQueue<Retired> retired_;
  std::array<IdShard, size_t(1) << kShardBits> shards_;
  Revision reset_revision_{1};
  IngredientIndex index_;
  std::string_view name_;
};

}  // namespace quern
