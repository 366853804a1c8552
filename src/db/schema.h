// The code database's schema: the 64 ingredients (9 interned types, 8 tracked
// kinds, 41 queries, 5 singletons, the Project input) with their ingredient
// indexes, and one descriptor per query giving its key, value and whether its
// value may be specified. Generated from ingredients.def and queries.def.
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

// Kind in the high 16 bits, member in the low 16.
constexpr uint32_t ingredient_index(IngredientKind kind, uint16_t member) {
  return quern::IngredientIndex::of(kind, member).value;
}


enum class QueryKind : uint16_t {
#define QUERY(name, key, value, slot) name,
#include "db/queries.def"
#undef QUERY
};
inline constexpr uint16_t kQueryCount = 41;

struct IngredientRow {
  std::string_view name;
  IngredientKind kind;
  uint16_t member;
  constexpr uint32_t index() const { return ingredient_index(kind, member); }
};

// Storage order.
inline constexpr auto kIngredients = std::to_array<IngredientRow>({
#define LEADING(kind, name, member) {#name, IngredientKind::kind, member},
#define TRAILING(kind, name, member)
#include "db/ingredients.def"
#undef LEADING
#undef TRAILING
#define QUERY(name, key, value, slot) {#name, IngredientKind::Query, uint16_t(QueryKind::name)},
#include "db/queries.def"
#undef QUERY
#define LEADING(kind, name, member)
#define TRAILING(kind, name, member) {#name, IngredientKind::kind, member},
#include "db/ingredients.def"
#undef LEADING
#undef TRAILING
});
static_assert(kIngredients.size() == 64);

std::optional<IngredientRow> find_ingredient(uint32_t index);
// The ingredient's debug text: kind and name, "Interned(SymName)".
std::string ingredient_debug(uint32_t index);

using quern::NoKey;

class Database;

enum class SpecifySlot : uint8_t { Specifies, Refuses, Empty };

// Key <-> engine Id.
inline quern::Id key_to_id(types::OrdRepr r) { return quern::Id::from_index(uint8_t(r)); }
template <class K>
  requires requires(K k) { k.value; }
quern::Id key_to_id(K k) {
  return quern::Id::from_value(k.value);
}
template <class K>
K key_from_id(quern::Id id) {
  if constexpr (std::same_as<K, types::OrdRepr>)
    return types::OrdRepr(id.index());
  else {
    K k;
    k.value = id.value;
    return k;
  }
}

// The tracked table whose entities key a specifiable query.
template <class K>
constexpr quern::IngredientIndex key_ingredient() {
  if constexpr (std::same_as<K, types::Unit>) return quern::IngredientIndex::of(IngredientKind::Tracked, 1);
  else if constexpr (std::same_as<K, types::Package>) return quern::IngredientIndex::of(IngredientKind::Tracked, 0);
  else if constexpr (std::same_as<K, types::Sym>) return quern::IngredientIndex::of(IngredientKind::Tracked, 3);
  else return quern::IngredientIndex{};
}

namespace queries {
#define QUERY(name_, key, value, slot_)                                                     \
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
    static bool equal(const Value& a, const Value& b) { return a == b; }                    \
    template <class K = Key>                                                                \
      requires(!std::same_as<K, quern::NoKey>)                                              \
    static quern::Id to_id(const K& k) { return key_to_id(k); }                             \
    template <class K = Key>                                                                \
      requires(!std::same_as<K, quern::NoKey>)                                              \
    static K from_id(quern::Id id) { return key_from_id<K>(id); }                           \
    static Value execute(Database& db, Key k);                                              \
  };
#include "db/queries.def"
#undef QUERY
}  // namespace queries

template <class Q>
concept Query = requires {
  { Q::kKind } -> std::convertible_to<QueryKind>;
  typename Q::Key;
  typename Q::Value;
};

// Only the queries whose value their key's creator gives may be specified.
template <class Q>
concept Specifiable = Query<Q> && Q::kSlot == SpecifySlot::Specifies;

template <class Q>
concept Keyless = Query<Q> && std::same_as<typename Q::Key, NoKey>;

}  // namespace db
