// The code database's tables, in storage order, and the key rules of its
// interned tables. Only the module's own sources (and the tests and
// benchmarks that read `QueryDb::tables()`) include this; everyone else sees
// `Ingredients` declared in db/database.h.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "db/database.h"
#include "db/query_concerns.h"
#include "quern/input.h"
#include "quern/interner.h"
#include "quern/query.h"
#include "quern/tracked.h"

namespace db {

namespace keys {
// Byte-exact keys: declared spellings keep their case, paths compare as text. Text
// keys hash and compare as views, so a text finds its key without a copy.
struct Exact {
  static uint64_t hash(std::string_view k);
  static bool eq(std::string_view a, std::string_view b) { return a == b; }
};
// Names folding ASCII case.
struct FoldedName {
  static uint64_t hash(std::string_view k);
  static bool eq(std::string_view a, std::string_view b);
};
struct NameEntryKey {
  static uint64_t hash(const NameEntryData& k);
  static bool eq(const NameEntryData& a, const NameEntryData& b);
};
struct UnitRefKey {
  static uint64_t hash(const types::UnitRefData& k);
  static bool eq(const types::UnitRefData& a, const types::UnitRefData& b);
};
struct UnitInfoKey {
  static uint64_t hash(const types::UnitInfoData& k);
  static bool eq(const types::UnitInfoData& a, const types::UnitInfoData& b);
};
struct TypeArgsKey {
  static uint64_t hash(std::span<const types::Ty> k);
  static bool eq(std::span<const types::Ty> a, std::span<const types::Ty> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
};
struct GenericInstanceKey {
  static uint64_t hash(const types::GenericInstanceData& k);
  static bool eq(const types::GenericInstanceData& a, const types::GenericInstanceData& b) {
    return a == b;
  }
};
}  // namespace keys

// How often an input changes. The environment, the projects and the disk's
// generation change with a load, a setting or a refresh: MEDIUM, so that
// memos made of them alone (what the units on disk hold and name) stand
// after a client's edit or request without a check. The open files, the
// cursor and the client's texts are LOW.
template <class Data>
inline constexpr quern::Durability kInputDurability =
    std::is_same_v<Data, EnvOptionsData> || std::is_same_v<Data, ProjectGroupData> ||
            std::is_same_v<Data, DiskStampData> || std::is_same_v<Data, ProjectData>
        ? quern::Durability::MEDIUM
        : quern::Durability::LOW;

// The tables, in storage order.
struct Ingredients {
#define INTERNED(name, key, rule, side, id_kind) \
  quern::InternedTable<key, keys::rule> name{ingredient_of(InternedKind::name), #name};
#define TRACKED(name, data, side, id_kind) quern::TrackedTable<data> name{ingredient_of(TrackedKind::name), #name};
#define SINGLETON(name, data) \
  quern::SingletonCell<data> name{ingredient_of(SingletonKind::name), kInputDurability<data>};
#define INPUT(name, data, id_kind) quern::InputTable<data> name{ingredient_of(InputKind::name), #name};
#include "types/ingredients.def"

  // The memo tables, in member order.
  std::tuple<
#define QUERY(name, ...) quern::MemoTable<queries::name>,
#include "types/queries.def"
      int>
      memos;

  template <Query Q>
  quern::MemoTable<Q>& memo() {
    return std::get<std::size_t(Q::kKind)>(memos);
  }
  template <Query Q>
  const quern::MemoTable<Q>& memo() const {
    return std::get<std::size_t(Q::kKind)>(memos);
  }

  Ingredients();
  ~Ingredients();
  void reset_for_new_revision();
};

}  // namespace db
