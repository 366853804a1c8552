// The concern each query belongs to. The per-query engine routines are
// compiled in one translation unit per concern, so that no one of them
// instantiates the routines of every query.
#pragma once

#include <cstdint>

#include "db/schema.h"

namespace db {

// Sorts query kinds into three groups with a constexpr switch, so that code can select the queries
// of one group at compile time.
enum class QueryConcern : std::uint8_t { Parse, Project, Symbols };

constexpr QueryConcern concern_of(QueryKind kind) {
  switch (kind) {
    case QueryKind::unit:
    case QueryKind::unit_module:
    case QueryKind::Unit_ty:
    case QueryKind::Unit_intf:
    case QueryKind::Unit_source_map:
    case QueryKind::SourceFile_text:
    case QueryKind::SourceFile_line_map:
    case QueryKind::SourceFile_client_mark:
    case QueryKind::Unit_builtin_types:
    case QueryKind::Unit_special_types:
    case QueryKind::parse_state:
    case QueryKind::syntax_tree:
    case QueryKind::unit_parse_mode:
    case QueryKind::parse_project_info:
    case QueryKind::unit_interface_uses:
    case QueryKind::unit_interface_names:
    case QueryKind::unit_cycle_part:
    case QueryKind::unit_cycle_breaks:
    // The grouping goes by concern and not by name prefix: package_unit_cycles sits with the parse
    // queries, while other package queries are listed under Project.
    case QueryKind::package_unit_cycles: return QueryConcern::Parse;
    case QueryKind::package_deps:
    case QueryKind::package_units:
    case QueryKind::package_main_source:
    case QueryKind::ProjectGroup_package_projects:
    case QueryKind::ProjectGroup_project_names:
    case QueryKind::Project_package:
    case QueryKind::Project_compiler_options:
    case QueryKind::package_source_project:
    case QueryKind::Project_contained_source_files:
    case QueryKind::new_error_package:
    case QueryKind::package_resolve_unit:
    case QueryKind::package_resolve_file:
    case QueryKind::package_options:
    case QueryKind::package_dep_graph:
    case QueryKind::directory_unit_map:
    case QueryKind::package_unit_search_paths: return QueryConcern::Project;
    // A kind not listed above lands here, including one newly added to QueryKind. Because of the
    // default label, compilers usually give no warning about a missing case, so a new parse or
    // project query must be listed by hand.
    default: return QueryConcern::Symbols;
  }
}

}  // namespace db
