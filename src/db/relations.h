// Type and member relations: per unit, the edges from a type to the types its
// heading names (parent 0, listed interface 1) and from a member to the
// member it overrides (0) or the interface member it implements (1); per
// package, those edges gathered by their end; and the transitive answers
// (every subtype of a type, every override or implementation of a member).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "types/ids.h"

namespace db {

class QueryDb;

inline constexpr std::string_view kTypeRelationsTarget = "tessit_db::type_hierarchy";

// `from` names `to` as parent type or overrides it (kind 0), or lists it as
// an interface or implements it (kind 1).
struct RelationEdge {
  types::Sym from;
  types::Sym to;
  uint8_t kind = 0;
  friend bool operator==(const RelationEdge&, const RelationEdge&) = default;
};

// One unit's edges in walk order.
using RelationEdges = std::vector<RelationEdge>;

// A package's edges by their end: the set of (from, kind) under each `to`.
// The edges are kept flat, sorted and unique, so two maps with the same sets
// compare equal whatever order their units were merged in.
class RelationMap {
 public:
  RelationMap() = default;
  explicit RelationMap(RelationEdges edges);

  // The edges that end at `to` (each `from` and `kind` once); empty when none.
  std::span<const RelationEdge> get(types::Sym to) const;
  bool contains(types::Sym to) const { return index_.contains(to); }
  // Number of distinct ends.
  std::size_t size() const { return index_.size(); }
  const RelationEdges& edges() const { return edges_; }

  friend bool operator==(const RelationMap& a, const RelationMap& b) { return a.edges_ == b.edges_; }

 private:
  RelationEdges edges_;  // by (to, from, kind)
  std::unordered_map<types::Sym, std::pair<uint32_t, uint32_t>> index_;  // to -> [first, end)
};

// Calls `visit` with every symbol of the module's unit: the unit's own
// symbol, the interface part's table, then the unit's own table; an earlier
// overload before its successor, and the members of a type the symbol itself
// names after it, nested types with theirs.
void walk_unit_symbols(QueryDb& db, types::Unit unit, const std::function<void(types::Sym)>& visit);

// The modules of the package's units and of every unit they use, directly or
// not, in any package: each once, depth-first preorder.
std::vector<types::UnitModule> package_unit_modules(QueryDb& db, types::Package package);
// The same walk, each unit's key with its module, until `visit` answers true;
// whether it did.
bool walk_package_units(QueryDb& db, types::Package package,
                        const std::function<bool(types::UnitInfo, types::UnitModule)>& visit);

// `start` (unless it is an interface) and every direct and indirect subtype
// of it that is not an interface, breadth first, each once.
std::vector<types::Sym> related_types(QueryDb& db, const RelationMap& map, types::Sym start);

// Every member that overrides or implements `start`, directly or through
// other members, breadth first, each once; abstract methods are walked
// through but not listed, and `start` itself is not listed.
std::vector<types::Sym> related_members(QueryDb& db, const RelationMap& map, types::Sym start);

}  // namespace db
