// Value types of the database's queries.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/kibitz.h"
#include "db/relations.h"
#include "db/symbol_index.h"
#include "db/unit_map.h"
#include "parser/parser.h"
#include "runestr/rune_str.h"
#include "sema/state.h"
#include "types/ids.h"
#include "types/sym_table.h"
#include "types/ty.h"

namespace db {

// A package's units by name (ASCII case folded).
struct PackageUnits {
  types::TextMap<types::UnitInfo> units;
  friend bool operator==(const PackageUnits&, const PackageUnits&) = default;
};

using types::Builtins;

// Projects by a name (ASCII case folded), in the group's own order: a later
// project of an equal name replaces the earlier one and keeps its place and
// first spelling.
struct ProjectNameMap {
  std::vector<std::pair<runestr::RuneStr, types::Project>> entries;

  void insert(runestr::RuneStr name, types::Project project);
  std::optional<types::Project> find(std::string_view name) const;
  friend bool operator==(const ProjectNameMap&, const ProjectNameMap&) = default;
};
// The projects of the group whose main source is a package, by package name.
using PackageProjects = ProjectNameMap;
// The projects of the group by project name.
using ProjectNames = ProjectNameMap;

// The packages of the group's projects and their dependencies: a directed
// graph keyed by package, nodes and edges in the order they were added. An
// edge's flag says its project's main source is not a package.
struct PackageGraph {
  struct Edge {
    types::Package from;
    types::Package to;
    bool program = false;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  std::vector<types::Package> nodes;
  std::vector<Edge> edges;

  // Adds a node once.
  void add_node(types::Package node);
  // Adds both ends as nodes; an existing edge keeps its place and takes the new flag.
  void add_edge(types::Package from, types::Package to, bool program);
  friend bool operator==(const PackageGraph&, const PackageGraph&) = default;
};

// The parser saved after a unit's interface part.
using ParseStateValue = parser::ParseState;
// Equal for backdating: defined symbols compared as names, bytes that carry
// no data ignored.
bool parse_state_eq(const parser::ParseState& a, const parser::ParseState& b);

// The equality that backdates a query's value.
template <class V>
bool value_eq(const V& a, const V& b) {
  return a == b;
}
inline bool value_eq(const ParseStateValue& a, const ParseStateValue& b) { return parse_state_eq(a, b); }
// The syntax tree of a unit whose file is open (none otherwise).
struct SyntaxTreeValue {
  std::optional<std::vector<syntax::TreeEntry>> tree;
  friend bool operator==(const SyntaxTreeValue& a, const SyntaxTreeValue& b) {
    if (a.tree.has_value() != b.tree.has_value()) return false;
    return !a.tree || syntax::tree_entries_eq(*a.tree, *b.tree);
  }
};

// What a project's main file names: the packages of its requires clause and
// the units of its uses or contains clause with their "in" paths.
struct ProjectInfo {
  std::vector<runestr::RuneStr> required;
  sema::UsesMap main_uses;
  // Names ignore ASCII case; the order of `main_uses` does not count.
  friend bool operator==(const ProjectInfo& a, const ProjectInfo& b);
};
// "ProjectInfo { required: [...], main_uses: {...} }".
std::string debug_text(const ProjectInfo& info);

struct SymKeyMap {
  std::unordered_map<types::SymKey, types::Sym> map;
  friend bool operator==(const SymKeyMap&, const SymKeyMap&) = default;
};

// The members an object type inherits, nearest ancestor first.
using InheritedMembers = std::vector<types::Sym>;

// Units: those a unit's interface names (the implicit System and SysInit
// first), the units of a circular reference, or the used units whose
// entries close one.
using UnitUses = std::vector<types::UnitInfo>;

// The circular references among the interfaces that a package's own units
// reach: every unit reached, by id, with the number of its part in `parts`
// (kNoPart: in none); each part's units in the order of its walk.
struct UnitCycleParts {
  static constexpr std::uint32_t kNoPart = ~std::uint32_t(0);
  std::vector<std::pair<types::UnitInfo, std::uint32_t>> reached;
  std::vector<UnitUses> parts;
  // The part of a unit reached; none for a unit not reached.
  const std::uint32_t* part_of(types::UnitInfo unit) const;
  friend bool operator==(const UnitCycleParts&, const UnitCycleParts&) = default;
};

// Search directories of a package, each with its library flag.
struct SearchPaths {
  std::vector<std::pair<types::DirPath, bool>> dirs;
  friend bool operator==(const SearchPaths&, const SearchPaths&) = default;
};

}  // namespace db
