// Circular unit references. The interfaces' uses clauses make a graph; in
// each of its strongly connected parts a depth-first walk from the part's
// first unit by name, each unit's entries in their order, finds the entries
// that lead back into the walk: those close a circular reference, and only
// those are refused (F2047, by the analysis). Every unit of a part walks
// the same way, so the unit that closes a cycle is the same whichever is
// analysed first, and the interfaces that remain name each other without
// a cycle. The parts are found first among the entries of every branch of
// conditional compilation, which the text gives without a parse; only the
// units of a part are parsed for the entries their conditions take. They
// are found once for all the units that a package's own units reach (one
// reading of each unit, not one per unit that reaches it); a unit that
// none of them reaches walks the graph from itself.
#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/interface_uses.h"
#include "types/unit.h"
#include "utils/ascii.h"

namespace db {

namespace {

bool in_library_package(QueryDb& db, types::Package package) {
  return db.Package_data(package).name.view() == "__GLOBAL";
}

// Whether an interface that names `used` may be reached again from it: a
// unit without source names nothing, nor does a main file; the library's
// units name only each other, so from outside the library they lead nowhere
// back.
bool may_lead_back(QueryDb& db, types::Package user_package, types::UnitInfo used) {
  const types::UnitInfoData& data = db.UnitInfo_data(used);
  if (data.file.kind != types::UnitFileKind::Source || data.file.module_kind != types::ModuleKind::Unit) return false;
  return data.package == user_package || !in_library_package(db, data.package) || in_library_package(db, user_package);
}

// The order that picks a part's first unit: by name, then package name, then
// path, letter case ignored but for the path.
bool walks_before(QueryDb& db, types::UnitInfo a, types::UnitInfo b) {
  const types::UnitInfoData& x = db.UnitInfo_data(a);
  const types::UnitInfoData& y = db.UnitInfo_data(b);
  auto key = [&](const types::UnitInfoData& d) {
    return std::make_pair(utils::ascii::to_lower(d.name.view()),
                          utils::ascii::to_lower(db.Package_data(d.package).name.view()));
  };
  auto kx = key(x), ky = key(y);
  if (kx != ky) return kx < ky;
  return db.SourceFile_data(x.file.file).view() < db.SourceFile_data(y.file.file).view();
}

void sort_for_walk(QueryDb& db, UnitUses& units) {
  std::sort(units.begin(), units.end(), [&](types::UnitInfo a, types::UnitInfo b) { return walks_before(db, a, b); });
}

// The graph as far as some units reach, its units numbered as the walk
// meets them; the edges of a unit are the units its interface names (as
// `Names` reads them), or those of them within a given part.
class Graph {
 public:
  std::uint32_t size() const { return std::uint32_t(units_.size()); }
  types::UnitInfo unit(std::uint32_t i) const { return units_[i]; }
  std::uint32_t index(types::UnitInfo u) const { return numbers_.at(u); }
  std::span<const std::uint32_t> edges(std::uint32_t i) const {
    return {edges_.data() + spans_[i].first, edges_.data() + spans_[i].second};
  }

  // The graph from `starts` (numbered first, in order).
  template <class Names>
  static Graph reach(QueryDb& db, std::span<const types::UnitInfo> starts,
                     const std::unordered_set<types::UnitInfo>* within) {
    Graph g;
    for (types::UnitInfo start : starts) g.number(start);
    g.collect<Names>(db, within);
    return g;
  }
  // The parts of two units or more (Tarjan's walk, without recursion).
  std::vector<std::vector<std::uint32_t>> parts() const;
  // The units of the part that holds unit 0; none when it is in no part.
  std::vector<types::UnitInfo> part_of_first() const;

 private:
  std::uint32_t number(types::UnitInfo u) {
    auto [it, added] = numbers_.try_emplace(u, std::uint32_t(units_.size()));
    if (added) {
      units_.push_back(u);
      spans_.emplace_back(0, 0);
    }
    return it->second;
  }
  template <class Names>
  void add_edges(QueryDb& db, std::uint32_t i, const std::unordered_set<types::UnitInfo>* within) {
    const auto first = std::uint32_t(edges_.size());
    for (types::UnitInfo used : db.fetch<Names>(units_[i]))
      if (!within || within->contains(used)) edges_.push_back(number(used));
    spans_[i] = {first, std::uint32_t(edges_.size())};
  }
  // Reads every unit reached from those numbered, breadth first; a unit
  // whose names another thread is reading is read after the others rather
  // than waited for (threads that analyse units of one project walk much
  // the same graph).
  template <class Names>
  void collect(QueryDb& db, const std::unordered_set<types::UnitInfo>* within) {
    std::uint32_t next = 0;
    std::vector<std::uint32_t> later;
    for (std::size_t waited = 0;;) {
      std::uint32_t i;
      if (next < units_.size()) {
        i = next++;
        if (db.claimed_elsewhere<Names>(units_[i])) {
          later.push_back(i);
          continue;
        }
      } else if (waited < later.size()) {
        i = later[waited++];
      } else {
        return;
      }
      db.check_cancelled();
      add_edges<Names>(db, i, within);
    }
  }

  std::vector<types::UnitInfo> units_;
  std::unordered_map<types::UnitInfo, std::uint32_t> numbers_;
  std::vector<std::uint32_t> edges_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;
};

std::vector<std::vector<std::uint32_t>> Graph::parts() const {
  constexpr std::uint32_t kUnseen = ~std::uint32_t(0);
  std::vector<std::vector<std::uint32_t>> out;
  std::vector<std::uint32_t> order(size(), kUnseen), low(size(), kUnseen);  // when walked, lowest order reached
  std::vector<bool> on_stack(size(), false);
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> walk;  // unit, next edge
  std::uint32_t walked = 0;
  auto enter = [&](std::uint32_t i) {
    order[i] = low[i] = walked++;
    on_stack[i] = true;
    stack.push_back(i);
    walk.emplace_back(i, 0);
  };
  for (std::uint32_t root = 0; root < size(); ++root) {
    if (order[root] != kUnseen) continue;
    enter(root);
    while (!walk.empty()) {
      const auto [u, next] = walk.back();
      const std::span<const std::uint32_t> succ = edges(u);
      if (next < succ.size()) {
        ++walk.back().second;
        const std::uint32_t v = succ[next];
        if (order[v] == kUnseen) {
          enter(v);
        } else if (on_stack[v]) {
          low[u] = std::min(low[u], order[v]);
        }
        continue;
      }
      walk.pop_back();
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[u]);
      if (low[u] != order[u]) continue;
      // `u` roots a part.
      std::vector<std::uint32_t> part;
      for (;;) {
        const std::uint32_t w = stack.back();
        stack.pop_back();
        on_stack[w] = false;
        part.push_back(w);
        if (w == u) break;
      }
      if (part.size() > 1) out.push_back(std::move(part));
    }
  }
  return out;
}

std::vector<types::UnitInfo> Graph::part_of_first() const {
  for (const std::vector<std::uint32_t>& part : parts()) {
    if (std::find(part.begin(), part.end(), 0u) == part.end()) continue;
    std::vector<types::UnitInfo> units;
    for (std::uint32_t u : part) units.push_back(units_[u]);
    return units;
  }
  return {};
}

// The units of `uses` that may lead back to `user`, each once, in order.
UnitUses leading_back(QueryDb& db, types::UnitInfo user, UnitUses uses) {
  const types::Package package = db.UnitInfo_data(user).package;
  UnitUses out;
  for (types::UnitInfo used : uses) {
    if (used != user && may_lead_back(db, package, used) && std::find(out.begin(), out.end(), used) == out.end())
      out.push_back(used);
  }
  return out;
}

// System names nothing (every unit's interface names System), nor does a
// main file (no unit uses one).
bool names_nothing(QueryDb& db, types::UnitInfo info) {
  const types::UnitInfoData& data = db.UnitInfo_data(info);
  return data.file.kind != types::UnitFileKind::Source || data.file.module_kind != types::ModuleKind::Unit ||
         types::is_system_unit(db, info);
}

}  // namespace

namespace queries {

UnitUses unit_interface_names::execute(QueryDb& db, types::UnitInfo info) {
  db.count_execution(kKind);
  if (names_nothing(db, info)) return {};
  std::optional<InterfaceNames> read = read_interface_names(db, info);
  return leading_back(db, info, read ? std::move(read->uses) : parsed_interface_uses(db, info));
}

UnitUses unit_interface_uses::execute(QueryDb& db, types::UnitInfo info) {
  db.count_execution(kKind);
  if (names_nothing(db, info)) return {};
  std::optional<InterfaceNames> read = read_interface_names(db, info);
  return leading_back(db, info, read && !read->conditional ? std::move(read->uses) : parsed_interface_uses(db, info));
}

// The parts among the entries of every branch, each by walks_before.
UnitCycleParts package_unit_cycles::execute(QueryDb& db, types::Package package) {
  db.count_execution(kKind);
  // LOW whatever it reads: a unit whose text passes to the client reads at
  // LOW from then on, and every unit's part then sees a change only when the
  // parts change.
  db.runtime().report_synthetic_read(quern::Durability::LOW);
  UnitUses starts;
  for (const auto& [name, info] : db.fetch<package_units>(package).units)
    if (!names_nothing(db, info)) starts.push_back(info);
  const Graph graph = Graph::reach<unit_interface_names>(db, starts, nullptr);
  UnitCycleParts out;
  out.reached.reserve(graph.size());
  for (std::uint32_t i = 0; i < graph.size(); ++i) out.reached.emplace_back(graph.unit(i), UnitCycleParts::kNoPart);
  for (const std::vector<std::uint32_t>& part : graph.parts()) {
    UnitUses units;
    for (std::uint32_t u : part) {
      units.push_back(graph.unit(u));
      out.reached[u].second = std::uint32_t(out.parts.size());
    }
    sort_for_walk(db, units);
    out.parts.push_back(std::move(units));
  }
  std::sort(out.reached.begin(), out.reached.end(),
            [](const auto& a, const auto& b) { return a.first.value < b.first.value; });
  return out;
}

// The part among the entries of every branch, its units by walks_before.
UnitUses unit_cycle_part::execute(QueryDb& db, types::UnitInfo info) {
  db.count_execution(kKind);
  if (db.fetch<unit_interface_names>(info).empty()) return {};
  const UnitCycleParts& cycles = db.fetch<package_unit_cycles>(db.UnitInfo_data(info).package);
  if (const std::uint32_t* part = cycles.part_of(info))
    return *part == UnitCycleParts::kNoPart ? UnitUses{} : cycles.parts[*part];
  UnitUses part = Graph::reach<unit_interface_names>(db, {&info, 1}, nullptr).part_of_first();
  sort_for_walk(db, part);
  return part;
}

UnitUses unit_cycle_breaks::execute(QueryDb& db, types::UnitInfo info) {
  db.count_execution(kKind);
  const UnitUses& candidates = db.fetch<unit_cycle_part>(info);
  if (candidates.empty()) return {};
  // The entries the conditions take, within that part: a part of their own.
  const std::unordered_set<types::UnitInfo> within(candidates.begin(), candidates.end());
  const Graph graph = Graph::reach<unit_interface_uses>(db, {&info, 1}, &within);
  const std::vector<types::UnitInfo> units = graph.part_of_first();
  if (units.empty()) return {};
  std::vector<bool> in_part(graph.size(), false);
  for (types::UnitInfo u : units) in_part[graph.index(u)] = true;
  const types::UnitInfo first = *std::min_element(
      units.begin(), units.end(), [&](types::UnitInfo a, types::UnitInfo b) { return walks_before(db, a, b); });
  // The walk from the part's first unit: an entry of `info` (unit 0) that
  // leads to a unit still on the walk's path closes a cycle.
  UnitUses breaks;
  std::vector<bool> seen(graph.size(), false), on_path(graph.size(), false);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> walk{{graph.index(first), 0}};
  seen[walk[0].first] = on_path[walk[0].first] = true;
  while (!walk.empty()) {
    const auto [u, next] = walk.back();
    const std::span<const std::uint32_t> succ = graph.edges(u);
    if (next == succ.size()) {
      on_path[u] = false;
      walk.pop_back();
      continue;
    }
    ++walk.back().second;
    const std::uint32_t v = succ[next];
    if (!in_part[v]) continue;
    if (on_path[v]) {
      if (u == 0) breaks.push_back(graph.unit(v));
    } else if (!seen[v]) {
      seen[v] = on_path[v] = true;
      walk.emplace_back(v, 0);
    }
  }
  return breaks;
}

}  // namespace queries

const std::uint32_t* UnitCycleParts::part_of(types::UnitInfo unit) const {
  auto it = std::lower_bound(reached.begin(), reached.end(), unit.value,
                             [](const auto& entry, std::uint32_t value) { return entry.first.value < value; });
  return it != reached.end() && it->first == unit ? &it->second : nullptr;
}

// Asked before the analysis imports `used`, and so before it may analyse
// it: checking an older memo of the analysis then meets a changed circular
// reference before it walks into a unit that the interface no longer
// reaches, or that reaches back.
bool QueryDb::closes_unit_cycle(types::UnitInfo user, types::UnitInfo used) {
  const types::UnitInfoData& data = UnitInfo_data(user);
  if (data.file.kind != types::UnitFileKind::Source || data.file.module_kind != types::ModuleKind::Unit) return false;
  if (!may_lead_back(*this, data.package, used)) return false;
  // An entry that a reading of the uses did not see (a directive that read
  // a used unit and took another branch) is not in the graph: it could
  // close a cycle that no break knows of.
  auto names = [&](const UnitUses& uses) { return std::find(uses.begin(), uses.end(), used) != uses.end(); };
  if (!names(fetch<queries::unit_interface_names>(user))) return true;
  if (fetch<queries::unit_cycle_part>(user).empty()) return false;
  if (!names(fetch<queries::unit_interface_uses>(user))) return true;
  return names(fetch<queries::unit_cycle_breaks>(user));
}

}  // namespace db
