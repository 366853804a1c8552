// pasprobe project FILE.dproj [--config C] [--platform P]: the project as
// the database evaluates it. pasprobe project-info FILE.dpr|.dpk: what a main
// file requires and names. pasprobe analyze FILE.dproj [--config C]
// [--platform P]: every unit the project reaches through its uses, analysed
// through the database, with its lines and diagnostics.
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "db/database.h"
#include "db/env_options.h"
#include "db/project_files.h"
#include "db/project_model.h"
#include "msbuild/evaluate.h"
#include "msbuild/file_systems.h"
#include "msbuild/project_file.h"
#include "msbuild/project_xml.h"
#include "probe.h"
#include "probe_project.h"
#include "utils/fs.h"
#include "utils/log.h"

namespace pasprobe {

void install_stderr_log();  // cond_cmd.cpp

namespace {

// A flag takes the argument after it, whatever that is. A flag in last place has no value and
// falls through to the usage error, as do an unknown flag and a second file name. If a flag is
// repeated, the last value wins.
std::optional<ProjectArgs> read_args(std::span<const std::string_view> args) {
  ProjectArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    bool has_value = i + 1 < args.size();
    if (args[i] == "--config" && has_value) {
      out.config = std::string(args[++i]);
    } else if (args[i] == "--platform" && has_value) {
      out.platform = std::string(args[++i]);
    } else if (!args[i].starts_with("--") && out.file.empty()) {
      out.file = std::string(args[i]);
    } else {
      return std::nullopt;
    }
  }
  if (out.file.empty()) return std::nullopt;
  return out;
}

std::string absolute(std::string_view path) {
  return utils::fs::normalize_path_lexically(std::filesystem::absolute(std::filesystem::path(path))).string();
}

// Sets the database inputs that the later steps read: the platform, this process's environment
// variables and an empty set of open files. load_project reads the variables back from EnvOptions,
// so this has to run before it evaluates properties.
void set_environment(db::Database& db, options::Platform platform) {
  db::EnvOptionsData env;
  env.platform = platform;
  env.env_vars = db::env::process_environment();
  db.set_EnvOptions(std::move(env));
  db.set_OpenFiles({});
}

}  // namespace

// Works in two passes over the same text. read_dproj first yields the names needed to choose a
// configuration and platform; the XML is then evaluated with that choice as its globals. The first
// failing step returns its error, and the project is created and grouped after the last step that
// can fail.
utils::Result<types::Project> load_project(db::Database& db, const ProjectArgs& args) {
  const std::string path = absolute(args.file);
  utils::Result<std::string> text = db::read_project_text(db, path);
  if (!text) return text.error();
  utils::Result<msbuild::ProjectFileInfo> info = msbuild::read_dproj(*text);
  if (!info) return info.error();
  // The caller's configuration comes first, then the file's current one, then "Debug" when the
  // file names none.
  std::string config = args.config.value_or(info->current_config.empty() ? "Debug" : info->current_config);
  std::string platform_text = args.platform.value_or(info->current_platform);
  std::optional<options::Platform> platform = options::parse_platform(platform_text);
  // Some projects name no platform where one is expected: the first listed one serves.
  if (!platform && !args.platform) {
    // Takes the first listed platform that parses, so with "Foo" and "Win32" listed it is Win32.
    // platform_text changes along with it because it becomes the Platform property below. If none
    // parses, platform_text still holds the file's own text for the error message. A platform
    // given by the caller is not replaced: if it does not parse, the load fails.
    for (const std::string& listed : info->platforms) {
      if ((platform = options::parse_platform(listed))) {
        platform_text = listed;
        break;
      }
    }
  }
  if (!platform) return utils::Error{"unknown platform " + platform_text};
  set_environment(db, *platform);

  pugi::xml_document doc;
  // Here a value means failure: parse_project_xml returns the error text, or nothing once doc is
  // filled.
  if (auto error = msbuild::parse_project_xml(*text, doc)) return utils::Error{*error};
  msbuild::PropertyMap globals, environment;
  // Globals and environment are kept as separate maps because MSBuild ranks them differently: a
  // global property overrides what the project file assigns, while an environment variable gives
  // way to it.
  globals.set("Config", config);
  globals.set("Platform", platform_text);
  for (const auto& [name, value] : db.EnvOptions().env_vars) environment.set(name, value);
  db::DatabaseProjectFiles files(db);
  msbuild::PropertyMap properties = msbuild::evaluate_project_properties({path, files, globals, environment}, doc);

  // The main source is named relative to the folder of the .dproj file, not to the current
  // directory.
  std::string folder(msbuild::parent_folder(path).value_or(""));
  utils::Result<types::SourceFile> main = db.existing_source_file(msbuild::join_host_path(folder, info->main_source));
  if (!main) return utils::Error{"main source " + info->main_source + ": " + main.error().message};
  db::BuildConfiguration build{runestr::RuneStr(config), std::move(properties), *platform};
  // The order matters: the group stores the project's id, so the project must exist first. It gets
  // exactly one build configuration, which run_project relies on when it reads configurations[0].
  types::Project project = db.new_Project(db::ProjectData{*main, runestr::RuneStr(info->name), {std::move(build)}});
  db.set_ProjectGroup(db::ProjectGroupData{{project}});
  return project;
}

namespace {

// Items go through fmt, so a list's element type needs a formatter; run_project turns paths and
// aliases into strings first. An empty list prints just its label.
template <class List>
void print_list(std::string_view label, const List& items) {
  std::printf("%.*s:\n", int(label.size()), label.data());
  for (const auto& item : items) std::printf("  %s\n", fmt::format("{}", item).c_str());
}

constexpr std::string_view kProjectUsage = "project FILE.dproj [--config C] [--platform P]";

// Ends with status 1 when the project does not load. Otherwise it prints the compiler options and
// package that the database derives from the stored project, not the raw text of the .dproj file.
int run_project(std::span<const std::string_view> raw) {
  std::optional<ProjectArgs> args = read_args(raw);
  if (!args) return usage_error(kProjectUsage);
  install_stderr_log();
  db::Database db;
  utils::Result<types::Project> project = load_project(db, *args);
  if (!project) {
    std::fprintf(stderr, "pasprobe project: %s\n", project.error().message.c_str());
    return 1;
  }
  const db::ProjectData& data = db.Project_data(*project);
  const options::CompilerOptions& o = db.fetch<db::queries::Project_compiler_options>(*project);
  types::Package package = db.fetch<db::queries::Project_package>(*project);
  std::printf("name: %s\n", data.name.str().c_str());
  std::printf("main source: %s\n", db.SourceFile_data(data.main_source).str().c_str());
  std::printf("package: %s (%s)\n", db.Package_data(package).name.str().c_str(),
              db.Package_data(package).main_source->program ? "program" : "package");
  std::printf("config: %s, platform: %s\n", data.configurations[0].name.str().c_str(),
              std::string(options::platform_name(o.platform)).c_str());
  print_list("defines", o.conditional_defines);
  std::vector<std::string> paths;
  for (const auto& p : o.unit_search_paths) paths.push_back(p.string());
  print_list("search paths", paths);
  print_list("unit scopes", o.unit_scopes);
  std::vector<std::string> aliases;
  for (const auto& [alias, target] : o.unit_aliases) aliases.push_back(alias.str() + "=" + target.str());
  print_list("aliases", aliases);
  // No package list and an empty one are told apart: the first prints "packages: none", the second
  // "packages:" with nothing below it.
  if (o.use_packages)
    print_list("packages", *o.use_packages);
  else
    std::puts("packages: none");
  return 0;
}

constexpr std::string_view kInfoUsage = "project-info FILE.dpr|FILE.dpk";

// Works without a .dproj file: it wraps the main file in a project of its own, so that the same
// package queries can run on it. The platform is fixed to Win32.
int run_project_info(std::span<const std::string_view> args) {
  if (args.size() != 1) return usage_error(kInfoUsage);
  install_stderr_log();
  db::Database db;
  set_environment(db, options::Platform::Win32);
  utils::Result<types::SourceFile> main = db.existing_source_file(absolute(args[0]));
  if (!main) {
    std::fprintf(stderr, "pasprobe project-info: %s\n", main.error().message.c_str());
    return 1;
  }
  // The project is named after the main file's path and has no build configurations, so
  // configurations[0] must not be read on this route.
  types::Project project =
      db.new_Project(db::ProjectData{*main, db::project_model::package_name(db.SourceFile_data(*main).view()), {}});
  db.set_ProjectGroup(db::ProjectGroupData{{project}});
  types::Package package = db.fetch<db::queries::Project_package>(project);
  const db::ProjectInfo& info =
      db.fetch<db::queries::parse_project_info>(db.fetch<db::queries::package_main_source>(package));
  print_list("requires", info.required);
  std::puts("uses:");
  // An entry's path is optional and is printed as " in '...'" when present. The joined string is a
  // temporary that lives until printf returns, which keeps its c_str() valid.
  for (const auto& [name, path] : info.main_uses.entries())
    std::printf("  %s%s\n", name.str().c_str(), path ? (" in '" + *path + "'").c_str() : "");
  return 0;
}

// Counts the analyser's diagnostics; passes warnings and errors to stderr.
class DiagnosticCount final : public utils::log::Sink {
 public:
  // Lower levels are more severe, so the first test admits warnings and errors from every target.
  // Info passes for "tessit_sema" alone, because those events are what write counts.
  bool enabled(utils::log::Level level, std::string_view target) const override {
    return level <= utils::log::Level::Warn || (target == "tessit_sema" && level == utils::log::Level::Info);
  }
  void write(const utils::log::Event& e) override {
    if (e.target == "tessit_sema" && e.level == utils::log::Level::Info) {
      ++count;
    } else {
      std::fprintf(stderr, "%s %.*s: %s\n", std::string(utils::log::level_name(e.level)).c_str(), int(e.target.size()),
                   e.target.data(), e.message.c_str());
    }
  }
  std::size_t count = 0;
};

constexpr std::string_view kAnalyzeUsage = "analyze FILE.dproj [--config C] [--platform P]";

// Walks the units reachable from the main file and prints totals. The time covers loading the
// project as well as the walk.
int run_analyze(std::span<const std::string_view> raw) {
  std::optional<ProjectArgs> args = read_args(raw);
  if (!args) return usage_error(kAnalyzeUsage);
  DiagnosticCount diagnostics;
  // The sink is a local object, so each return after this point must first set the sink back to
  // null, or the log would keep a dangling pointer.
  utils::log::set_sink(&diagnostics, utils::log::Level::Info);
  const auto start = std::chrono::steady_clock::now();
  db::Database db;
  utils::Result<types::Project> project = load_project(db, *args);
  if (!project) {
    utils::log::set_sink(nullptr, utils::log::Level::Error);
    std::fprintf(stderr, "pasprobe analyze: %s\n", project.error().message.c_str());
    return 1;
  }
  types::Package package = db.fetch<db::queries::Project_package>(*project);
  // Breadth first from the main file through every unit's uses.
  std::deque<types::UnitInfo> queue{db.fetch<db::queries::package_main_source>(package)};
  // The main file starts out as seen, so a unit that uses it does not queue it again.
  std::set<types::UnitInfo> seen(queue.begin(), queue.end());
  std::size_t units = 0, lines = 0, without_source = 0;
  while (!queue.empty()) {
    types::UnitInfo info = queue.front();
    queue.pop_front();
    const types::UnitInfoData data = db.UnitInfo_data(info);
    // A unit without source is counted, but adds no lines and its uses are not followed.
    if (data.file.kind != types::UnitFileKind::Source) {
      ++without_source;
      continue;
    }
    types::Unit unit = db.unit(info);
    const db::UnitModuleData& module = db.UnitModule_data(db.fetch<db::queries::unit_module>(unit));
    ++units;
    lines += db.SourceFile_line_map(data.file.file).line_count();
    // The uses of both halves are followed. insert reports true the first time a unit appears, so
    // cycles end and each unit is visited once: if main uses A and B, and A uses B, B is queued
    // once and units ends at 3. Null entries in used_units are skipped.
    for (types::Unit half : {unit, module.unit}) {
      for (types::UnitInfo used : db.Unit_data(half).used_units)
        if (used && seen.insert(used).second) queue.push_back(used);
    }
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  utils::log::set_sink(nullptr, utils::log::Level::Error);
  std::printf("project: %s\nunits: %zu (%zu without source)\nlines: %zu\ndiagnostics: %zu\ntime: %lld ms\n",
              db.Project_data(*project).name.str().c_str(), units, without_source, lines, diagnostics.count,
              static_cast<long long>(ms.count()));
  return 0;
}

// Each entry ties a command name to its function and to the usage text that the function passes to
// usage_error.
ProbeCommand kProject{"project", kProjectUsage, &run_project};
ProbeCommand kProjectInfo{"project-info", kInfoUsage, &run_project_info};
ProbeCommand kAnalyze{"analyze", kAnalyzeUsage, &run_analyze};

}  // namespace
}  // namespace pasprobe
