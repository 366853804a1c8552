// The type hierarchy: the item of a symbol, its supertypes (a type's
// ancestor and listed interfaces; a member's overridden member and the
// same-named members of its type's interfaces) and its subtypes (read from
// the package's type or member relations), one level at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/entries.h"
#include "db/relations.h"
#include "types/ids.h"

namespace db {
class QueryDb;
}

namespace analysis {

inline constexpr std::string_view kTypeHierarchyTarget = "tessit_analysis::type_hierarchy";

// The item of `sym` at its latest declaration, named with its enclosing
// types (TOuter.TInner<T>); none when it cannot be located (logged, unless
// the symbol has no unit at all).
std::optional<KibitzItem> type_hierarchy_items(db::QueryDb& db, types::Sym sym);

// The item of each symbol in order; symbols without one are left out.
std::vector<KibitzItem> collect_type_hierarchy_items(db::QueryDb& db, std::span<const types::Sym> syms);

// The naming symbols of the object type's ancestor (a generic instance
// resolved first), then of its own interfaces in declared order; types
// without a naming symbol are left out.
std::vector<types::Sym> collect_base_type_symbols(db::QueryDb& db, types::ObjectDef def);

// The item of `overridden` (when given), then for each interface in order the
// item of its member under {name, type-parameter count}; interfaces without a
// member table of their own (generic instances) give nothing.
std::vector<KibitzItem> collect_supertype_items(db::QueryDb& db, types::Sym overridden,
                                                std::span<const types::Ty> interfaces, std::string_view name,
                                                std::size_t type_params);

// The item of each edge's `from` in the edges' order; symbols without one are
// left out.
std::vector<KibitzItem> collect_subtype_items(db::QueryDb& db, std::span<const db::RelationEdge> related);

// Prepare: the symbol at the cursor (the server has set it, mode TypeHierarchy).
std::optional<KibitzItem> prepare_type_hierarchy(db::QueryDb& db, types::Project project, types::SourceFile file);

// One level up from the symbol that the key names in the unit; empty when
// the key names none. The symbol itself is never its own supertype.
std::vector<KibitzItem> supertype_entries(db::QueryDb& db, types::UnitInfo unit, types::SymKey key);

// One level down, within the package: a type's direct subtypes (classes and
// interfaces that name it), or the members that directly override or
// implement a member; sorted by name ignoring ASCII case (stable). The
// symbol itself is never its own subtype.
std::vector<KibitzItem> subtype_entries(db::QueryDb& db, types::UnitInfo unit, types::SymKey key,
                                        types::Package package);

}  // namespace analysis
