// The project model: a project's compiler options from its evaluated
// configuration, the group's projects by name and by package name, the
// package of a project, the source files a project names, and which project
// holds a file. The helpers here are the pieces the queries are built of.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "db/records.h"
#include "env/macro_expansion.h"
#include "options/compiler_options.h"
#include "runestr/rune_str.h"
#include "types/ids.h"
#include "types/unit.h"

namespace db {
class QueryDb;
}

namespace db::project_model {

inline constexpr std::string_view kProjectModelTarget = "tessit_db::project_model";

// The ";"-separated pieces of a list property: a final empty piece is
// dropped, every other kept as it is (absent text: none).
std::vector<runestr::RuneStr> split_list(std::optional<std::string_view> text);
// "Alias=Target" pieces into `aliases`; a piece without "=" is skipped.
void parse_unit_aliases(std::optional<std::string_view> text, options::UnitAliasMap& aliases);
// The environment's variables with "Platform" and "Config" set.
::env::VariableMap path_variables(const EnvOptionsData& env, options::Platform platform, std::string_view config);
// The path with its $(NAME) macros expanded, joined to `folder` when
// relative (none: never joined), lexically normalised.
std::filesystem::path expand_search_path(std::string_view path, const ::env::VariableMap& variables,
                                         std::optional<std::string_view> folder,
                                         std::string_view log_target = kProjectModelTarget);

// The module kind of a main source by its extension: dpr a program, dpk and
// dpkw a package, anything else a unit.
types::ModuleKind project_source_kind(std::string_view path);
// The file name of a path without its extension (a name that starts with
// its only dot keeps it), as the path spells it.
std::string_view file_stem(std::string_view path);
// The file name without its extension; empty when that is no UTF-8.
runestr::RuneStr package_name(std::string_view path);

// The project of the group that builds the package of that name.
std::optional<types::Project> find_package_project(QueryDb& db, std::string_view name);
// Whether the project's main source, its package's main unit or one of its
// package's units is the file.
bool project_contains_file(QueryDb& db, types::Project project, types::SourceFile file);
// The unit of the package whose file has that name (without its extension,
// ASCII case ignored).
std::optional<types::UnitInfo> package_unit_by_file_name(QueryDb& db, types::Package package, std::string_view name);
// The unit that analyses the file within the project's package: the main
// unit for the project's main source, else the package's unit of that file
// name, else the unit the package resolves for the name; a unit found bound
// to another file gives the file a unit of its own.
types::UnitInfo resolve_file_unit(QueryDb& db, types::Project project, types::SourceFile file);
// Both halves of the file's unit.
types::UnitModule unit_module_of_file(QueryDb& db, types::Project project, types::SourceFile file);
// The first project of the group, in its order, that contains the file.
std::optional<types::Project> find_project_containing_file(QueryDb& db, types::SourceFile file);

}  // namespace db::project_model
