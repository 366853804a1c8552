// A plain in-memory Db for the model's own tests: entities in vectors, keys
// interned byte-exactly, query values in maps the test fills. A value never
// given comes from the model's own body where it has one (memoised), else
// reads as the value type's default. It records no dependencies and knows no
// revisions (the code database does that).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "types/db.h"
#include "types/inheritance.h"
#include "utils/panic.h"

namespace types::testing {

// An interned table's keys by hash, so interning stays constant-time in
// large units. Keys pushed straight into a table (the set-up helpers) are
// indexed on the next intern; the first equal key wins, as in a scan.
struct KeyIndex {
  std::unordered_multimap<std::size_t, uint32_t> ids;
  std::size_t indexed = 0;
};

class TestDb : public Db {
 public:
  void check_cancelled() override { ++cancel_checks; }

#define INTERNED(name, key, rule, side, id_kind)                                                                   \
  CORVANE_DB_SIDE_##side(                                                                                 \
      std::deque<key> name##_keys;                                                                        \
      KeyIndex name##_index;                                                                              \
      name intern_##name(InternedKey<key>::Arg k) override { return intern<name>(name##_keys, name##_index, k); } \
      InternedKey<key>::View name##_data(name id) override { return at(name##_keys, id); })
#define TRACKED(name, data, side, id_kind)                                                              \
  CORVANE_DB_SIDE_##side(                                                                      \
      std::deque<data> name##_rows;                                                            \
      name new_##name(data d) override { return push<name>(name##_rows, std::move(d)); }      \
      const data& name##_data(name id) override { return at(name##_rows, id); }               \
      data& name##_data_mut(name id) override { return at(name##_rows, id); })
#include "db/ingredients.def"

#define QUERY(name, key, value, slot, side)                                                \
  CORVANE_DB_SIDE_##side(                                                                  \
      struct name##_query { using Value = value; };                                        \
      std::map<key, value> name##_values;                                                  \
      QueryResult<value> name(key k) override {                                            \
        if (auto it = name##_values.find(k); it != name##_values.end()) return it->second; \
        value computed = body(name##_query{}, k);                                          \
        return name##_values[k] = std::move(computed);                                     \
      }                                                                                    \
      CORVANE_DB_SPECIFY_##slot(void specify_##name(key k, value v) override {             \
        name##_values[k] = std::move(v);                                                   \
      }))
#include "db/queries.def"

  // The model's own bodies; every other query answers its value's default.
  template <class Q, class K>
  typename Q::Value body(Q, K) {
    return typename Q::Value{};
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
  template <class Id, class V>
  static Id push(std::deque<V>& v, V d) {
    v.push_back(std::move(d));
    Id id;
    id.value = static_cast<uint32_t>(v.size());  // ids count from 1
    return id;
  }
  template <class V, class Id>
  static V& at(std::deque<V>& v, Id id) {
    if (id.value == 0 || id.value > v.size()) utils::panic("TestDb: bad id");
    return v[id.value - 1];
  }

 private:
  static std::size_t key_hash(const runestr::RuneStr& k) { return std::hash<runestr::RuneStr>{}(k); }
  static std::size_t key_hash(const UnitRefData& k) { return key_hash(k.name); }
  static std::size_t key_hash(const UnitInfoData& k) { return key_hash(k.name); }
  static std::size_t key_hash(const GenericInstanceData& k) {
    return std::size_t{k.generic.value} * 0x9E3779B97F4A7C15u ^ k.args.value;
  }
  template <class T>
  static std::size_t key_hash(const std::vector<T>& k) {
    std::size_t h = k.size();
    for (const T& t : k) h = h * 0x100000001B3u ^ std::hash<T>{}(t);
    return h;
  }

  template <class Id, class V, class K>
  static Id intern(std::deque<V>& v, KeyIndex& index, const K& key) {
    for (; index.indexed < v.size(); ++index.indexed)
      index.ids.emplace(key_hash(v[index.indexed]), static_cast<uint32_t>(index.indexed + 1));
    V stored = make_key<V>(key);
    std::size_t h = key_hash(stored);
    Id id;
    auto [first, last] = index.ids.equal_range(h);
    for (auto it = first; it != last; ++it)
      if (v[it->second - 1] == stored && (id.value == 0 || it->second < id.value)) id.value = it->second;
    if (id.value != 0) return id;
    id = push<Id>(v, std::move(stored));
    index.ids.emplace(h, id.value);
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
