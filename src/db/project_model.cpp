// The project model's helpers and queries.
#include "db/project_model.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/database.h"
#include "msbuild/file_systems.h"
#include "platform/host_path.h"
#include "quern/panic.h"
#include "utils/ascii.h"
#include "utils/fs.h"
#include "utils/log.h"
#include "utils/text_encoding.h"

namespace db {

// Turns a project's configurations and main source into compiler options and a package, and finds
// the project and unit a source file belongs to. Control runs from Project_compiler_options, which
// picks a configuration and expands its paths, to Project_package, which creates the package and
// specifies its options and main unit. The file lookups and Project_contained_source_files then
// start from that package. The name maps are filled in the group's order, so that order decides
// which of two equal names stays.
bool operator==(const BuildConfiguration& a, const BuildConfiguration& b) {
  if (a.platform != b.platform || !utils::ascii::eq_ignore_case(a.name, b.name)) return false;
  // The four-iterator form compares lengths too, so a list that is only the beginning of the other
  // is unequal. Properties are compared pair by pair, so the same ones in another order also count
  // as a difference.
  return std::equal(a.properties.begin(), a.properties.end(), b.properties.begin(), b.properties.end(),
                    [](const msbuild::Property& x, const msbuild::Property& y) {
                      return x.name == y.name && x.value == y.value;
                    });
}

void ProjectNameMap::insert(runestr::RuneStr name, types::Project project) {
  for (auto& [have, p] : entries) {
    if (utils::ascii::eq_ignore_case(have, name)) {
      // Overwriting in place keeps the names unique, which lets find stop at its first hit.
      // Inserting Core for project 1, Util for 2 and CORE for 3 leaves Core with 3, then Util with
      // 2.
      p = project;
      return;
    }
  }
  entries.emplace_back(std::move(name), project);
}

std::optional<types::Project> ProjectNameMap::find(std::string_view name) const {
  for (const auto& [have, p] : entries)
    if (utils::ascii::eq_ignore_case(have, name)) return p;
  return std::nullopt;
}

namespace project_model {

std::vector<runestr::RuneStr> split_list(std::optional<std::string_view> text) {
  std::vector<runestr::RuneStr> out;
  if (!text) return out;
  std::string_view rest = *text;
  while (true) {
    std::size_t semi = rest.find(';');
    // The last piece has no semicolon after it and is dropped only when empty: "a;;b;" gives "a",
    // "" and "b", ";" gives one empty piece, and "" gives none. Pieces are not trimmed.
    if (semi == std::string_view::npos) {
      if (!rest.empty()) out.emplace_back(rest);
      return out;
    }
    out.emplace_back(rest.substr(0, semi));
    rest.remove_prefix(semi + 1);
  }
}

void parse_unit_aliases(std::optional<std::string_view> text, options::UnitAliasMap& aliases) {
  for (const runestr::RuneStr& piece : split_list(text)) {
    std::string_view p = piece.view();
    // The split is at the first equals sign, so "A=B=C" maps "A" to "B=C", and "=X" yields an
    // empty alias.
    std::size_t eq = p.find('=');
    if (eq == std::string_view::npos) continue;
    aliases.insert(runestr::RuneStr(p.substr(0, eq)), runestr::RuneStr(p.substr(eq + 1)));
  }
}

::env::VariableMap path_variables(const EnvOptionsData& env, options::Platform platform, std::string_view config) {
  ::env::VariableMap vars;
  for (const auto& [name, value] : env.env_vars) vars.insert_or_assign(runestr::RuneStr(name), value);
  // Erase first: a replaced variable takes the new spelling's value only.
  vars.erase(runestr::RuneStr("Platform"));
  // The project's own platform and configuration must win over environment variables of the same
  // names, and emplace does not overwrite an entry that is already there.
  vars.emplace(runestr::RuneStr("Platform"), std::string(options::platform_name(platform)));
  vars.erase(runestr::RuneStr("Config"));
  vars.emplace(runestr::RuneStr("Config"), std::string(config));
  return vars;
}

std::filesystem::path expand_search_path(std::string_view path, const ::env::VariableMap& variables,
                                         std::optional<std::string_view> folder, std::string_view log_target) {
  std::string text = utils::text_encoding::is_valid_utf8(path) ? std::string(path)
                                                               : utils::text_encoding::decode_utf8_lossy(path);
  // Macros are expanded before the path is joined, because a macro may supply the root: "$(LIB)/x"
  // looks relative until its value is in place.
  std::string expanded = ::env::expand_macros(text, variables);
  CORVANE_LOG(Trace, log_target, "Expand path `{}` -> `{}`", text, expanded);
  // Without a folder the text is only converted to the host's form and normalised, so a relative
  // path stays relative.
  if (!folder) {
    return utils::fs::normalize_path_lexically(platform::windows_text_to_host_path(expanded),
                                               utils::fs::kHostPathStyle);
  }
  return msbuild::join_host_path(*folder, expanded);
}

namespace {
std::string_view extension_of(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".dpr", has no extension, while "a.b.dpr" gives
  // "dpr". Dots in folder names don't count, since the folders were cut off above.
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}
}  // namespace

types::ModuleKind project_source_kind(std::string_view path) {
  std::string_view ext = extension_of(path);
  if (utils::ascii::eq_ignore_case(ext, "dpr")) return types::ModuleKind::Program;
  if (utils::ascii::eq_ignore_case(ext, "dpk") || utils::ascii::eq_ignore_case(ext, "dpkw"))
    return types::ModuleKind::Package;
  return types::ModuleKind::Unit;
}

// The result is a view into the argument's text and must not outlive it. Only the last extension
// goes: "src/Core.Utils.pas" gives "Core.Utils".
std::string_view file_stem(std::string_view path) {
  std::size_t start = path.size();  // after the last separator, read from the end
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
  std::string_view name = path.substr(start);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  return name;
}

runestr::RuneStr package_name(std::string_view path) {
  std::string_view name = file_stem(path);
  // Bad bytes give the empty name instead of a lossy decoding, and package_unit_by_file_name
  // follows the same rule when it compares stems. Change both together.
  if (!utils::text_encoding::is_valid_utf8(name)) return runestr::RuneStr();
  return runestr::RuneStr(name);
}

std::optional<types::Project> find_package_project(QueryDb& db, std::string_view name) {
  // The key is the file name of the package's main source, not the project's own name. Of two
  // packages with equal names, the later one in the group is found.
  return db.fetch<queries::ProjectGroup_package_projects>().find(name);
}

namespace {
bool is_source_of(QueryDb& db, types::UnitInfo info, types::SourceFile file) {
  const types::UnitInfoData& data = db.UnitInfo_data(info);
  return data.file.kind == types::UnitFileKind::Source && data.file.file == file;
}
}  // namespace

bool project_contains_file(QueryDb& db, types::Project project, types::SourceFile file) {
  // Testing the main source first answers without fetching the package, which would also compute
  // the project's compiler options.
  if (db.Project_data(project).main_source == file) return true;
  types::Package package = db.fetch<queries::Project_package>(project);
  if (is_source_of(db, db.fetch<queries::package_main_source>(package), file)) return true;
  for (const auto& [_, info] : db.fetch<queries::package_units>(package).units)
    if (is_source_of(db, info, file)) return true;
  return false;
}

// Asked for every request: the file names compare as they stand, with no
// copy (a name that is no UTF-8 is the empty name, as package_name has it).
std::optional<types::UnitInfo> package_unit_by_file_name(QueryDb& db, types::Package package, std::string_view name) {
  for (const auto& [_, info] : db.fetch<queries::package_units>(package).units) {
    const types::UnitInfoData& data = db.UnitInfo_data(info);
    if (data.file.kind != types::UnitFileKind::Source) continue;
    const std::string_view stem = file_stem(db.SourceFile_data(data.file.file).view());
    // The result is the same as comparing package_name of the path with the name. A stem "Core"
    // matches "core", but a stem that is no UTF-8 matches only the empty name, even when its bytes
    // equal the name's.
    const bool named = utils::ascii::eq_ignore_case(stem, name)
                           ? stem.empty() || utils::text_encoding::is_valid_utf8(stem)
                           : name.empty() && !utils::text_encoding::is_valid_utf8(stem);
    if (named) return info;
  }
  return std::nullopt;
}

types::UnitInfo resolve_file_unit(QueryDb& db, types::Project project, types::SourceFile file) {
  const types::Package package = db.fetch<queries::Project_package>(project);
  // The main source takes the unit that Project_package specified, so a package unit with the same
  // file name cannot stand in for it.
  if (db.Project_data(project).main_source == file) return db.fetch<queries::package_main_source>(package);
  const runestr::RuneStr name = package_name(db.SourceFile_data(file).view());
  std::optional<types::UnitInfo> found = package_unit_by_file_name(db, package, name.view());
  types::UnitInfo unit =
      found ? *found : db.package_resolve_unit(db.intern_UnitRef({name, package}));
  // A match by name does not prove a match by file. If the package's Utils is bound to a/Utils.pas
  // and the request is for b/Utils.pas, the check below gives b/Utils.pas a unit of its own, with
  // the same name and package.
  const types::UnitInfoData& data = db.UnitInfo_data(unit);
  // A unit bound to another file, or to none (a name the package does not
  // find), leaves the file a unit of its own.
  if (data.file.kind != types::UnitFileKind::Source || data.file.file != file) {
    types::UnitInfoData own;
    own.file = {types::UnitFileKind::Source, project_source_kind(db.SourceFile_data(file).view()),
                file};
    own.name = name;
    own.package = package;
    return db.intern_UnitInfo(std::move(own));
  }
  return unit;
}

types::UnitModule unit_module_of_file(QueryDb& db, types::Project project, types::SourceFile file) {
  types::UnitInfo info = resolve_file_unit(db, project, file);
  return db.fetch<queries::unit_module>(db.unit(info));
}

std::optional<types::Project> find_project_containing_file(QueryDb& db, types::SourceFile file) {
  for (types::Project project : db.ProjectGroup().projects)
    if (project_contains_file(db, project, file)) return project;
  return std::nullopt;
}

// The folder of the main source; a path without one breaks an invariant.
std::string main_source_folder(QueryDb& db, types::SourceFile main) {
  std::string_view path = db.SourceFile_data(main).view();
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name such as "App.dpr" has an empty parent and ends here, since relative search
  // paths would have no base.
  if (parent.empty()) quern::panic("main_source.parent()");
  return parent.native();
}

}  // namespace project_model

namespace queries {

using namespace project_model;

options::CompilerOptions Project_compiler_options::execute(QueryDb& db, types::Project project) {
  const EnvOptionsData& env = db.EnvOptions();
  const ProjectData& data = db.Project_data(project);
  const BuildConfiguration* chosen = nullptr;
  // The first configuration for the environment's platform wins, so the order of the
  // configurations matters when several share a platform.
  for (const BuildConfiguration& c : data.configurations) {
    if (c.platform == env.platform) {
      chosen = &c;
      break;
    }
  }
  // A project built for another platform only keeps its own configuration.
  if (!chosen && !data.configurations.empty()) chosen = &data.configurations.front();
  std::string_view config = chosen ? chosen->name.view() : std::string_view("Debug");
  // The platform follows the chosen configuration, not the environment, so the macros and the
  // options agree. With no configuration at all, the environment's platform and the name "Debug"
  // are used.
  const options::Platform platform = chosen ? chosen->platform : env.platform;
  ::env::VariableMap vars = path_variables(env, platform, config);
  std::string folder = main_source_folder(db, data.main_source);
  options::CompilerOptions out(env.version, platform);
  if (chosen) {
    const msbuild::PropertyMap& props = chosen->properties;
    // The package list is read only when UsePackages is "true" in any letter case. Otherwise
    // DCC_UsePackage is ignored, even if it is set.
    if (std::optional<std::string_view> use = props.get("UsePackages");
        use && utils::ascii::eq_ignore_case(*use, "true")) {
      out.use_packages = split_list(props.get("DCC_UsePackage"));
    }
    out.conditional_defines = split_list(props.get("DCC_Define"));
    for (const runestr::RuneStr& piece : split_list(props.get("DCC_UnitSearchPath")))
      out.unit_search_paths.push_back(expand_search_path(piece.view(), vars, folder));
    out.unit_scopes = split_list(props.get("DCC_Namespace"));
    parse_unit_aliases(props.get("DCC_UnitAlias"), out.unit_aliases);
  }
  // The environment's paths are added even for a project without configurations. They use the same
  // variables and folder as the project's own, so $(Platform) has one meaning throughout.
  for (const std::string& p : env.library_paths.search_path)
    out.library_paths.push_back(expand_search_path(p, vars, folder));
  for (const std::string& p : env.library_paths.browsing_path)
    out.browsing_paths.push_back(expand_search_path(p, vars, folder));
  CORVANE_LOG(Debug, kProjectModelTarget, "Project ({} - {}) {}", data.name.view(), options::platform_name(platform),
              options::debug_text(out));
  return out;
}

ProjectNames ProjectGroup_project_names::execute(QueryDb& db, quern::NoKey) {
  ProjectNames names;
  for (types::Project project : db.ProjectGroup().projects) names.insert(db.Project_data(project).name, project);
  // The text is built only when it will be logged, which spares the formatting for large groups.
  if (utils::log::enabled(utils::log::Level::Debug, kProjectModelTarget)) {
    std::string text;
    for (const auto& [name, p] : names.entries)
      text += fmt::format("{}\"{}\": Project({})", text.empty() ? "" : ", ", name.view(), p.value);
    CORVANE_LOG(Debug, kProjectModelTarget, "project_names: {{{}}}", text);
  }
  return names;
}

PackageProjects ProjectGroup_package_projects::execute(QueryDb& db, quern::NoKey) {
  PackageProjects out;
  for (types::Project project : db.ProjectGroup().projects) {
    std::string_view path = db.SourceFile_data(db.Project_data(project).main_source).view();
    // Only dpk and dpkw main sources are entered. Names that are no UTF-8 share the empty key, so
    // the last such package replaces the others.
    if (project_source_kind(path) == types::ModuleKind::Package) out.insert(package_name(path), project);
  }
  return out;
}

types::Package Project_package::execute(QueryDb& db, types::Project project) {
  const types::SourceFile main = db.Project_data(project).main_source;
  // This is a copy, because the options are moved into the new package's package_options below.
  options::CompilerOptions options = db.fetch<queries::Project_compiler_options>(project);
  std::string_view path = db.SourceFile_data(main).view();
  types::ModuleKind kind = project_source_kind(path);
  runestr::RuneStr name = package_name(path);
  bool program = kind == types::ModuleKind::Program || kind == types::ModuleKind::Library;
  types::Package package = db.new_Package(PackageData{MainSource{main, program}, name});
  // Both specify calls belong to creating the package: the bodies of package_options and
  // package_main_source panic when asked for a package that was given no value.
  db.specify<queries::package_options>(package, std::move(options));
  types::UnitInfoData info;
  info.file = {types::UnitFileKind::Source, kind, main};
  info.name = name;
  info.package = package;
  info.flag = 1;
  db.specify<queries::package_main_source>(package, db.intern_UnitInfo(std::move(info)));
  return package;
}

std::vector<types::SourceFile> Project_contained_source_files::execute(QueryDb& db, types::Project project) {
  types::Package package = db.fetch<queries::Project_package>(project);
  const ProjectInfo& info = db.fetch<queries::parse_project_info>(db.fetch<queries::package_main_source>(package));
  std::string folder = main_source_folder(db, db.Project_data(project).main_source);
  std::vector<types::SourceFile> files;
  for (const auto& [name, path] : info.main_uses.entries()) {
    // Only names with an "in" path lead to a file here; a name without one is left out of the
    // result.
    if (!path) continue;
    std::string joined = msbuild::join_host_path(folder, *path);
    utils::Result<types::SourceFile> file = db.existing_source_file(joined);
    // A path that yields no source file is logged and skipped, so one missing file does not cost
    // the project the rest. The result can therefore be shorter than the uses or contains clause.
    if (!file) {
      CORVANE_LOG(Debug, kProjectModelTarget, "Failed to get source_file for path `{}`. {}", joined, file.error().message);
      continue;
    }
    files.push_back(*file);
  }
  return files;
}

}  // namespace queries

}  // namespace db
