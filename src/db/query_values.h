// Value types of the database's queries. Those whose contents the project
// model, resolution, parsing and the features define are empty records until
// that code exists; their query bodies stop with "not implemented: <query>".
#pragma once

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/kibitz.h"
#include "db/unit_map.h"
#include "runestr/rune_str.h"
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

// The projects of the group that own a package, in the group's own order.
struct PackageProjects {
  std::vector<types::Project> projects;
  friend bool operator==(const PackageProjects&, const PackageProjects&) = default;
};

struct SymKeyMap {
  std::unordered_map<types::SymKey, types::Sym> map;
  friend bool operator==(const SymKeyMap&, const SymKeyMap&) = default;
};

// The members an object type inherits, nearest ancestor first.
using InheritedMembers = std::vector<types::Sym>;

// Search directories of a package, each with its library flag.
struct SearchPaths {
  std::vector<std::pair<types::DirPath, bool>> dirs;
  friend bool operator==(const SearchPaths&, const SearchPaths&) = default;
};

#define CORVANE_OPAQUE_VALUE(Name) \
  struct Name {                    \
    friend bool operator==(const Name&, const Name&) = default; \
  };
CORVANE_OPAQUE_VALUE(ProjectNames)
CORVANE_OPAQUE_VALUE(ParseStateValue)
CORVANE_OPAQUE_VALUE(SyntaxTreeValue)
CORVANE_OPAQUE_VALUE(PackageGraph)
CORVANE_OPAQUE_VALUE(UnitSymbolIndex)
CORVANE_OPAQUE_VALUE(TypeRelations)
CORVANE_OPAQUE_VALUE(ProjectInfo)
CORVANE_OPAQUE_VALUE(MemberRelations)
#undef CORVANE_OPAQUE_VALUE

}  // namespace db
