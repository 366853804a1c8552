// The code database's schema: the 62 ingredients (9 interned types, 8 tracked
// kinds, 41 queries, 3 singletons, the Project input) with their ingredient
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
#include "source/line_map.h"
#include "source/source_map.h"
#include "types/db.h"
#include "types/ids.h"

namespace db {

enum class IngredientKind : uint16_t { Interned = 0, Input = 1, Singleton = 2, Tracked = 3, Query = 4 };

// Kind in the high 16 bits, member in the low 16.
constexpr uint32_t ingredient_index(IngredientKind kind, uint16_t member) {
  return (uint32_t(kind) << 16) | member;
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
static_assert(kIngredients.size() == 62);

std::optional<IngredientRow> find_ingredient(uint32_t index);

// The key of the three keyless queries.
struct NoKey {
  friend bool operator==(NoKey, NoKey) = default;
};

// Value types that later work defines (parse results, indexes, relations,
// the project model). Named here so each query's signature is fixed now.
struct PackageUnits;
struct Builtins;
struct PackageProjects;
struct ProjectNames;
struct ParseStateValue;
struct SyntaxTreeValue;
struct PackageGraph;
struct UnitSymbolIndex;
struct SymKeyMap;
struct InheritedMembers;
struct TypeRelations;
struct DirectoryUnitMap;
struct SearchPaths;
struct UnitParseMode;
struct ProjectInfo;
struct MemberRelations;

enum class SpecifySlot : uint8_t { Specifies, Refuses, Empty };

namespace queries {
#define QUERY(name_, key, value, slot_)                                             \
  struct name_ {                                                                    \
    static constexpr QueryKind kKind = QueryKind::name_;                            \
    static constexpr std::string_view kName = #name_;                               \
    static constexpr uint32_t kIndex = ingredient_index(IngredientKind::Query, uint16_t(kKind)); \
    static constexpr SpecifySlot kSlot = SpecifySlot::slot_;                        \
    using Key = key;                                                                \
    using Value = value;                                                            \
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
