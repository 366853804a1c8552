// The code database's schema, generated from types/ingredients.def and
// types/queries.def: the member enums and counts of every ingredient kind, the
// ingredient table in storage order, and one descriptor per query giving
// its key, value and whether its value may be specified.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/compiler_options.h"
#include "db/query_values.h"
#include "quern/id.h"
#include "quern/query.h"
#include "source/line_map.h"
#include "source/source_map.h"
#include "types/db.h"
#include "types/ids.h"

namespace db {

using quern::IngredientKind;
using quern::NoKey;

// Kind in the high 16 bits, member in the low 16.
constexpr uint32_t ingredient_index(IngredientKind kind, uint16_t member) {
  // A kind of value 2 with member 5 would give 0x00020005. Members of different kinds can share a
  // number without their indexes clashing.
  return quern::IngredientIndex::of(kind, member).value;
}

// Member numbers of each kind.
enum class InternedKind : uint16_t {
// A member's number is its position among the entries of its own kind, from 0, so inserting or
// moving an entry in the .def file renumbers those after it. The .def file must undefine these
// macros at its end, since they are defined anew before each include.
#define INTERNED(name, ...) name,
#include "types/ingredients.def"
};
enum class TrackedKind : uint16_t {
#define TRACKED(name, ...) name,
#include "types/ingredients.def"
};
enum class SingletonKind : uint16_t {
#define SINGLETON(name, ...) name,
#include "types/ingredients.def"
};
enum class InputKind : uint16_t {
#define INPUT(name, ...) name,
#include "types/ingredients.def"
};
enum class QueryKind : uint16_t {
#define QUERY(name, ...) name,
#include "types/queries.def"
};

// Each entry expands to "+1", so three entries give 0 +1 +1 +1 = 3. The counts below work the same
// way.
inline constexpr uint16_t kInternedCount = 0
#define INTERNED(...) +1
#include "types/ingredients.def"
    ;
inline constexpr uint16_t kTrackedCount = 0
#define TRACKED(...) +1
#include "types/ingredients.def"
    ;
inline constexpr uint16_t kSingletonCount = 0
#define SINGLETON(...) +1
#include "types/ingredients.def"
    ;
inline constexpr uint16_t kInputCount = 0
#define INPUT(...) +1
#include "types/ingredients.def"
    ;
inline constexpr uint16_t kQueryCount = 0
#define QUERY(...) +1
#include "types/queries.def"
    ;
inline constexpr std::size_t kIngredientCount =
    kInternedCount + kTrackedCount + kSingletonCount + kInputCount + kQueryCount;

// The overloads take the kind from the enum's type, so a member number cannot be paired with the
// wrong kind.
constexpr quern::IngredientIndex ingredient_of(InternedKind k) {
  return quern::IngredientIndex::of(IngredientKind::Interned, uint16_t(k));
}
constexpr quern::IngredientIndex ingredient_of(TrackedKind k) {
  return quern::IngredientIndex::of(IngredientKind::Tracked, uint16_t(k));
}
constexpr quern::IngredientIndex ingredient_of(SingletonKind k) {
  return quern::IngredientIndex::of(IngredientKind::Singleton, uint16_t(k));
}
constexpr quern::IngredientIndex ingredient_of(InputKind k) {
  return quern::IngredientIndex::of(IngredientKind::Input, uint16_t(k));
}
constexpr quern::IngredientIndex ingredient_of(QueryKind k) {
  return quern::IngredientIndex::of(IngredientKind::Query, uint16_t(k));
}

// The index is computed from kind and member, not from the row's place in the table. The two
// differ, since interned and tracked rows are written in one pass over the .def file and so follow
// its order, mixed or not.
struct IngredientRow {
  std::string_view name;
  IngredientKind kind;
  uint16_t member;
  constexpr uint32_t index() const { return ingredient_index(kind, member); }
};

// Storage order.
inline constexpr auto kIngredients = std::to_array<IngredientRow>({
#define INTERNED(name, ...) {#name, IngredientKind::Interned, uint16_t(InternedKind::name)},
#define TRACKED(name, ...) {#name, IngredientKind::Tracked, uint16_t(TrackedKind::name)},
#include "types/ingredients.def"
#define QUERY(name, ...) {#name, IngredientKind::Query, uint16_t(QueryKind::name)},
#include "types/queries.def"
#define SINGLETON(name, ...) {#name, IngredientKind::Singleton, uint16_t(SingletonKind::name)},
#define INPUT(name, ...) {#name, IngredientKind::Input, uint16_t(InputKind::name)},
#include "types/ingredients.def"
});
// Fails the build when a kind is counted above but left out of the table, or the other way round.
// It checks the number of rows, not their order.
static_assert(kIngredients.size() == kIngredientCount);

std::optional<IngredientRow> find_ingredient(uint32_t index);
// The ingredient's debug text: kind and name, "Interned(SymName)".
std::string ingredient_debug(uint32_t index);

class QueryDb;

// Specifies alone makes a query specifiable; Refuses and Empty both leave kSpecifiable false.
enum class SpecifySlot : uint8_t { Specifies, Refuses, Empty };

// Key <-> engine Id.
inline quern::Id key_to_id(types::OrdRepr r) { return quern::Id::from_index(uint8_t(r)); }
// Takes the id types, which carry a `value`, and copies it unchanged. OrdRepr goes through the
// overload above, which uses from_index, so the way back in key_from_id must read index() for it
// and the raw value for the others.
template <class K>
  requires requires(K k) { k.value; }
quern::Id key_to_id(K k) {
  return quern::Id::from_value(k.value);
}
// An Id that no key of its query becomes stops: for an OrdRepr, any Id
// outside 1 to 8 ("Invalid OrdRepr id").
template <class K>
K key_from_id(quern::Id id) {
  if constexpr (std::same_as<K, types::OrdRepr>)
    return types::ord_repr::from_u32(id.index());
  else {
    // The raw value is copied back without a check, so the Id must come from a key of this same K.
    K k;
    k.value = id.value;
    return k;
  }
}

// The tracked table whose entities key a query (none for other keys).
template <class K>
constexpr quern::IngredientIndex key_ingredient() {
// Expands to one compile-time test per tracked table. A key type that matches none, such as NoKey
// or an interned id, reaches the default index at the end.
#define TRACKED(name, ...) \
  if constexpr (std::same_as<K, types::name>) return ingredient_of(TrackedKind::name);
#include "types/ingredients.def"
  return quern::IngredientIndex{};
}

namespace queries {
// Makes one descriptor struct per line of queries.def; `side` is not used in this expansion.
// execute() is only declared, so a new query also needs a definition in a source file or linking
// fails where it is called. to_id and from_id are templates so that their constraint can remove
// them for queries without a key.
#define QUERY(name_, key, value, slot_, side)                                                   \
  struct name_ {                                                                            \
    static constexpr QueryKind kKind = QueryKind::name_;                                    \
    static constexpr std::string_view kName = #name_;                                       \
    static constexpr quern::IngredientIndex kIndex =                                        \
        quern::IngredientIndex::of(IngredientKind::Query, uint16_t(kKind));                 \
    static constexpr SpecifySlot kSlot = SpecifySlot::slot_;                                \
    static constexpr bool kSpecifiable = kSlot == SpecifySlot::Specifies;                   \
    using Key = key;                                                                        \
    using Value = value;                                                                    \
    static constexpr quern::IngredientIndex kKeyIngredient = key_ingredient<Key>();         \
    static bool equal(const Value& a, const Value& b) { return value_eq(a, b); }            \
    template <class K = Key>                                                                \
      requires(!std::same_as<K, quern::NoKey>)                                              \
    static quern::Id to_id(const K& k) { return key_to_id(k); }                             \
    template <class K = Key>                                                                \
      requires(!std::same_as<K, quern::NoKey>)                                              \
    static K from_id(quern::Id id) { return key_from_id<K>(id); }                           \
    static Value execute(QueryDb& db, Key k);                                               \
  };
#include "types/queries.def"
}  // namespace queries

// Checks only the members that generic code names, so any type with a matching kKind, Key and
// Value is accepted.
template <class Q>
concept Query = requires {
  { Q::kKind } -> std::convertible_to<QueryKind>;
  typename Q::Key;
  typename Q::Value;
};

// Only the queries whose value their key's creator gives may be specified.
template <class Q>
concept Specifiable = Query<Q> && Q::kSlot == SpecifySlot::Specifies;

// For these queries to_id and from_id cannot be called, so generic code must branch on this before
// converting a key.
template <class Q>
concept Keyless = Query<Q> && std::same_as<typename Q::Key, NoKey>;

}  // namespace db
