/*
 * Leads a request from its document URI to the file and on to the project that analyses it.
 * `document_of_request` chains the two lookups with a disk check between them and hands on the
 * first failure it meets. The server's document map and the database's path map are filled on the
 * first successful lookup, so later requests for the same URI skip the path conversion.
 */
#include "server/documents.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "db/database.h"
#include "db/project_model.h"
#include "server/server.h"
#include "server/uri_path.h"

namespace server {

RequestResult<types::SourceFile> source_file_for_uri(Server& server, const Url& uri) {
  if (auto known = server.documents.find(uri.href()); known != server.documents.end()) return known->second;
  std::optional<std::string> path = file_path_from_uri(uri);
  if (!path) return Failure(uri_not_a_file_path_text(uri));
  utils::Result<types::SourceFile> file = server.database->source_file_for_path(*path);
  if (!file) return Failure(fmt::format("Invalid file path `{}`: {}", *path, file.error().message));
  // Reached only on success: a URI that failed leaves no entry and is tried afresh next time.
  server.documents.emplace(uri.href(), *file);
  server.database->register_file_path(*path, *file);
  return *file;
}

RequestResult<ProjectFile> project_for_file(Server& server, types::SourceFile file) {
  const types::Project active = server.active_project;
  // Asked first so that a file shared by several projects stays with the active one.
  if (active && db::project_model::project_contains_file(*server.database, active, file))
    return ProjectFile{active, file};
  std::optional<types::Project> found;
  {
    // The inner block ends the snapshot's life as soon as the search is done.
    db::DatabaseSnapshot snapshot = server.database->snapshot();
    found = db::project_model::find_project_containing_file(snapshot, file);
  }
  if (found) return ProjectFile{*found, file};
  // No project contains the file, yet it is still analysed, under the active project.
  if (active) return ProjectFile{active, file};
  return Failure(std::string(kNoActiveProject));
}

RequestResult<ProjectFile> document_of_request(Server& server, const Url& uri) {
  RequestResult<types::SourceFile> file = source_file_for_uri(server, uri);
  if (auto* failure = std::get_if<Failure>(&file)) return *failure;
  const types::SourceFile source = std::get<types::SourceFile>(file);
  // A buffer the client has sent needs no file on the disk, so an unsaved document passes.
  if (!server.client_texts.contains(source)) {
    const std::string_view path = server.database->SourceFile_data(source).view();
    // This overload does not throw; a missing path comes back as a `not_found` status, which the
    // `exists` test reports.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), ec);
    // Tested before existence, since a folder exists too and would otherwise pass as a file.
    if (std::filesystem::is_directory(status)) return Failure(fmt::format("Not a file but a folder: `{}`", path));
    if (!std::filesystem::exists(status)) return Failure(fmt::format("File not found: `{}`", path));
  }
  return project_for_file(server, source);
}

types::UnitInfo resolve_file_unit(types::Project project, types::SourceFile file, db::QueryDb& db) {
  return db::project_model::resolve_file_unit(db, project, file);
}

types::UnitModule unit_module_of_file(types::Project project, types::SourceFile file, db::QueryDb& db) {
  return db::project_model::unit_module_of_file(db, project, file);
}

}  // namespace server
