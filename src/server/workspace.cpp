/*
 * Turns project and group files, or a group described by the client, into `Project` inputs of the
 * database and tracks which one is active. A load maps the URI to a source file, reads and parses
 * its text, builds `ProjectInfo` records and passes them to apply_workspace, which evaluates each
 * project and replaces the group. Opening a group takes the client's properties instead of
 * evaluating. Both begin by resetting the document map and the file paths, and look up source
 * files only after that. Later requests find a project by comparing source file ids within the
 * current group.
 */
#include "server/workspace.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "db/database.h"
#include "db/project_files.h"
#include "db/project_model.h"
#include "msbuild/evaluate.h"
#include "msbuild/file_systems.h"
#include "msbuild/project_xml.h"
#include "platform/path_services.h"
#include "server/document_sync.h"
#include "server/documents.h"
#include "server/server.h"
#include "server/uri_path.h"
#include "utils/ascii.h"
#include "utils/log.h"
#include "utils/quoted_text.h"
#include "utils/text_encoding.h"

namespace server::workspace {
namespace {

// The decoder's text of the first fault of a text that is not UTF-8, or none.
std::optional<std::string> utf8_error(std::string_view bytes) {
  std::optional<utils::text_encoding::Utf8Fault> fault = utils::text_encoding::first_utf8_fault(bytes);
  if (!fault) return std::nullopt;
  if (fault->incomplete) return fmt::format("incomplete utf-8 byte sequence from index {}", fault->index);
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault->length, fault->index);
}

// Recognises the UTF-16 marks and the big-endian UTF-32 one. The little-endian UTF-32 mark FF FE
// 00 00 begins with FF FE, so the first test covers it. The length 4 is spelled out because the
// literal starts with zero bytes and would otherwise be taken as empty.
bool has_wide_byte_order_mark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
         bytes.starts_with(std::string_view("\x00\x00\xFE\xFF", 4));
}

// The evaluated properties without those named like a variable of the
// environment, which are only counted: their values may be secrets.
std::string properties_text(const msbuild::PropertyMap& properties, const msbuild::PropertyMap& environment) {
  std::string out = "{";
  size_t hidden = 0;
  for (const msbuild::Property& p : properties) {
    // The name alone decides, so a property that the project sets itself is hidden too when the
    // environment has a variable of that name.
    if (environment.get(p.name.text.view())) {
      ++hidden;
      continue;
    }
    // `out` starts as "{", so a size above 1 means an entry is already there and a comma is due.
    // One visible and three hidden properties end as `{"A": "1"} and 3 environment variables`.
    out += fmt::format("{}\"{}\": \"{}\"", out.size() > 1 ? ", " : "", p.name.text.view(), p.value);
  }
  return fmt::format("{}}} and {} environment variables", out, hidden);
}

// Gives "[Project(1), Project(2)]" for the ids 1 and 2, and "[]" for an empty group.
std::string ids_text(const std::vector<types::Project>& ids) {
  std::string out = "[";
  for (types::Project id : ids) out += fmt::format("{}Project({})", out.size() > 1 ? ", " : "", id.value);
  return out + "]";
}

std::string optional_id_text(types::Project id) {
  return id ? fmt::format("Some(Project({}))", id.value) : std::string("None");
}

// A project or group file that reads but does not parse names itself too.
utils::Error parse_failure(std::string_view path, const utils::Error& reason) {
  return utils::Error{fmt::format("Failed to parse `{}`: {}", path, reason.message)};
}

// A project whose main source is not on the disk (found in any letter case,
// as the database finds it) still loads, but the load says so.
std::optional<ProjectLoadFailure> missing_main_source(const ProjectInfo& project, std::string_view project_path) {
  // A URI that gives no file path can't be looked up on the disk, so nothing is reported for it.
  std::optional<std::string> path = file_path_from_uri(project.main_source);
  if (!path) return std::nullopt;
  utils::Result<std::string> found = db::path_on_disk(*path);
  std::string reason;
  if (!found) {
    reason = found.error().message;
  } else if (std::error_code ec; std::filesystem::is_directory(*found, ec)) {
    // A folder under that name counts as a missing source, with the system's own wording as the
    // reason. The `ec` form of is_directory returns false on an error instead of throwing, so a
    // path that can't be examined is not reported.
    reason = std::make_error_code(std::errc::is_a_directory).message();
  } else {
    return std::nullopt;
  }
  return ProjectLoadFailure{project.main_source, fmt::format("Failed to read `{}`, the main source of `{}`: {}",
                                                            *path, project_path, reason)};
}

// Creates one `Project` input per project of the workspace, makes them the
// group and chooses the active project. Names are replaced by
// `OutputFilename` where the evaluation gives one.
void apply_workspace(Server& server, WorkspaceInfo& workspace) {
  // Encoding a whole workspace costs time, so it is done only when the line will be logged.
  if (utils::log::enabled(utils::log::Level::Debug, kWorkspaceTarget)) {
    auto encoded = json::encode(workspace);
    CORVANE_LOG(Debug, kWorkspaceTarget, "apply_project_group: {}", encoded ? encoded->dump() : "?");
  }
  // Pointers into `workspace` rather than copies, because the names changed below must reach the
  // caller's response. The lists they point into must not grow while this function runs.
  std::vector<ProjectInfo*> projects;
  if (!workspace.projects.empty()) {
    // Reading the first item is enough: a load puts exactly one there, either a group or a lone
    // project.
    auto& item = workspace.projects.front().item;
    if (auto* group = std::get_if<ProjectGroupInfo>(&item)) {
      for (ProjectInfo& p : group->projects) projects.push_back(&p);
    } else {
      projects.push_back(&std::get<ProjectInfo>(item));
    }
  }
  db::Database& db = *server.database;
  std::vector<types::Project> ids;
  types::Project marked{};
  for (ProjectInfo* p : projects) {
    const bool is_marked = workspace.active_project && workspace.active_project->uri.href() == p->uri.href();
    // A project whose main source or project file gets no source file is left out of the group,
    // but its record stays in the response under its old name.
    RequestResult<types::SourceFile> main = source_file_for_uri(server, p->main_source);
    if (std::holds_alternative<Failure>(main)) continue;
    RequestResult<types::SourceFile> project_file = source_file_for_uri(server, p->uri);
    if (std::holds_alternative<Failure>(project_file)) continue;
    db::FrameworkType framework =
        parse_framework_type(p->framework_type.value_or("")).value_or(db::FrameworkType::None);
    db::BuildConfiguration configuration = evaluate_configuration(
        db, std::get<types::SourceFile>(project_file), p->current_config, p->current_platform);
    // Taken before the rename below, so the input is built from the name as loaded and only the
    // record in the response shows `OutputFilename`. The property must also be read before
    // `configuration` is moved into the input.
    runestr::RuneStr name(p->name);
    if (std::optional<std::string_view> output = configuration.properties.get("OutputFilename"))
      p->name = std::string(*output);
    types::Project id = db.new_Project(db::ProjectData{std::get<types::SourceFile>(main), std::move(name),
                                                       {std::move(configuration)},
                                                       std::get<types::SourceFile>(project_file), framework});
    ids.push_back(id);
    if (is_marked) marked = id;
  }
  CORVANE_LOG(Debug, kWorkspaceTarget, "{}", ids_text(ids));
  // With no marked project, or when the marked one was skipped above, the last one becomes active:
  // for the ids 4, 5 and 6 that is 6. An empty group leaves no active project.
  types::Project active = marked ? marked : ids.empty() ? types::Project{} : ids.back();
  db.set_ProjectGroup(db::ProjectGroupData{ids});
  server.active_project = active;
  CORVANE_LOG(Debug, kWorkspaceTarget, "{}", optional_id_text(active));
}

// A change of the active project accepts project files only, while find_project_by_uri accepts
// main sources as well.
enum class ProjectMatch : uint8_t { ProjectFile, ProjectFileOrMainSource };

// The first project of the group whose project file (or, when `match` says
// so, main source) is `file`; 0 when none is.
types::Project project_of_file(Server& server, types::SourceFile file, ProjectMatch match) {
  db::Database& db = *server.database;
  // Both fields are tested project by project, so the main source of an earlier project wins over
  // the project file of a later one. handle_did_change_configuration searches in another order.
  for (types::Project project : db.ProjectGroup().projects) {
    const db::ProjectData& data = db.Project_data(project);
    if (data.project_file == file || (match == ProjectMatch::ProjectFileOrMainSource && data.main_source == file))
      return project;
  }
  return types::Project{};
}

// What a load and a group opening do first.
void reset_workspace_maps(Server& server) {
  server.documents.clear();
  server.database->clear_file_paths();
  server.database->refresh_disk();
}

}  // namespace

// Goes by what follows the last dot of the last path component, in any letter case and with either
// kind of slash. `C:\a.b\App.DPROJ` is a project, while `C:\a.dproj\App` is unsupported because
// the dot belongs to the folder.
ProjectFileKind project_file_kind(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return ProjectFileKind::Unsupported;
  std::string_view extension = name.substr(dot + 1);
  if (utils::ascii::eq_ignore_case(extension, "groupproj")) return ProjectFileKind::ProjectGroup;
  if (utils::ascii::eq_ignore_case(extension, "dproj")) return ProjectFileKind::Project;
  return ProjectFileKind::Unsupported;
}

// Unknown text gives no value rather than `None`, so that the caller decides; the callers here
// fall back to `None`.
std::optional<db::FrameworkType> parse_framework_type(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, db::FrameworkType>, 5> kNames{{
      {"none", db::FrameworkType::None},
      {"vcl", db::FrameworkType::VCL},
      {"fmx", db::FrameworkType::FMX},
      {"fmi", db::FrameworkType::FMI},
      {"dotnet", db::FrameworkType::DotNet},
  }};
  for (const auto& [name, type] : kNames)
    if (utils::ascii::eq_ignore_case(text, name)) return type;
  return std::nullopt;
}

// Tries the names known to options::parse_platform first, then the project file spellings in the
// table, and ends with Win32. It therefore has no failure result, and a project with an unknown
// platform still loads.
options::Platform project_platform(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, options::Platform>, 4> kProjectNames{{
      {"Android", options::Platform::Android32},
      {"iOSDevice", options::Platform::iOSDevice32},
      {"iOSSimulator", options::Platform::iOSSimulator32},
      {"iOSSimARM64", options::Platform::iOSSimulatorArm64},
  }};
  if (std::optional<options::Platform> platform = options::parse_platform(text)) return *platform;
  for (const auto& [name, platform] : kProjectNames) {
    if (utils::ascii::eq_ignore_case(text, name)) {
      CORVANE_LOG(Debug, kWorkspaceTarget, "Platform {} read as {}", text, options::platform_name(platform));
      return platform;
    }
  }
  CORVANE_LOG(Info, kWorkspaceTarget, "Platform {} is not supported; Win32 is used", utils::quoted_text(text));
  return options::Platform::Win32;
}

// Returns the text as the database decoded it, but only if the bytes on the disk are UTF-8 or
// start with a wide byte order mark. The file is read a second time for this, since decoded text
// no longer shows how it was stored. If that second read fails, the check is skipped and the
// decoded text stands.
utils::Result<std::string> project_file_text(db::Database& db, types::SourceFile file) {
  const std::string path = db.SourceFile_data(file).str();
  utils::Result<std::string> text = db::read_project_text(db, path);
  if (!text) return text;
  // The database decodes legacy code pages; a project file must be UTF-8 as written.
  if (utils::Result<std::string> bytes = platform::read_whole_file(std::filesystem::path(path));
      bytes && !has_wide_byte_order_mark(*bytes)) {
    if (std::optional<std::string> error = utf8_error(*bytes)) {
      CORVANE_LOG_FIELDS(Warn, kWorkspaceTarget, "Failed to convert text to utf8: " + *error,
                         {utils::log::field("path", path)});
      return utils::Error{db::read_failure_text(path, *error)};
    }
  }
  return text;
}

// Evaluates the project file with `Config` and `Platform` as global properties. Text that is not
// UTF-8 or does not parse leaves the properties empty, yet a configuration with its name and
// platform still comes back, so callers have no error to handle.
db::BuildConfiguration evaluate_configuration(db::Database& db, types::SourceFile project_file,
                                              std::string_view configuration, std::string_view platform) {
  const std::string path = db.SourceFile_data(project_file).str();
  msbuild::PropertyMap globals, environment, properties;
  globals.set("Config", std::string(configuration));
  globals.set("Platform", std::string(platform));
  // Kept as a map of its own because it serves twice: as input of the evaluation, and in the log
  // line below to tell which properties to hide.
  for (const auto& [name, value] : db.EnvOptions().env_vars) environment.set(name, value);
  const std::string& text = db.SourceFile_text(project_file);
  pugi::xml_document document;
  if (utils::text_encoding::is_valid_utf8(text) && !msbuild::parse_project_xml(text, document)) {
    db::DatabaseProjectFiles files(db);
    properties = msbuild::evaluate_project_properties({path, files, globals, environment}, document);
  }
  CORVANE_LOG(Debug, kWorkspaceTarget, "{} {}", path, properties_text(properties, environment));
  // The evaluation saw the platform text as written, and only the stored value goes through
  // project_platform. An unknown name is thus evaluated under that name but stored as Win32.
  return db::BuildConfiguration{runestr::RuneStr(configuration), std::move(properties), project_platform(platform)};
}

// Builds the record from data that is already parsed and uses the disk only to resolve the main
// source. A main source that is missing is no error here; callers ask missing_main_source about it
// afterwards.
utils::Result<ProjectInfo> load_project_file(const Url& uri, std::string_view path,
                                             const msbuild::ProjectFileInfo& project) {
  // The main source is joined to the folder of the project file, so `path` must be the project's
  // own path, not that of the group listing it.
  std::string joined = msbuild::join_host_path(msbuild::parent_folder(path).value_or(""), project.main_source);
  utils::Result<std::filesystem::path> full = platform::full_path_name(joined);
  if (!full) return utils::Error{fmt::format("Error file path: {} ({})", joined, full.error().message)};
  // As the disk spells it, so that a client's buffer of the file has the same URI; as written when missing.
  utils::Result<std::string> on_disk = db::path_on_disk(full->native());
  // Refers to one of the two results above, so both have to live until the URI is made.
  const std::string& main = on_disk ? *on_disk : full->native();
  std::optional<Url> main_uri = file_uri_from_path(main);
  if (!main_uri) return utils::Error{"Error file path: " + main};
  ProjectInfo info{uri,
                   project.name,
                   project.application_type,
                   project.framework_type,
                   std::move(*main_uri),
                   std::nullopt,
                   project.configurations,
                   project.platforms,
                   project.current_config,
                   project.current_platform,
                   std::nullopt};
  return info;
}

// Takes the members in the order of `references` and goes on after one that fails, so a bad member
// doesn't stop the others. A member whose main source is missing ends up in both lists. One whose
// path gives no URI ends up in neither and is only logged, as a failure record needs a URI.
GroupProjects load_group_projects(Server& server, const std::vector<msbuild::GroupProjectEntry>& references,
                                  std::string_view folder) {
  GroupProjects out;
  // A group of many members would otherwise move every record already made each time a list grows.
  out.projects.reserve(references.size());
  // One slot per member suffices here too: a member adds either one failure through `fail` or one
  // for its missing main source, not both.
  out.failures.reserve(references.size());
  db::Database& db = *server.database;
  for (const msbuild::GroupProjectEntry& reference : references) {
    utils::Result<std::filesystem::path> full = platform::full_path_name(msbuild::join_host_path(folder, reference.path));
    std::optional<Url> uri = full ? file_uri_from_path(full->native()) : std::nullopt;
    if (!uri) {
      CORVANE_LOG(Warn, kWorkspaceTarget, "Failed to load project {}: its path names no file",
                  utils::quoted_text(reference.path));
      continue;
    }
    // Each failure ends the member: its URI moves into the record.
    auto fail = [&](std::string error) {
      out.failures.push_back(ProjectLoadFailure{std::move(*uri), std::move(error)});
    };
    // This also refuses a group listed inside a group, before the database is asked for the file.
    if (project_file_kind(full->native()) != ProjectFileKind::Project) {
      fail("Unsupported project file type. '" + full->native() + "'");
      continue;
    }
    // The member as the database finds it, in any letter case; from here on named as the disk spells it.
    utils::Result<types::SourceFile> file = db.existing_source_file(full->native());
    if (!file) {
      fail(db::read_failure_text(full->native(), file.error().message));
      continue;
    }
    const std::string path = db.SourceFile_data(*file).str();
    // Failures recorded from here on carry the disk's spelling too. If the disk's path gives no
    // URI, the one made from the reference stays in use.
    if (std::optional<Url> on_disk = file_uri_from_path(path)) uri = std::move(on_disk);
    utils::Result<std::string> text = project_file_text(db, *file);
    if (!text) {
      fail(text.error().message);
      continue;
    }
    utils::Result<msbuild::ProjectFileInfo> project = msbuild::read_dproj(*text);
    if (!project) {
      fail(parse_failure(path, project.error()).message);
      continue;
    }
    utils::Result<ProjectInfo> info = load_project_file(*uri, path, *project);
    if (!info) {
      fail(info.error().message);
      continue;
    }
    // Unlike the failures above, this one doesn't end the member. It has to be checked before
    // `info` is moved into the list.
    if (std::optional<ProjectLoadFailure> missing_main = missing_main_source(*info, path))
      out.failures.push_back(std::move(*missing_main));
    out.projects.push_back(std::move(*info));
  }
  return out;
}

// Loads one project or group file and makes it the workspace. An error in reading or parsing that
// file fails the request, whereas errors in the members of a group are listed in `failures` and
// the request succeeds, even if no member could be loaded.
RequestResult<LoadWorkspaceResponse> handle_load_workspace(Server& server, LoadWorkspaceParams params) {
  // Comes before any check, so a load that fails has still cleared the maps, while the group and
  // the active project change only in apply_workspace.
  reset_workspace_maps(server);
  if (!params.uris || params.uris->size() != 1) return Failure("Single project file is required.");
  const Url& uri = params.uris->front();
  RequestResult<types::SourceFile> mapped = source_file_for_uri_create(server, uri);
  if (auto* failure = std::get_if<Failure>(&mapped)) return std::move(*failure);
  const types::SourceFile file = std::get<types::SourceFile>(mapped);
  db::Database& db = *server.database;
  const std::string path = db.SourceFile_data(file).str();
  const ProjectFileKind kind = project_file_kind(path);
  if (kind == ProjectFileKind::Unsupported) return Failure("Unsupported project file type. '" + path + "'");

  utils::Result<std::string> text = project_file_text(db, file);
  if (!text) return Failure(text.error().message);

  // The answer names the file as the disk spells it, whatever the request's letter case.
  const Url uri_on_disk = file_uri_from_path(path).value_or(uri);
  LoadWorkspaceResponse response;
  WorkspaceInfo& workspace = response.workspace;
  if (kind == ProjectFileKind::Project) {
    utils::Result<msbuild::ProjectFileInfo> project = msbuild::read_dproj(*text);
    if (!project) return Failure(parse_failure(path, project.error()).message);
    utils::Result<ProjectInfo> info = load_project_file(uri_on_disk, path, *project);
    if (!info) return Failure(info.error().message);
    // `failures` stays unset when there is nothing to report, here as well as for a group.
    if (std::optional<ProjectLoadFailure> missing_main = missing_main_source(*info, path))
      response.failures = std::vector<ProjectLoadFailure>{std::move(*missing_main)};
    workspace.projects.push_back(WorkspaceItem{std::move(*info)});
    // Must be the same URI as in `info`, since apply_workspace finds the marked project by
    // comparing the serialised texts.
    workspace.active_project = ProjectIdentifier{uri_on_disk};
  } else {
    utils::Result<std::vector<msbuild::GroupProjectEntry>> references = msbuild::read_groupproj(*text);
    if (!references) return Failure(parse_failure(path, references.error()).message);
    std::string_view folder = msbuild::parent_folder(path).value_or("");
    GroupProjects loaded = load_group_projects(server, *references, folder);
    // Read before the list is moved into the group below. The first member that loaded is chosen,
    // which need not be the first one listed: if the first of three fails, the second becomes
    // active.
    if (!loaded.projects.empty()) workspace.active_project = ProjectIdentifier{loaded.projects.front().uri};
    if (!loaded.failures.empty()) response.failures = std::move(loaded.failures);
    const std::string name(db::project_model::file_stem(path));
    workspace.projects.push_back(WorkspaceItem{ProjectGroupInfo{uri_on_disk, name, std::move(loaded.projects), {}}});
  }
  // Changes the response as well, through the reference `workspace`, so it has to run before the
  // return.
  apply_workspace(server, workspace);
  return response;
}

// Gives 0 both when the URI maps to no source file, which is logged, and when no project of the
// group matches. It searches the group in the database, so that must be set first.
types::Project find_project_by_uri(Server& server, const Url& uri) {
  RequestResult<types::SourceFile> mapped = source_file_for_uri(server, uri);
  if (auto* failure = std::get_if<Failure>(&mapped)) {
    CORVANE_LOG(Warn, kWorkspaceTarget, "Failed to get source project from uri: {}", failure->text());
    return types::Project{};
  }
  return project_of_file(server, std::get<types::SourceFile>(mapped), ProjectMatch::ProjectFileOrMainSource);
}

// Builds the group from what the client sent, without evaluating any project file. A project whose
// files can't be mapped is logged and skipped, and the rest are still added.
void handle_did_open_project_group(Server& server, DidOpenProjectGroupParams params) {
  reset_workspace_maps(server);
  db::Database& db = *server.database;
  std::vector<types::Project> ids;
  for (ProjectInfo& project : params.project_group.projects) {
    RequestResult<types::SourceFile> project_file = source_file_for_uri_create(server, project.uri);
    // If the project file failed, its failure is handed on as the result for the main source, so
    // the single check below covers both. Past that check `project_file` is sure to hold a source
    // file.
    RequestResult<types::SourceFile> main = std::holds_alternative<Failure>(project_file)
                                                ? std::move(project_file)
                                                : source_file_for_uri_create(server, project.main_source);
    if (auto* failure = std::get_if<Failure>(&main)) {
      CORVANE_LOG_FIELDS(Warn, kWorkspaceTarget, "Failed to add project.", {utils::log::field("e", failure->text())});
      continue;
    }
    const types::SourceFile main_file = std::get<types::SourceFile>(main);
    // The client may send the text of the main source along; it then becomes the file's text and
    // the file is marked open.
    if (project.main_source_document) {
      set_file_text(server, main_file, std::move(project.main_source_document->text));
      set_file_open(server, main_file, true);
    }
    db::FrameworkType framework =
        parse_framework_type(project.framework_type.value_or("")).value_or(db::FrameworkType::None);
    // Stays empty when the client sends no active configuration or one without properties.
    msbuild::PropertyMap properties;
    if (project.active_configuration && project.active_configuration->properties)
      for (auto& [name, value] : *project.active_configuration->properties) properties.set(name, std::move(value));
    db::BuildConfiguration configuration{runestr::RuneStr(project.current_config), std::move(properties),
                                         project_platform(project.current_platform)};
    ids.push_back(db.new_Project(db::ProjectData{main_file, runestr::RuneStr(project.name),
                                                 {std::move(configuration)},
                                                 std::get<types::SourceFile>(project_file), framework}));
  }
  CORVANE_LOG(Debug, kWorkspaceTarget, "{}", ids_text(ids));
  db.set_ProjectGroup(db::ProjectGroupData{ids});
  // Has to follow set_ProjectGroup, because the search goes through the new group. Unlike
  // apply_workspace there is no fallback to the last project: if the client names none, or one
  // that is not found, none is active.
  server.active_project = params.active_project ? find_project_by_uri(server, params.active_project->uri)
                                                : types::Project{};
  CORVANE_LOG(Debug, kWorkspaceTarget, "{}", optional_id_text(server.active_project));
}

// Empties only the set of open files; the project group and the active project stay as they are.
void handle_did_close_project_group(Server& server, DidCloseProjectGroupParams) {
  server.database->set_OpenFiles(db::OpenFilesData{});
}

// Only a project file names a project here (a main source does not); any
// other file clears the active project.
void handle_did_change_active_project(Server& server, DidChangeActiveProjectParams params) {
  RequestResult<types::SourceFile> mapped = source_file_for_uri(server, params.project.uri);
  // A URI that maps to no source file leaves the active project unchanged, unlike a mapped file
  // that is no project file, which clears it below.
  if (auto* failure = std::get_if<Failure>(&mapped)) {
    CORVANE_LOG_FIELDS(Warn, kWorkspaceTarget, "Invalid project uri.", {utils::log::field("e", failure->text())});
    return;
  }
  server.active_project = project_of_file(server, std::get<types::SourceFile>(mapped), ProjectMatch::ProjectFile);
  CORVANE_LOG(Debug, kWorkspaceTarget, "Active project changed: {}", optional_id_text(server.active_project));
}

void handle_did_change_project_group(Server&, DidChangeProjectGroupParams) {}

// Evaluates one project anew under the given configuration and platform and stores the result. The
// platform also becomes that of the server's options, whether or not the project is the active
// one.
void handle_did_change_configuration(Server& server, DidChangeProjectConfigurationParams params) {
  RequestResult<types::SourceFile> mapped = source_file_for_uri(server, params.project.uri);
  if (auto* failure = std::get_if<Failure>(&mapped)) {
    CORVANE_LOG_FIELDS(Warn, kWorkspaceTarget, "Invalid project uri.", {utils::log::field("e", failure->text())});
    return;
  }
  const types::SourceFile file = std::get<types::SourceFile>(mapped);
  db::Database& db = *server.database;
  const std::vector<types::Project>& group = db.ProjectGroup().projects;
  // `member` selects the field to compare, so both searches below share one lambda.
  auto by = [&](types::SourceFile db::ProjectData::*member) {
    return std::find_if(group.begin(), group.end(),
                        [&](types::Project p) { return db.Project_data(p).*member == file; });
  };
  // The whole group is searched by project file before any main source is considered. If a file is
  // the main source of the first project and the project file of the second, the second is chosen,
  // whereas project_of_file would return the first.
  auto found = by(&db::ProjectData::project_file);
  if (found == group.end()) found = by(&db::ProjectData::main_source);
  if (found == group.end()) {
    CORVANE_LOG(Warn, kWorkspaceTarget, "Project not found.");
    return;
  }
  const types::Project project = *found;
  const types::SourceFile listed = db.Project_data(project).project_file;
  // An id of 0 means that the project lists no project file; the file named in the request is
  // evaluated in its place.
  const types::SourceFile project_file = listed.value != 0 ? listed : file;

  // Evaluating reads only the environment's variables, so it may come first.
  db::BuildConfiguration configuration =
      evaluate_configuration(db, project_file, params.configuration.name, params.configuration.platform);
  // Already passed through project_platform, so an unknown platform name reaches the options as
  // Win32.
  const options::Platform platform = configuration.platform;
  // Skipped when the platform is the same, so that the options are not set again without a change.
  if (platform != db.EnvOptions().platform) {
    // A copy is changed and set back as a whole, which keeps the environment variables and the
    // other options.
    db::EnvOptionsData env = db.EnvOptions();
    env.platform = platform;
    CORVANE_LOG(Debug, kWorkspaceTarget, "EnvOptions platform: {}", options::platform_name(platform));
    db.set_EnvOptions(std::move(env));
  }
  CORVANE_LOG(Debug, kWorkspaceTarget, "Configuration of Project({}): {} {}", project.value,
              configuration.name.view(), options::platform_name(configuration.platform));
  // Comes last because `configuration` is moved from here, after the log line has used it. The
  // project is still named by the same id, so neither the group nor the active project needs an
  // update.
  db.set_Project_configuration(project, std::move(configuration));
}

}  // namespace server::workspace
