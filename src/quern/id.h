// Keys, revisions and durabilities: the small plain values in which the engine
// names its tables, records and dependencies and measures time. Their debug
// texts are fixed because the engine's log events print them.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace quern {

[[noreturn]] void panic_text(const char* text);

// A record key inside one table: the record's index plus one, never 0.
struct Id {
  static constexpr uint32_t MAX_U32 = 0xFFFFFF00u;
  uint32_t value = 0;

  static Id from_index(uint32_t index) {
    if (index >= MAX_U32) panic_text("assertion failed: x < Self::MAX_U32");
    return Id{index + 1};
  }
  // `value` as stored; 0 means absent where an Id is optional.
  static constexpr Id from_value(uint32_t value) { return Id{value}; }
  constexpr uint32_t index() const { return value - 1; }
  constexpr bool present() const { return value != 0; }
  friend constexpr auto operator<=>(Id, Id) = default;
};

enum class IngredientKind : uint16_t { Interned = 0, Input = 1, Singleton = 2, Tracked = 3, Query = 4 };

std::string_view ingredient_kind_name(IngredientKind kind);

// Kind in the high 16 bits, member number within the kind in the low 16.
struct IngredientIndex {
  uint32_t value = 0;

  static constexpr IngredientIndex of(IngredientKind kind, uint16_t member) {
    return IngredientIndex{(uint32_t(kind) << 16) | member};
  }
  constexpr uint32_t kind_number() const { return value >> 16; }
  constexpr IngredientKind kind() const { return IngredientKind(value >> 16); }
  constexpr uint16_t member() const { return uint16_t(value & 0xFFFF); }
  friend constexpr auto operator<=>(IngredientIndex, IngredientIndex) = default;
};

// The key of one memo, entity or record.
struct DatabaseKeyIndex {
  IngredientIndex ingredient_index;
  Id key_index;
  friend constexpr auto operator<=>(const DatabaseKeyIndex&, const DatabaseKeyIndex&) = default;
};

// The target of one recorded dependency; an absent key means the whole table.
struct DependencyIndex {
  IngredientIndex ingredient_index;
  Id key_index;  // value 0: absent

  static constexpr DependencyIndex whole(IngredientIndex table) { return {table, Id{}}; }
  constexpr DependencyIndex() = default;
  constexpr DependencyIndex(IngredientIndex ingredient, Id key) : ingredient_index(ingredient), key_index(key) {}
  constexpr DependencyIndex(DatabaseKeyIndex key)  // NOLINT: a key is a dependency
      : ingredient_index(key.ingredient_index), key_index(key.key_index) {}
  friend constexpr bool operator==(const DependencyIndex&, const DependencyIndex&) = default;
};

enum class Durability : uint8_t { LOW = 0, MEDIUM = 1, HIGH = 2 };

// A point in the database's history; never 0.
struct Revision {
  uint64_t value = 1;

  static constexpr Revision start() { return Revision{1}; }
  Revision next() const {
    if (value + 1 == 0) panic_text("called `Option::unwrap()` on a `None` value");
    return Revision{value + 1};
  }
  friend constexpr auto operator<=>(Revision, Revision) = default;
};

// A revision in an atomic 64-bit cell.
class AtomicRevision {
 public:
  explicit AtomicRevision(Revision r) : value_(r.value) {}
  // Requires a non-zero word.
  Revision load() const {
    uint64_t v = value_.load(std::memory_order_acquire);
    if (v == 0) panic_text("called `Option::unwrap()` on a `None` value");
    return Revision{v};
  }
  Revision load_unchecked() const { return Revision{value_.load(std::memory_order_acquire)}; }
  void store(Revision r) { value_.store(r.value, std::memory_order_release); }
  Revision exchange(Revision r) { return Revision{value_.exchange(r.value, std::memory_order_seq_cst)}; }

 private:
  std::atomic<uint64_t> value_;
};

struct RuntimeId {
  uint64_t counter = 0;
  friend constexpr auto operator<=>(RuntimeId, RuntimeId) = default;
};

// Debug texts: "Id { value: 5 }", "IngredientIndex(262144)", "R7", ...
std::string debug(Id id);
std::string debug(IngredientIndex i);
std::string debug(const DatabaseKeyIndex& k);
std::string debug(const DependencyIndex& d);
std::string debug(Durability d);
std::string debug(Revision r);
std::string debug(const AtomicRevision& r);
std::string debug(RuntimeId r);

}  // namespace quern

template <>
struct std::hash<quern::Id> {
  size_t operator()(quern::Id id) const noexcept { return id.value * 0x9E3779B97F4A7C15ull; }
};
template <>
struct std::hash<quern::DatabaseKeyIndex> {
  size_t operator()(const quern::DatabaseKeyIndex& k) const noexcept {
    uint64_t x = (uint64_t(k.ingredient_index.value) << 32) | k.key_index.value;
    return (x ^ (x >> 29)) * 0xBF58476D1CE4E5B9ull;
  }
};
template <>
struct std::hash<quern::RuntimeId> {
  size_t operator()(quern::RuntimeId r) const noexcept { return r.counter * 0x9E3779B97F4A7C15ull; }
};
