// SymTable: the insertion-ordered symbol table of every declaration container,
// keyed by NameKey {name, arity}. Names compare ASCII-case-insensitively, so
// TList and TLIST are one key, while TList and TList<T> (arity 1) are two.
// Small tables are scanned; larger ones keep an open-addressed hash index.
// Lookups borrow the probe text and never allocate.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "runestr/rune_str.h"
#include "types/ids.h"
#include "utils/ascii.h"

namespace types {

struct NameKey {
  runestr::RuneStr name;
  uint8_t arity = 0;

  friend bool operator==(const NameKey& a, const NameKey& b) {
    return a.arity == b.arity && runestr::eq_ignore_ascii_case(a.name, b.name);
  }
};

// Hash of the folded name bytes followed by the arity. Inline: every
// insert and every lookup walk takes one.
inline uint32_t name_key_hash(std::string_view name, uint8_t arity) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = (utils::ascii::hash_ignore_case(name) ^ arity) * kMul;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

class SymTable {
 public:
  struct Entry {
    // For emplace_back: not every compiler builds an aggregate from parentheses.
    // The name is copied or moved once, into its place.
    template <class Name>
    Entry(Name&& name, uint8_t arity, Sym v, uint32_t h) : key{std::forward<Name>(name), arity}, value(v), hash(h) {}
    NameKey key;
    Sym value;
    uint32_t hash;
  };

  // A slot for `key`, occupied or vacant, for callers that insert or update in place.
  class Slot {
   public:
    bool occupied() const { return pos_ != kNone; }
    // The symbol of an occupied slot, 0 for a vacant one.
    Sym get() const { return occupied() ? table_->entries_[pos_].value : Sym{}; }
    // Occupied: replaces the symbol in place. Vacant: appends the key.
    void set(Sym value);
    // The occupied entry's place in iter().
    std::size_t position() const { return pos_; }

   private:
    friend class SymTable;
    Slot(SymTable* table, NameKey key, uint32_t hash, uint32_t pos)
        : table_(table), key_(std::move(key)), hash_(hash), pos_(pos) {}
    SymTable* table_;
    NameKey key_;
    uint32_t hash_;
    uint32_t pos_;
  };

  SymTable() = default;
  SymTable(const SymTable&) = default;
  SymTable(SymTable&&) noexcept = default;
  // Replacing a table's contents whole counts as a structure change (see table_generations.h).
  SymTable& operator=(const SymTable& other);
  SymTable& operator=(SymTable&& other) noexcept;

  // Returns the previous symbol of the key or 0; an existing key keeps its place.
  Sym insert(NameKey key, Sym value);
  // The same for a name the caller keeps: copied only into a new entry.
  Sym insert(const runestr::RuneStr& name, uint8_t arity, Sym value);
  // Enters a new key and returns kAbsent; an existing key's entry stays as it
  // is, and its place in iter() is returned.
  static constexpr std::size_t kAbsent = ~std::size_t{0};
  std::size_t insert_new(const runestr::RuneStr& name, uint8_t arity, Sym value);
  // Like insert, but an existing key's entry moves to the end of the order.
  Sym insert_as_last(NameKey key, Sym value);
  Slot entry(NameKey key);

  // The entry's symbol for {name, arity}, or nullptr.
  const Sym* find(std::string_view name, uint8_t arity) const;
  // The entry itself, at its place in iter(), or nullptr.
  const Entry* find_entry(std::string_view name, uint8_t arity) const;
  // The same with the key's name_key_hash computed once by the caller, for
  // walks that probe many tables with one name.
  [[gnu::always_inline]] const Sym* find(std::string_view name, uint8_t arity, uint32_t hash) const {
    uint32_t pos = find_hashed(name, arity, hash);
    return pos == kNone ? nullptr : &entries_[pos].value;
  }
  Sym get(std::string_view name, uint8_t arity) const {
    const Sym* s = find(name, arity);
    return s ? *s : Sym{};
  }
  [[gnu::always_inline]] Sym get(std::string_view name, uint8_t arity, uint32_t hash) const {
    const Sym* s = find(name, arity, hash);
    return s ? *s : Sym{};
  }
  // The symbol stored as name + "attribute" with arity 0 (an attribute written Foo
  // names the class FooAttribute).
  Sym get_attribute(std::string_view name) const;
  // The same with attribute_hash(name) computed by the caller.
  Sym get_attribute(std::string_view name, uint32_t hash) const;
  // The name_key_hash of name + "attribute" with arity 0.
  static uint32_t attribute_hash(std::string_view name);

  // Room for the entries a scanned table holds, for a table sure to get several.
  void reserve_scanned() { entries_.reserve(kScanLimit); }

  std::span<const Entry> iter() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Same entries regardless of order: equal names (folding case), arities and symbols.
  friend bool operator==(const SymTable& a, const SymTable& b);

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // Up to this many entries a lookup scans; beyond, the hash index serves.
  static constexpr std::size_t kScanLimit = 8;

  uint32_t scan(std::string_view name, uint8_t arity) const;
  // Inline, as the walks probe many tables per name; stored hashes answer
  // most mismatches without comparing text.
  // An insert's miss also gives the index slot the new entry takes (`free_slot`).
  uint32_t find_hashed(std::string_view name, uint8_t arity, uint32_t hash, uint32_t* free_slot = nullptr) const {
    if (index_.empty()) {
      // Stepped by address: a miss, the common case, costs a compare and a step per entry.
      const Entry* const first = entries_.data();
      for (const Entry *e = first, *end = first + entries_.size(); e != end; ++e) {
        if (e->hash == hash && e->key.arity == arity && utils::ascii::eq_ignore_case(e->key.name, name))
          return static_cast<uint32_t>(e - first);
      }
      return kNone;
    }
    return locate(
        hash, [&](const NameKey& k) { return k.arity == arity && utils::ascii::eq_ignore_case(k.name, name); },
        free_slot);
  }
  // The position in the hash index whose entry has `hash` and matches; kNone,
  // with the empty slot that ended the probe in `free_slot` when given.
  template <class Match>
  uint32_t locate(uint32_t hash, Match&& match, uint32_t* free_slot = nullptr) const {
    const uint32_t mask = static_cast<uint32_t>(index_.size() - 1);
    for (uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
      uint64_t v = index_[slot];
      if (v == 0) {
        if (free_slot) *free_slot = slot;
        return kNone;
      }
      if (static_cast<uint32_t>(v >> 32) != hash) continue;
      uint32_t pos = static_cast<uint32_t>(v) - 1;
      if (match(entries_[pos].key)) return pos;
    }
  }
  // Builds the entry in its place: a key passed on by value moves once more per call.
  // `free_slot`, when not kNone, is where the index takes the entry unless it grows.
  template <class Name>
  void append(Name&& name, uint8_t arity, Sym value, uint32_t hash, uint32_t free_slot = kNone);
  template <class Name>
  Sym insert_named(Name&& name, uint8_t arity, Sym value);
  void index_insert(uint32_t hash, uint32_t pos);
  // At least `min_slots` slots when it builds one.
  void rebuild_index(std::size_t min_slots = 0);

  std::vector<Entry> entries_;
  // Slots hold the entry's hash in the high half and its position + 1 in
  // the low half, so a miss reads no entry; 0 is empty. Empty while
  // entries_ is small.
  std::vector<uint64_t> index_;
};

// A hash map keyed by Pascal names (compact texts, ASCII case folded).
template <class V>
using TextMap = std::unordered_map<runestr::RuneStr, V, runestr::NameHash, runestr::NameEq>;

// Inserts or replaces; returns the previous value, if any.
template <class V>
std::optional<V> text_map_insert(TextMap<V>& map, runestr::RuneStr key, V value) {
  auto [it, inserted] = map.try_emplace(std::move(key), value);
  if (inserted) return std::nullopt;
  std::optional<V> old(std::move(it->second));
  it->second = std::move(value);
  return old;
}

}  // namespace types

template <>
struct fmt::formatter<types::NameKey> : fmt::formatter<std::string_view> {
  auto format(const types::NameKey& k, format_context& ctx) const {
    return fmt::format_to(ctx.out(), "NameKey {{ name: \"{}\", arity: {} }}", k.name.view(), k.arity);
  }
};
