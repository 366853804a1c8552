// A plain in-memory Db for the model's own tests: entities in vectors, keys
// interned byte-exactly but names by their table's rule (FoldedName: letter
// case aside, the first form kept), query values in maps the test fills. A value never
// given comes from the model's own body where it has one (memoised), else
// reads as the value type's default. It records no dependencies and knows no
// revisions (the code database does that).
#pragma once

#include <algorithm>
#include <memory>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "types/db.h"
#include "types/inheritance.h"
#include "utils/panic.h"

namespace types::testing {

// An interned table's keys by hash, so interning stays constant-time in
// large units: open addressing over {hash, id}, at most half full. Keys
// pushed straight into a table (the set-up helpers) are indexed on the next
// intern; the first equal key wins, as in a scan (equal keys share a probe
// sequence, entered in id order).
class KeyIndex {
 public:
  struct Slot {
    std::uint32_t hash;
    std::uint32_t id;  // 0: empty
  };
  // Where a probe of a hash stopped: the id found, or 0 and the empty slot
  // at which that hash is entered next.
  struct Probe {
    std::uint32_t id;
    std::size_t slot;
  };

  // The first id of the probe sequence of `hash` whose key `matches`.
  template <class Match>
  Probe find(std::uint32_t hash, Match&& matches) const {
    if (slots_.empty()) return {0, 0};
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.id == 0) return {0, i};
      if (s.hash == hash && matches(s.id)) return {s.id, i};
    }
  }
  // Enters the next id (ids are entered in order from 1) under `hash`.
  void add(std::uint32_t hash) {
    if (used_ == room_) return add_growing(hash);
    place(hash, ++used_);
    hashes_[used_ - 1] = hash;
  }
  // The same for a hash that `miss` probed for in vain: at the slot where the
  // probe stopped, the first free one of the hash's probe sequence.
  void add(std::uint32_t hash, const Probe& miss) {
    if (used_ == room_) return add_growing(hash);
    slots_[miss.slot] = Slot{hash, ++used_};
    hashes_[used_ - 1] = hash;
  }

  std::size_t indexed = 0;

 private:
  void place(std::uint32_t hash, std::uint32_t id) {
    std::size_t i = hash & mask_;
    while (slots_[i].id != 0) i = (i + 1) & mask_;
    slots_[i] = Slot{hash, id};
  }
  // Re-entered in id order (the index holds ids 1 to used_), so equal keys
  // keep their order along a probe sequence.
  [[gnu::noinline]] void add_growing(std::uint32_t hash) {
    const std::size_t size = slots_.empty() ? 256 : 2 * slots_.size();
    slots_.assign(size, Slot{0, 0});
    mask_ = size - 1;
    room_ = static_cast<std::uint32_t>(size / 2);
    hashes_.resize(room_);
    for (std::uint32_t id = 1; id <= used_; ++id) place(hashes_[id - 1], id);
    place(hash, ++used_);
    hashes_[used_ - 1] = hash;
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;               // slots_.size() - 1
  std::uint32_t used_ = 0;             // ids 1 to used_ are entered
  std::uint32_t room_ = 0;             // at most half the slots are used
  std::vector<std::uint32_t> hashes_;  // by id - 1, room_ of them
};

// A table's rows in chunks of a fixed size: one allocation per chunk, rows
// never move, and a row is found by shift and mask.
template <class V>
class Rows {
 public:
  static constexpr std::size_t kChunkBits = 8;
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;

  Rows() = default;
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  ~Rows() {
    for (std::size_t i = size_; i > 0; --i) (*this)[i - 1].~V();
    for (V* chunk : chunks_) std::allocator<V>{}.deallocate(chunk, kChunk);
  }

  // Builds the row in place from `args`.
  template <class... Args>
  void emplace_back(Args&&... args) {
    if (next_ == chunk_end_) add_chunk();
    new (next_) V(std::forward<Args>(args)...);
    ++next_;
    ++size_;
  }
  std::size_t size() const { return size_; }
  V& operator[](std::size_t i) { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }
  const V& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & (kChunk - 1)]; }

  template <class R>
  struct Iter {
    R* rows;
    std::size_t i;
    auto& operator*() const { return (*rows)[i]; }
    Iter& operator++() {
      ++i;
      return *this;
    }
    bool operator!=(const Iter& o) const { return i != o.i; }
  };
  Iter<Rows> begin() { return {this, 0}; }
  Iter<Rows> end() { return {this, size_}; }
  Iter<const Rows> begin() const { return {this, 0}; }
  Iter<const Rows> end() const { return {this, size_}; }

 private:
  [[gnu::noinline]] void add_chunk() {
    next_ = std::allocator<V>{}.allocate(kChunk);
    chunks_.push_back(next_);
    chunk_end_ = next_ + kChunk;
  }

  std::vector<V*> chunks_;
  V* next_ = nullptr;  // the next row's place in the last chunk
  V* chunk_end_ = nullptr;
  std::size_t size_ = 0;
};

// A list key passed as a span (`InternedKey<std::vector<T>>::Arg`).
template <class V, class K>
inline constexpr bool kSpanKey = false;
template <class T>
inline constexpr bool kSpanKey<std::vector<T>, std::span<const T>> = true;

// A query's memoised and specified values: hashed when the key hashes.
template <class K, class V>
using QueryValues =
    std::conditional_t<std::is_default_constructible_v<std::hash<K>>, std::unordered_map<K, V>, std::map<K, V>>;

class TestDb : public Db {
 public:
  void check_cancelled() override { ++cancel_checks; }
  void check_cancelled(std::uint32_t checks) override { cancel_checks += static_cast<int>(checks); }

#define CORVANE_TESTDB_FOLDED_FoldedName true
#define CORVANE_TESTDB_FOLDED_Exact false
#define CORVANE_TESTDB_FOLDED_NameEntryKey false
#define CORVANE_TESTDB_FOLDED_UnitRefKey false
#define CORVANE_TESTDB_FOLDED_UnitInfoKey false
#define CORVANE_TESTDB_FOLDED_TypeArgsKey false
#define CORVANE_TESTDB_FOLDED_GenericInstanceKey false
#define INTERNED(name, key, rule, side, id_kind)                                                                   \
  CORVANE_DB_SIDE_##side(                                                                                 \
      Rows<key> name##_keys;                                                                              \
      KeyIndex name##_index;                                                                              \
      name intern_##name(InternedKey<key>::Arg k) override {                                              \
        return intern<name, CORVANE_TESTDB_FOLDED_##rule>(name##_keys, name##_index, k);                  \
      }                                                                                                   \
      InternedKey<key>::View name##_data(name id) override { return at(name##_keys, id); })
#define TRACKED(name, data, side, id_kind)                                                              \
  CORVANE_DB_SIDE_##side(                                                                      \
      Rows<data> name##_rows;                                                                  \
      name new_##name(data d) override { return push<name>(name##_rows, std::move(d)); }      \
      const data& name##_data(name id) override { return at(name##_rows, id); }               \
      data& name##_data_mut(name id) override { return at(name##_rows, id); })
#include "types/ingredients.def"

#define QUERY(name, key, value, slot, side)                                                \
  CORVANE_DB_SIDE_##side(                                                                  \
      struct name##_query { using Value = value; };                                        \
      QueryValues<key, value> name##_values;                                               \
      QueryResult<value> name(key k) override { return answer<name##_query>(name##_values, k); } \
      CORVANE_DB_SPECIFY_##slot(void specify_##name(key k, value v) override {             \
        name##_values[k] = std::move(v);                                                   \
      }))
#include "types/queries.def"

  // The model's own bodies; every other query answers its value's default
  // (not stored, so its map holds only what was given or computed).
  struct NoBody {};
  template <class Q, class K>
  NoBody body(Q, K) {
    return {};
  }
  template <class Q, class Map, class K>
  const typename Q::Value& answer(Map& values, const K& k) {
    if (auto it = values.find(k); it != values.end()) return it->second;
    if constexpr (std::is_same_v<decltype(body(Q{}, k)), NoBody>) {
      static const typename Q::Value kDefault{};
      return kDefault;
    } else {
      typename Q::Value computed = body(Q{}, k);
      return values[k] = std::move(computed);
    }
  }
  source::LineMap body(SourceFile_line_map_query, SourceFile f) {
    return source::LineMap::from_text(SourceFile_text(f));
  }
  Ty body(GenericInstance_resolve_query, GenericInstance g) { return ty::generic_instance_resolve_query(*this, g); }
  std::vector<Sym> body(ObjectDef_inherited_members_query, ObjectDef d) {
    return ty::object_def_inherited_members_query(*this, d);
  }

  UnitInfo find_unit_in_group(std::string_view, Package) override { return UnitInfo{}; }
  std::optional<SourceFile> resolve_path_in_dir(Unit, std::string_view, SourceFile) override {
    return std::nullopt;
  }

  // Test set-up helpers.
  // A new key even when an equal one exists.
  UnitInfo add_unit_info(UnitInfoData d) { return push<UnitInfo>(UnitInfo_keys, std::move(d)); }
  Unit add_unit(UnitInfo key) {
    UnitData d;
    d.key = key;
    Unit u = new_Unit(std::move(d));
    unit_values[key] = u;
    return u;
  }

  int cancel_checks = 0;

 protected:
  // Built straight in its row: records are large, and every entity passes here.
  template <class Id, class V, class... Args>
  static Id push(Rows<V>& v, Args&&... args) {
    v.emplace_back(std::forward<Args>(args)...);
    Id id;
    id.value = static_cast<uint32_t>(v.size());  // ids count from 1
    return id;
  }
  template <class V, class Id>
  static V& at(Rows<V>& v, Id id) {
    // One compare: id 0 wraps past every size.
    if (std::size_t{id.value - 1u} >= v.size()) utils::panic("TestDb: bad id");
    return v[id.value - 1];
  }

 private:
  template <bool Folded = false>
  static std::size_t key_hash(std::string_view k) {
    return Folded ? runestr::hash_ignore_ascii_case(k) : runestr::hash_bytes(k);
  }
  template <bool Folded = false>
  static std::size_t key_hash(const runestr::RuneStr& k) { return key_hash<Folded>(k.view()); }
  static std::size_t key_hash(const UnitRefData& k) { return key_hash(k.name); }
  static std::size_t key_hash(const UnitInfoData& k) { return key_hash(k.name); }
  static std::size_t key_hash(const GenericInstanceData& k) {
    return std::size_t{k.generic.value} * 0x9E3779B97F4A7C15u ^ k.args.value;
  }
  template <class T>
  static std::size_t key_hash(std::span<const T> k) {
    std::size_t h = k.size();
    for (const T& t : k) h = h * 0x100000001B3u ^ std::hash<T>{}(t);
    return h;
  }
  template <class T>
  static std::size_t key_hash(const std::vector<T>& k) {
    return key_hash(std::span<const T>(k));
  }

  // The high half of a product: the key hashes' low bits alone cluster
  // similar names (C0M0, C0M1, ...) into long probe runs.
  static std::uint32_t fold_hash(std::size_t h) {
    return static_cast<std::uint32_t>((std::uint64_t{h} * 0x9E3779B97F4A7C15u) >> 32);
  }

  // Folded: a text key is found by a text equal to it letter case aside.
  template <class Id, bool Folded, class V, class K>
  [[gnu::always_inline]] static Id intern(Rows<V>& v, KeyIndex& index, const K& key) {
    for (; index.indexed < v.size(); ++index.indexed) {
      if constexpr (std::is_same_v<V, runestr::RuneStr>)
        index.add(fold_hash(key_hash<Folded>(v[index.indexed])));
      else
        index.add(fold_hash(key_hash(v[index.indexed])));
    }
    Id id;
    if constexpr (std::is_same_v<V, runestr::RuneStr>) {
      // Text keys are probed as given; only a new one is copied.
      std::string_view text(key);
      std::uint32_t h = fold_hash(key_hash<Folded>(text));
      KeyIndex::Probe probe = index.find(h, [&](std::uint32_t i) {
        return Folded ? runestr::eq_ignore_ascii_case(v[i - 1].view(), text) : v[i - 1].view() == text;
      });
      id.value = probe.id;
      if (id.value != 0) return id;
      id = push<Id>(v, text);
      index.add(h, probe);
    } else if constexpr (kSpanKey<V, K>) {
      // So are lists: only a new one is copied into a vector.
      std::uint32_t h = fold_hash(key_hash(key));
      KeyIndex::Probe probe = index.find(h, [&](std::uint32_t i) { return std::ranges::equal(v[i - 1], key); });
      id.value = probe.id;
      if (id.value != 0) return id;
      id = push<Id>(v, key.begin(), key.end());
      index.add(h, probe);
    } else {
      V stored = make_key<V>(key);
      std::uint32_t h = fold_hash(key_hash(stored));
      KeyIndex::Probe probe = index.find(h, [&](std::uint32_t i) { return v[i - 1] == stored; });
      id.value = probe.id;
      if (id.value != 0) return id;
      id = push<Id>(v, std::move(stored));
      index.add(h, probe);
    }
    index.indexed = v.size();
    return id;
  }
  template <class V, class K>
  static V make_key(const K& key) {
    if constexpr (std::is_constructible_v<V, const K&>)
      return V(key);
    else
      return V(key.begin(), key.end());
  }
};

}  // namespace types::testing
