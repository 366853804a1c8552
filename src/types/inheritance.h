// Inheritance and overrides: derivation, the member a member overrides, the
// inherited members of an object type, the interfaces a class implements,
// and the two-way table of inheritance and override edges. Every walk keeps
// a visited set, so a cycle in wrong source ends it without a hit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "types/ids.h"

namespace types {

namespace ty {

// Whether a is b or derives from b (its ancestor chain, and for an interface
// b the interfaces listed on that chain; not their own ancestors).
bool is_derived_from(Db& db, Ty a, Ty b);
// The same, along a's chain only while its types are declared in `unit`: a
// type being declared there can be reached from no unit analysed before it,
// so a cycle through it lies in the unit, and the check reads no other
// unit's chain (as deep as the units below it).
bool is_derived_within(Db& db, Ty a, Ty b, UnitInfo unit);

// Body of the query ObjectDef_inherited_members: the ancestors' members that
// `def` inherits (neither private nor hidden nor overridden), nearest first.
std::vector<Sym> object_def_inherited_members_query(Db& db, ObjectDef def);

}  // namespace ty

// Inheritance and override edges in both directions: `up` from a derived
// type or overriding member to its bases with the relation kind, `down` from
// a base to its direct descendants. Each entry is a set (sorted, unique).
struct RelationTable {
  struct Up {
    uint32_t id = 0;
    uint8_t kind = 0;
    friend auto operator<=>(const Up&, const Up&) = default;
  };
  struct Edge {
    uint32_t parent = 0;
    uint32_t child = 0;
    uint8_t kind = 0;
  };
  // Multiplicative (Fibonacci) hash of a 32-bit key.
  struct KeyHash {
    std::size_t operator()(uint32_t key) const noexcept {
      return static_cast<std::size_t>((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32);
    }
  };
  template <class V>
  using Map = std::unordered_map<uint32_t, std::vector<V>, KeyHash>;

  Map<Up> up;
  Map<uint32_t> down;

  void insert_all(const std::vector<Edge>& edges);
  // The entry of `key` in one of the two maps, or null.
  template <class V>
  static const std::vector<V>* get(const Map<V>& map, uint32_t key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  }
  friend bool operator==(const RelationTable&, const RelationTable&) = default;
};

}  // namespace types
