// Tracked entities: records that a running query creates. An entity's identity
// is (creator query, disambiguator): the n-th creation of one execution finds
// the entity that the n-th creation of an earlier execution made and gets its
// Id back. Each entity has its own change revision and durability, and a read
// of its data depends on that entity alone.
//
// While its creator runs, a reused entity is built in a private record that
// only the building runtime sees. Another thread reads the published record
// outside a query; a query there waits until the build ends, unless that
// wait would close a cycle of waits: it then reads the published record and
// its execution is provisional. A query that the creator calls reads the
// record being built, and its execution is provisional too: its memo is
// never reused, so it runs again when next asked for, after the build.
//
// When the creator's entry is popped, a built record equal to the published
// one is dropped and the entity keeps its change revision (backdating); a
// different one is published at the current revision and the replaced record
// waits for the next revision's reset. An entity that the creator no longer
// makes is marked gone at the current revision (`mark_gone`, from the
// database's stale-output hook) and keeps a readable, emptied record. A fresh
// entity is published at once with the data it was created with and
// completed in place: no other thread can know its Id yet.
//
// A query reads an entity without bringing its creator up to date, so a
// build may replace a record that a query read earlier in the same
// revision. The first read (or change question) of a query in a revision
// marks the entity, and a completed build leaves it marked for the rest of
// its revision; a change that replaces a record so marked counts as a
// change after its own revision too, so the reader, verified in that
// revision, runs again.
//
// A creator that unwinds with a result its caller reads (a code-insight
// stop) leaves its built records to its own runtime until the next
// revision: that runtime reads what the stopped execution made, every other
// reader the published record, and a query that reads a left record is not
// reused in a later revision.
#pragma once

#include <fmt/format.h>

#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quern/deferred.h"
#include "quern/id.h"
#include "quern/interner.h"
#include "quern/runtime.h"
#include "quern/seg_vec.h"
#include "quern/spin_lock.h"

namespace quern {

template <class Data>
class TrackedTable final : public EntityBuilder {
 public:
  TrackedTable(IngredientIndex index, std::string_view name) : index_(index), name_(name) {}
  TrackedTable(const TrackedTable&) = delete;
  TrackedTable& operator=(const TrackedTable&) = delete;

  // Creates (or finds again) the next entity of the innermost active query;
  // stops outside a query. The data is moved once, into its record.
  Id new_entity(Runtime& runtime, const Data& data) { return new_entity(runtime, Data(data)); }
  Id new_entity(Runtime& runtime, Data&& data) {
    Runtime::EntityCreation c = runtime.begin_entity(this, index_, reset_revision_);
    if (!*c.creator_note) *c.creator_note = &creator_ids(c.creator);
    std::vector<uint32_t>& index_of = static_cast<CreatorIds*>(*c.creator_note)->index_of;
    uint32_t d = c.disambiguator;
    uint32_t tag = runtime.builder_tag();
    uint32_t index;
    // The creator holds its claim: no other runtime creates for it now.
    if (d < index_of.size() && index_of[d] != 0) {
      index = index_of[d] - 1;
      Slot& s = built_slot(index);
      // From here on a query reading the entity waits for the build, or reads
      // the record being built: whether one read the published record before
      // in this revision is kept for the completion.
      uint32_t before = s.builder.exchange(tag << kTagShift, std::memory_order_acq_rel);
      uint64_t st = s.stamp.load(std::memory_order_relaxed) & ~kReadBeforeBuild;
      if (before == read_mark(runtime.current_revision())) st |= kReadBeforeBuild;
      s.stamp.store(st, std::memory_order_relaxed);
      // A record left to a runtime may still be read there until the next revision.
      if (is_left(before))
        retire(s, std::exchange(s.pending, nullptr));
      else
        delete std::exchange(s.pending, nullptr);
      if (!(data == *s.current.load(std::memory_order_relaxed))) s.pending = new Data(std::move(data));
    } else {
      index = entities_.take_index();
      Slot* s = new (entities_.get_or_alloc(index)) Slot(c.creator, d, tag << kTagShift | kFirstBuild);
      s->current.store(new (s->first) Data(std::move(data)), std::memory_order_release);
      s->stamp.store(pack(runtime.current_revision(), Durability::LOW, false, false), std::memory_order_release);
      if (d >= index_of.size()) index_of.resize(size_t(d) + 1, 0);
      index_of[d] = index + 1;
    }
    Id id = Id::from_index(index);
    runtime.add_new_output(DependencyIndex(index_, id));
    return id;
  }

  // The entity's data; records a read of the entity on the running query. The
  // runtime that is building the entity reads its own record; a query on
  // another runtime waits until that build ends.
  const Data& data(Runtime& runtime, Id id) const {
    const Slot& s = slot(id);
    uint32_t builder = s.builder.load(std::memory_order_acquire);
    if (builder != read_mark(runtime.revision_low())) [[unlikely]]
      return data_in_build(runtime, id, s, builder);
    return published(runtime, id, s);
  }

  // In-place completion by the creating query while it runs.
  Data& data_mut(Runtime& runtime, Id id) {
    Slot& s = const_cast<Slot&>(slot(id));
    uint32_t builder = s.builder.load(std::memory_order_relaxed);
    bool building = builder >> kTagShift == runtime.builder_tag() && !(builder & kLeft);
#ifndef NDEBUG
    building = building && runtime.innermost_is(s.creator);
#endif
    if (!building) quern::panic(fmt::format("{}_data_mut outside the query that created {}", name_, debug(id)));
    if (builder & kFirstBuild) return *const_cast<Data*>(s.current.load(std::memory_order_relaxed));
    if (!s.pending) s.pending = new Data(*s.current.load(std::memory_order_relaxed));
    return *s.pending;
  }

  // Called when the creator's entry is popped: publishes or backdates.
  void complete_entity(uint32_t index, Revision now, Durability durability) override {
    Slot& s = built_slot(index);
    uint64_t st = s.stamp.load(std::memory_order_relaxed);
    const Data* old = s.current.load(std::memory_order_relaxed);
    bool first = s.builder.load(std::memory_order_relaxed) & kFirstBuild;
    bool equal = !first && !gone_of(st) && durability >= durability_of(st) && (!s.pending || *s.pending == *old);
    if (equal) {
      delete std::exchange(s.pending, nullptr);
      s.stamp.store(pack(changed_at_of(st), durability, false, late_of(st)), std::memory_order_release);
    } else {
      s.stamp.store(pack(now, durability, false, !first && (st & kReadBeforeBuild)), std::memory_order_release);
      if (s.pending) {
        s.current.store(std::exchange(s.pending, nullptr), std::memory_order_release);
        retire(s, old);
      }
    }
    // Queries may read the record from now on in this revision: marked as
    // read at once, which spares each of them the mark.
    s.builder.store(read_mark(now), std::memory_order_release);
  }

  // Called when the creator unwinds: the published record stays, and so
  // does the mark of a read of it in this revision.
  void abandon_entity(uint32_t index, Revision now) override {
    Slot& s = built_slot(index);
    delete std::exchange(s.pending, nullptr);
    bool read = s.stamp.load(std::memory_order_relaxed) & kReadBeforeBuild;
    s.builder.store(read ? read_mark(now) : 0, std::memory_order_release);
  }

  // Called when the creator unwinds with a result its caller reads: a reused
  // entity's built record stays its runtime's until the next revision; a
  // fresh one is completed, as no other record has its Id.
  void leave_entity(uint32_t index, Revision now, Durability durability) override {
    Slot& s = built_slot(index);
    uint32_t builder = s.builder.load(std::memory_order_relaxed);
    if (builder & kFirstBuild) return complete_entity(index, now, durability);
    s.builder.store(builder | kLeft, std::memory_order_release);
    std::lock_guard g(left_lock_);
    left_.push_back(index);
  }

  // The creator's latest execution did not make `id`: it changes now, and its
  // data is emptied where the data type has an empty value.
  void mark_gone(Runtime& runtime, Id id) {
    Slot& s = const_cast<Slot&>(slot(id));
    uint64_t st = s.stamp.load(std::memory_order_relaxed);
    if (gone_of(st)) return;
    Revision now = runtime.current_revision();
    s.stamp.store(pack(now, durability_of(st), true, false), std::memory_order_release);
    if constexpr (std::is_default_constructible_v<Data>) {
      const Data* old = s.current.load(std::memory_order_relaxed);
      s.current.store(new Data{}, std::memory_order_release);
      retire(s, old);
    }
    // Ordered after the emptied record: a query marking its read from here
    // on reads that record; one that marked it before read the old one.
    if (s.builder.fetch_or(0, std::memory_order_acq_rel) == read_mark(now))
      s.stamp.store(pack(now, durability_of(st), true, true), std::memory_order_release);
  }

  // Frees the records replaced in the previous revision and drops the records
  // left by stopped executions; under exclusive access.
  void reset_for_new_revision() {
    retired_.clear();
    for (uint32_t index : left_) {
      Slot& s = built_slot(index);
      if (!is_left(s.builder.load(std::memory_order_relaxed))) continue;  // built again since
      delete std::exchange(s.pending, nullptr);
      s.builder.store(0, std::memory_order_relaxed);
    }
    left_.clear();
  }

  DatabaseKeyIndex creator(Id id) const { return slot(id).creator; }
  uint32_t disambiguator(Id id) const { return slot(id).disambiguator; }
  Revision changed_at(Id id) const { return changed_at_of(slot(id).stamp.load(std::memory_order_acquire)); }
  Durability durability(Id id) const { return durability_of(slot(id).stamp.load(std::memory_order_acquire)); }
  bool is_gone(Id id) const { return gone_of(slot(id).stamp.load(std::memory_order_acquire)); }

  DatabaseKeyIndex key(Id id) const { return DatabaseKeyIndex{index_, id}; }
  // The whole table never changes after its construction revision.
  bool maybe_changed_after(Revision r) const { return r < reset_revision_; }
  // One entity, for a reader verified in revision `r`: changed after `r`,
  // changed in `r` over a record the reader may have read before (a query
  // reads an entity without bringing its creator up to date, so a reuse
  // built in `r` may come after a read in `r`), or being built right now.
  // Checked while its creator is being verified on `runtime`, the answer
  // may not last the revision: the asking query's verification is provisional.
  bool maybe_changed_after(Runtime& runtime, Id id, Revision r) const {
    const Slot& s = slot(id);
    if (!mark_read(runtime, s)) return true;
    if (runtime.verifying_creators()) [[unlikely]]
      runtime.report_unsettled_observation(s.creator);
    uint64_t st = s.stamp.load(std::memory_order_acquire);
    return changed_at_of(st) > r || (changed_at_of(st) == r && late_of(st));
  }
  IngredientIndex ingredient_index() const { return index_; }
  uint32_t size() const { return entities_.count(); }
  // Slots of the identity map: one per disambiguator up to the last one each creator used.
  size_t identity_slots() {
    size_t n = 0;
    for (CreatorShard& shard : creators_) {
      std::lock_guard g(shard.lock);
      for (auto& [creator, ids] : shard.creators) n += ids->index_of.size();
    }
    return n;
  }
  size_t deferred_count() { return retired_.size(); }

 private:

  // In `Slot::builder`, beside the building runtime's tag: `current` is this
  // build's own first record, completed in place; the build was left by a
  // stopped execution. With both bits, no build: a query read the
  // published record in the revision whose low bits stand for the tag.
  static constexpr uint32_t kFirstBuild = 1;
  static constexpr uint32_t kLeft = 2;
  static constexpr uint32_t kRead = kFirstBuild | kLeft;
  static constexpr int kTagShift = 2;
  static uint32_t read_mark(uint32_t revision_low) { return revision_low << kTagShift | kRead; }
  static uint32_t read_mark(Revision now) { return read_mark(uint32_t(now.value)); }
  static bool is_left(uint32_t builder) { return (builder & kRead) == kLeft; }
  // Neither a build nor a left one: the published record is the entity's.
  static bool unbuilt(uint32_t builder) { return builder == 0 || (builder & kRead) == kRead; }

  struct Slot {
    std::atomic<const Data*> current{nullptr};  // the published record
    std::atomic<uint64_t> stamp{0};             // changed_at << 5 | read before build << 4 | late << 3 | gone << 2 | durability
    // builder tag << kTagShift | kLeft | kFirstBuild, or a read mark; 0 none
    mutable std::atomic<uint32_t> builder;
    uint32_t disambiguator;
    DatabaseKeyIndex creator;
    Data* pending = nullptr;  // the builder's record, when it differs from `current`
    alignas(Data) unsigned char first[sizeof(Data)];

    Slot(DatabaseKeyIndex c, uint32_t d, uint32_t built_by) : builder(built_by), disambiguator(d), creator(c) {}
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

  // `late`: the change replaced a record that queries could read earlier in
  // the same revision (a reused entity built again, or gone).
  static uint64_t pack(Revision r, Durability d, bool gone, bool late) {
    return (r.value << 5) | (uint64_t(late) << 3) | (uint64_t(gone) << 2) | uint64_t(d);
  }
  // Set by the creator while it builds the entity: a query read the
  // published record in this revision before the build began.
  static constexpr uint64_t kReadBeforeBuild = 1 << 4;
  static Revision changed_at_of(uint64_t st) { return Revision{st >> 5}; }
  static Durability durability_of(uint64_t st) { return Durability(st & 3); }
  static bool gone_of(uint64_t st) { return (st >> 2) & 1; }
  static bool late_of(uint64_t st) { return (st >> 3) & 1; }

  // The identity map, per creator: the entity index + 1 of each disambiguator
  // (0: none). Only the runtime executing the creator reads or extends it.
  struct CreatorIds {
    std::vector<uint32_t> index_of;
  };
  struct alignas(64) CreatorShard {
    SpinLock lock;
    std::unordered_map<DatabaseKeyIndex, std::unique_ptr<CreatorIds>> creators;
  };

  CreatorIds& creator_ids(DatabaseKeyIndex creator) {
    CreatorShard& shard = creators_[std::hash<DatabaseKeyIndex>{}(creator) >> 60];
    std::lock_guard g(shard.lock);
    std::unique_ptr<CreatorIds>& ids = shard.creators[creator];
    if (!ids) ids = std::make_unique<CreatorIds>();
    return *ids;
  }

  const Slot& slot(Id id) const {
    if (!id.present() || id.index() >= entities_.count()) invalid_id(name_, id);
    const Slot* s = entities_.get_taken(id.index());
    if (!s) invalid_id(name_, id);
    return *s;
  }

  // Published in the order stamp, record: a record read after its stamp is
  // never newer than the stamp says.
  const Data& published(Runtime& runtime, Id id, const Slot& s) const {
    const Data* d = s.current.load(std::memory_order_acquire);
    uint64_t st = s.stamp.load(std::memory_order_acquire);
    if (runtime.verifying_creators()) [[unlikely]]
      runtime.report_unsettled_observation(s.creator);
    runtime.report_tracked_read(DependencyIndex(index_, id), durability_of(st), changed_at_of(st));
    return *d;
  }

  // Marks the published record read by a query in this revision, unless it
  // is being built: false then. A build that begins later knows of the read.
  bool mark_read(Runtime& runtime, const Slot& s) const {
    uint32_t mark = read_mark(runtime.current_revision());
    uint32_t builder = s.builder.load(std::memory_order_acquire);
    for (;;) {
      if (builder == mark || is_left(builder)) return true;
      if (!unbuilt(builder)) return false;
      if (s.builder.compare_exchange_weak(builder, mark, std::memory_order_acq_rel, std::memory_order_acquire))
        return true;
    }
  }

  // A read of an entity not yet marked read in this revision, that a runtime
  // builds, or that a stopped execution left.
  [[gnu::noinline]] const Data& data_in_build(Runtime& runtime, Id id, const Slot& s, uint32_t builder) const {
    for (;; builder = s.builder.load(std::memory_order_acquire)) {
      if (unbuilt(builder)) {
        // Outside a query nothing keeps what is read: no mark.
        if (!runtime.in_query() || mark_read(runtime, s)) return published(runtime, id, s);
        continue;  // a build began
      }
      if (builder >> kTagShift == runtime.builder_tag()) {
        // The creator reading what it builds records nothing; a query it
        // calls reads a record that may still change, and runs again after
        // the build. A record left by a stopped execution is never
        // published: its reader is not reused after this revision.
        if (builder & kLeft)
          runtime.report_untracked_read();
        else
          runtime.report_unfinished_read(DependencyIndex(index_, id), s.creator);
        return s.pending ? *s.pending : *s.current.load(std::memory_order_relaxed);
      }
      // Outside a query nothing keeps what is read: the published record will do.
      if ((builder & kLeft) || !runtime.in_query()) return published(runtime, id, s);
      RuntimeId by{uint64_t(builder >> kTagShift) - 1};
      if (!runtime.wait_for_build(s.creator, by, s.builder, builder)) {
        runtime.report_unfinished_read(DependencyIndex(index_, id), s.creator);
        return *s.current.load(std::memory_order_acquire);
      }
    }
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
  // Slots whose builds stopped executions left (some may be built again since).
  SpinLock left_lock_;
  std::vector<uint32_t> left_;
  std::array<CreatorShard, 16> creators_;
  Revision reset_revision_{1};
  IngredientIndex index_;
  std::string_view name_;
};

}  // namespace quern
