// Unit and file resolution: a unit name as written, or an include file's
// name, turned into a unit or a file of the asking package.
#include <filesystem>
#include <unordered_set>

#include "db/database.h"
#include "msbuild/file_systems.h"
#include "platform/host_path.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace db {

namespace {

constexpr std::string_view kResolveTarget = "tessit_db::resolve";

// The unit among the project units of the package and, depth first, of its
// dependencies; each package is visited once.
types::UnitInfo find_in_package_graph(QueryDb& db, types::Package package, std::string_view name,
                                      std::unordered_set<types::Package>& visited) {
  // An already visited package gives an empty result, which also ends the recursion when packages
  // depend on each other in a circle.
  if (!visited.insert(package).second) return {};
  const PackageUnits& units = db.fetch<queries::package_units>(package);
  // A package's own units win over those of its dependencies, and an earlier dependency with
  // everything below it wins over a later one.
  if (auto it = units.units.find(name); it != units.units.end()) return it->second;
  for (types::Package dep : db.fetch<queries::package_deps>(package)) {
    if (types::UnitInfo hit = find_in_package_graph(db, dep, name, visited)) return hit;
  }
  return {};
}

void log_resolved(QueryDb& db, types::UnitRef ref, std::string_view name, types::Package package,
                  types::UnitInfo info) {
  CORVANE_LOG(Debug, kResolveTarget, "Resolved unit reference '{}' ({}) in package '{}' to unit '{}' ({})", name,
              ref.value, db.Package_data(package).name.view(), db.UnitInfo_data(info).name.view(), info.value);
}

types::UnitInfo intern_source_unit(QueryDb& db, types::SourceFile file, runestr::RuneStr name,
                                   types::Package package) {
  types::UnitInfoData data;
  data.file = {types::UnitFileKind::Source, types::ModuleKind::Unit, file};
  data.name = std::move(name);
  data.package = package;
  return db.intern_UnitInfo(std::move(data));
}

}  // namespace

namespace queries {

// Tries each candidate name first in the package graph and then in the search directories, and
// returns the first hit. A name that is not found still gets a unit record, of kind NoSource, so
// the caller receives a key in either case.
types::UnitInfo package_resolve_unit::execute(QueryDb& db, types::UnitRef ref) {
  db.count_execution(kKind);
  const types::UnitRefData& data = db.UnitRef_data(ref);
  const types::Package package = data.package;
  const options::CompilerOptions& options = db.fetch<package_options>(package);
  std::string name = data.name.str();
  // The alias is applied once; its target is not looked up as an alias again. All later steps,
  // including the system test, use the replaced name.
  if (const runestr::RuneStr* alias = options.unit_aliases.find(name)) name = alias->str();

  const SearchPaths& dirs = db.fetch<package_unit_search_paths>(package);
  // Runs parallel to dirs.dirs: the same index picks a directory and its unit map, which the
  // lookup below relies on.
  std::vector<const DirectoryUnitMap*> maps;
  maps.reserve(dirs.dirs.size());
  for (const auto& [dir, _] : dirs.dirs) maps.push_back(&db.fetch<directory_unit_map>(dir));

  // These two names skip the package graph, so a project unit of the same name cannot take their
  // place. The test is on the name before scopes are added and holds for all candidates.
  const bool from_dirs_only =
      utils::ascii::eq_ignore_case(name, "system") || utils::ascii::eq_ignore_case(name, "sysinit");
  // The plain name comes first, then one candidate per scope in option order: "Classes" with
  // scopes "System" and "Vcl" gives "Classes", "System.Classes", "Vcl.Classes".
  std::vector<std::string> candidates{name};
  for (const runestr::RuneStr& scope : options.unit_scopes) candidates.push_back(scope.str() + "." + name);

  // Candidates are the outer loop, so the plain name in the last directory wins over a scoped name
  // in the first.
  for (const std::string& candidate : candidates) {
    db.check_cancelled();
    if (!from_dirs_only) {
      std::unordered_set<types::Package> visited;
      if (types::UnitInfo hit = find_in_package_graph(db, package, candidate, visited)) {
        log_resolved(db, ref, data.name.view(), package, hit);
        return hit;
      }
    }
    // The first directory in search order that holds the name.
    std::size_t at = 0;
    std::optional<std::size_t> index;
    for (; at < maps.size(); ++at)
      if ((index = maps[at]->find(candidate))) break;
    if (!index) continue;
    const DirectoryUnitMap& map = *maps[at];
    std::filesystem::path path = std::filesystem::path(db.DirPath_data(dirs.dirs[at].first).view()) /
                                 map.file_names[*index].view();
    utils::Result<types::SourceFile> file = db.existing_source_file(path.native());
    // When the listed file cannot be resolved on disk, the search ends here: no later directory or
    // candidate is tried and the NoSource record below is returned.
    if (!file) break;
    // A directory whose flag is set gives its units to the package "__GLOBAL" instead of the
    // asking one, so packages that find the same file there build the same unit data.
    types::Package owner = dirs.dirs[at].second ? db.fetch<new_error_package>(db.intern_SymKey("__GLOBAL")) : package;
    types::UnitInfo info = intern_source_unit(db, *file, map.names[*index], owner);
    log_resolved(db, ref, data.name.view(), owner, info);
    return info;
  }
  CORVANE_LOG(Debug, kResolveTarget, "[Error] Cannot resolve unit '{}' in '{}'", name, db.Package_data(package).name.view());
  // The record keeps the name after aliasing but without a scope, and stays with the asking
  // package; its file is left empty.
  types::UnitInfoData missing;
  missing.file = {types::UnitFileKind::NoSource, types::ModuleKind::Unit, {}};
  missing.name = runestr::RuneStr(name);
  missing.package = package;
  return db.intern_UnitInfo(std::move(missing));
}

std::optional<types::SourceFile> package_resolve_file::execute(QueryDb& db, types::NameEntry entry) {
  const NameEntryData& data = db.NameEntry_data(entry);
  const PackageData& package = db.Package_data(data.package);
  if (!package.main_source) return std::nullopt;
  CORVANE_LOG(Debug, kResolveTarget, "Resolving file '{}' in package '{}'", data.name.view(), package.name.view());
  const options::CompilerOptions& options = db.fetch<package_options>(data.package);
  // Turns a failed lookup into an empty answer, so that the search goes on with the next
  // directory.
  auto try_dir = [&](std::string_view dir) -> std::optional<types::SourceFile> {
    utils::Result<types::SourceFile> file = db.existing_source_file(msbuild::join_host_path(dir, data.name.view()));
    return file ? std::optional<types::SourceFile>(*file) : std::nullopt;
  };
  std::string main_dir = std::filesystem::path(db.SourceFile_data(package.main_source->file).view()).parent_path();
  if (auto hit = try_dir(main_dir)) return hit;
  // The lists are tried in this order, after the main source's folder, and a file found in an
  // earlier list hides one of the same name in a later list.
  for (const auto* list : {&options.unit_search_paths, &options.library_paths, &options.browsing_paths}) {
    for (const std::filesystem::path& dir : *list)
      if (auto hit = try_dir(dir.native())) return hit;
  }
  return std::nullopt;
}

}  // namespace queries

// An include file as the compiler finds it: beside the including file, then
// (through the package) in the project's folder and along the search and
// library paths; the first that exists wins.
std::optional<types::SourceFile> QueryDb::resolve_path_in_dir(types::Unit unit, std::string_view path,
                                                              types::SourceFile file) {
  // The conversion must come before the absolute test, which judges the path by the host's rules.
  std::string written = platform::windows_text_to_host_path(path);
  // An absolute path is looked up as it stands; if that fails, no other folder is tried.
  if (std::filesystem::path(written).is_absolute()) {
    utils::Result<types::SourceFile> found = existing_source_file(written);
    return found ? std::optional<types::SourceFile>(*found) : std::nullopt;
  }
  std::filesystem::path base = std::filesystem::path(SourceFile_data(file).view()).parent_path();
  if (!base.empty()) {
    if (utils::Result<types::SourceFile> found = existing_source_file(msbuild::join_host_path(base.native(), written)))
      return *found;
  }
  // The package is that of the unit being analysed, not one derived from the including file, so
  // nested includes search the same project's paths.
  types::Package package = UnitInfo_data(Unit_data(unit).key).package;
  return fetch<queries::package_resolve_file>(intern_NameEntry(NameEntryData{runestr::RuneStr(written), package}));
}

}  // namespace db
