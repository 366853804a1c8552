// The relation queries of a unit and of a package, the walks they share and
// the transitive answers over a package's map.
#include "db/relations.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include <fmt/format.h>

#include "db/database.h"
#include "quern/panic.h"
#include "types/generics.h"
#include "types/sym.h"
#include "types/ty.h"
#include "types/unit.h"
#include "types/visited.h"
#include "utils/log.h"

namespace db {

namespace {

using types::Sym;
using types::Ty;

// Orders by `to` first so that edges with the same end lie next to each other, which the ranges
// built by RelationMap need. `from` and `kind` break the ties, so equal edges become neighbours
// and std::unique can drop every repeat.
bool by_end(const RelationEdge& a, const RelationEdge& b) {
  if (a.to != b.to) return a.to.value < b.to.value;
  if (a.from != b.from) return a.from.value < b.from.value;
  return a.kind < b.kind;
}

// The object definition of the type `sym` declares, none for any other type.
types::ObjectDef declared_object(QueryDb& db, Sym sym) {
  const Ty ty = db.Sym_data(sym).ty;
  if (!ty) return types::ObjectDef{};
  const types::TyObject* object = db.Ty_data(ty).data.get<types::TyObject>();
  return object ? object->def : types::ObjectDef{};
}

// A symbol that declares no object type answers false, so related_types lists it like a class.
bool is_interface_type(QueryDb& db, Sym sym) {
  types::ObjectDef def = declared_object(db, sym);
  return def && types::object_kind::is_interface(def.kind(db));
}

// A symbol that is no method, has no type or has no routine definition counts as not abstract, so
// related_members lists it.
bool is_abstract_method(QueryDb& db, Sym sym) {
  const types::SymData& data = db.Sym_data(sym);
  if (!data.kind.is_method() || !data.ty) return false;
  types::ProcDef proc = data.ty.proc_def_id(db);
  return proc && proc.data(db).has_flag(types::RoutineFlag::Abstract);
}

// The naming symbol of a heading's type, a generic instance resolved first.
Sym named_by(QueryDb& db, Ty ty) {
  // An empty type gives an empty symbol; the callers test for that before they add an edge.
  if (!ty) return Sym{};
  return db.Ty_data(types::ty::resolve_step(db, ty)).sym;
}

// Walks symbols by mutual recursion: table() hands each entry to symbol(), which calls one() for
// each overload, and one() goes back into table() for the members of a type. It keeps a reference
// to the callback, so it must not outlive the std::function it was given.
class UnitWalk {
 public:
  UnitWalk(QueryDb& db, const std::function<void(Sym)>& visit) : db_(db), visit_(visit) {}

  // Every symbol of `table` in table order; a unit symbol there is a fault of the analysis.
  void table(const types::SymTable& symbols) {
    for (const types::SymTable::Entry& entry : symbols.iter()) {
      if (db_.Sym_data(entry.value).kind.is_unit())
        quern::panic(fmt::format("Unexpected unit symbol '{}' in a unit's symbol table", entry.key.name.view()));
      symbol(entry.value);
    }
  }

  // `sym` after its earlier overloads (earliest first), then the members of
  // the type it names.
  void symbol(Sym sym) {
    if (!sym.next_overload(db_)) {
      one(sym);
      return;
    }
    // The chain is gathered from the latest overload back to the earliest and then visited in
    // reverse: for C whose next overloads are B and A it holds {C, B, A} and visits A, B, C.
    // `seen` ends the loop if the chain leads back into itself.
    std::vector<Sym> chain{sym};
    types::Visited<Sym> seen;
    seen.insert(sym);
    for (Sym earlier = sym.next_overload(db_); earlier && seen.insert(earlier); earlier = earlier.next_overload(db_))
      chain.push_back(earlier);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) one(*it);
  }

 private:
  void one(Sym sym) {
    visit_(sym);
    if (const types::SymTable* members = sym.declared_members(db_)) table(*members);
  }

  QueryDb& db_;
  const std::function<void(Sym)>& visit_;
};

// Gathers the edges of every module into one map.
template <class Q>
RelationMap merge_modules(QueryDb& db, types::Package package) {
  // Q must be keyed by a unit module and give RelationEdges. Edges that several modules share may
  // be appended more than once here; the RelationMap constructor removes the repeats.
  RelationEdges all;
  for (types::UnitModule module : package_unit_modules(db, package)) {
    const RelationEdges& edges = db.fetch<Q>(module);
    all.insert(all.end(), edges.begin(), edges.end());
  }
  return RelationMap(std::move(all));
}

// Breadth first from `start` over the map; `keep` decides what is listed.
// `start` counts as seen, so a cycle in wrong source does not list it again.
template <class Keep>
std::vector<Sym> reachable(const RelationMap& map, Sym start, Keep&& keep) {
  std::vector<Sym> out;
  std::unordered_set<Sym> seen{start};
  std::deque<Sym> queue{start};
  while (!queue.empty()) {
    const Sym at = queue.front();
    queue.pop_front();
    // Edges run from subtype to parent, or from overrider to overridden, so following `from` out
    // of get(at) walks down the hierarchy. A symbol that reaches `at` by both kinds of edge is
    // taken once.
    for (const RelationEdge& edge : map.get(at)) {
      if (!seen.insert(edge.from).second) continue;
      if (keep(edge.from)) out.push_back(edge.from);
      queue.push_back(edge.from);
    }
  }
  return out;
}

}  // namespace

// The sort must come first: std::unique drops only adjacent repeats, and the loop below expects
// each end in one unbroken run. With ends 5, 5, 9 the index becomes 5 -> [0, 2) and 9 -> [2, 3).
RelationMap::RelationMap(RelationEdges edges) : edges_(std::move(edges)) {
  std::sort(edges_.begin(), edges_.end(), by_end);
  edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
  for (uint32_t first = 0; first < edges_.size();) {
    uint32_t end = first + 1;
    while (end < edges_.size() && edges_[end].to == edges_[first].to) ++end;
    index_.emplace(edges_[first].to, std::pair{first, end});
    first = end;
  }
}

// The span points into this map's own edges, so it is good only while the map lives and is not
// assigned to. A stored range [2, 5) becomes offset 2 and length 3.
std::span<const RelationEdge> RelationMap::get(types::Sym to) const {
  auto it = index_.find(to);
  if (it == index_.end()) return {};
  return std::span<const RelationEdge>(edges_).subspan(it->second.first, it->second.second - it->second.first);
}

void walk_unit_symbols(QueryDb& db, types::Unit unit, const std::function<void(Sym)>& visit) {
  UnitWalk walk(db, visit);
  visit(db.Unit_data(unit).sym);
  if (types::Unit intf = db.Unit_intf(unit)) walk.table(db.Unit_data(intf).symbols);
  walk.table(db.Unit_data(unit).symbols);
}

bool walk_package_units(QueryDb& db, types::Package package,
                        const std::function<bool(types::UnitInfo, types::UnitModule)>& visit) {
  // One set serves all the roots of the package, so a unit already reached through an earlier root
  // is not visited again when its own turn comes.
  std::unordered_set<types::UnitInfo> visited;
  // Depth first with an explicit stack (uses chains can be long): a unit's
  // used keys are pushed in reverse, so the first is taken first.
  std::vector<types::UnitInfo> stack;
  std::vector<types::UnitInfo> used;
  for (const auto& [name, key] : db.fetch<queries::package_units>(package).units) {
    stack.push_back(key);
    while (!stack.empty()) {
      const types::UnitInfo at = stack.back();
      stack.pop_back();
      // A unit can sit on the stack several times when several units use it; the first pop counts
      // and later ones are dropped here. This also ends the walk on circular uses.
      if (!visited.insert(at).second) continue;
      const types::UnitModule module = db.fetch<queries::unit_module>(db.unit(at));
      // The visit comes before the unit's uses are read, so a true answer leaves everything below
      // this unit untouched.
      if (visit(at, module)) return true;
      const types::Unit unit = db.UnitModule_data(module).unit;
      // The buffer is reused between units, and a unit without an interface part does not assign
      // it, so the previous unit's keys must be cleared.
      used.clear();
      if (types::Unit intf = db.Unit_intf(unit)) used = db.Unit_data(intf).used_units;
      const std::vector<types::UnitInfo>& own = db.Unit_data(unit).used_units;
      used.insert(used.end(), own.begin(), own.end());
      // With A and B used by the interface part and C by the unit itself, `used` is {A, B, C};
      // pushed in reverse, A is popped first and its whole subtree is walked before B.
      stack.insert(stack.end(), used.rbegin(), used.rend());
    }
  }
  return false;
}

std::vector<types::UnitModule> package_unit_modules(QueryDb& db, types::Package package) {
  std::vector<types::UnitModule> out;
  walk_package_units(db, package, [&](types::UnitInfo, types::UnitModule module) {
    out.push_back(module);
    return false;
  });
  return out;
}

std::vector<Sym> related_types(QueryDb& db, const RelationMap& map, Sym start) {
  std::vector<Sym> out;
  // reachable() never lists its start, so it is added here, ahead of its subtypes.
  if (!is_interface_type(db, start)) out.push_back(start);
  std::vector<Sym> below = reachable(map, start, [&](Sym s) { return !is_interface_type(db, s); });
  out.insert(out.end(), below.begin(), below.end());
  return out;
}

std::vector<Sym> related_members(QueryDb& db, const RelationMap& map, Sym start) {
  return reachable(map, start, [&](Sym s) { return !is_abstract_method(db, s); });
}

namespace queries {

RelationEdges unit_type_relations::execute(QueryDb& db, types::UnitModule module) {
  db.count_execution(kKind);
  const types::Unit unit = db.UnitModule_data(module).unit;
  CORVANE_LOG(Debug, kTypeRelationsTarget, "Unit type relations: {}", db.unit_name(unit));
  RelationEdges edges;
  walk_unit_symbols(db, unit, [&](Sym sym) {
    if (!db.Sym_data(sym).kind.is_type()) return;
    const Ty ty = db.Sym_data(sym).ty;
    // An alias of an object type names nothing of its own.
    if (!ty || db.Ty_data(ty).sym != sym) return;
    types::ObjectDef def = declared_object(db, sym);
    if (!def) return;
    const types::ObjectDefData& data = def.data(db);
    // The resolved naming symbol is the end of the edge, so headings that name different instances
    // of one generic can meet under one symbol. An ancestor or interface without such a symbol
    // adds no edge.
    if (Sym parent = named_by(db, data.ancestor)) edges.push_back({sym, parent, 0});
    for (Ty listed : data.interfaces)
      if (Sym named = named_by(db, listed)) edges.push_back({sym, named, 1});
  });
  return edges;
}

RelationMap package_type_relations::execute(QueryDb& db, types::Package package) {
  db.count_execution(kKind);
  return merge_modules<unit_type_relations>(db, package);
}

RelationEdges unit_member_relations::execute(QueryDb& db, types::UnitModule module) {
  db.count_execution(kKind);
  RelationEdges edges;
  walk_unit_symbols(db, db.UnitModule_data(module).unit, [&](Sym sym) {
    // This test comes before the type check because overriding members are not types; the rest of
    // the visitor handles only types.
    if (Sym overridden = sym.overridden(db)) edges.push_back({sym, overridden, 0});
    if (!db.Sym_data(sym).kind.is_type()) return;
    const Ty ty = types::ty::resolve_step(db, db.Sym_data(sym).ty);
    if (!ty) return;
    const types::ObjectDef def = ty.object_def(db).def;
    if (!def) return;
    for (Ty interface : ty.implemented_interfaces(db)) {
      const types::SymTable* members = interface.member_table(db);
      if (!members) continue;
      for (const types::SymTable::Entry& entry : members->iter()) {
        types::Visited<Sym> seen;
        // Each table entry stands for a chain of overloads, so every overload of the interface
        // member is matched on its own. A wanted member for which nothing is found adds no edge.
        for (Sym wanted = entry.value; wanted && seen.insert(wanted); wanted = wanted.next_overload(db))
          if (Sym found = Sym::find_override_chain(db, def, wanted)) edges.push_back({found, wanted, 1});
      }
    }
  });
  return edges;
}

RelationMap package_member_relations::execute(QueryDb& db, types::Package package) {
  db.count_execution(kKind);
  return merge_modules<unit_member_relations>(db, package);
}

}  // namespace queries

}  // namespace db
