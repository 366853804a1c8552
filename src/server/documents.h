// The steps that every request naming a document shares: the `SourceFile` of
// a document URI, the project that analyses the file, and the file's unit in
// that project.
#pragma once

#include "server/router.h"
#include "server/url.h"
#include "types/ids.h"

namespace db {
class QueryDb;
}

namespace server {

class Server;

inline constexpr std::string_view kNoActiveProject = "No active project.";

// The file of a document URI: the document map first, else the URI's path
// made into a `SourceFile`, entered into the document map and the database's
// path map. Fails with the conversion text for a URI that names no file, or
// with the database's failure.
RequestResult<types::SourceFile> source_file_for_uri(Server& server, const Url& uri);

struct ProjectFile {
  types::Project project;
  types::SourceFile file;
};

// The active project when it contains the file, else the first project of
// the group that does, else the active project; "No active project." when
// there is none at all.
RequestResult<ProjectFile> project_for_file(Server& server, types::SourceFile file);

// The file of a document that a request names, with its project: the file
// must be on the disk and not a folder, unless the client gave its text;
// otherwise the failure names the path.
RequestResult<ProjectFile> document_of_request(Server& server, const Url& uri);

// The unit that analyses the file within the project's package: the main
// unit for the project's main source, else the package's unit of that file
// name, else the unit the package resolves for the name; a unit found bound
// to another file gives the file a unit of its own.
types::UnitInfo resolve_file_unit(types::Project project, types::SourceFile file, db::QueryDb& db);

// Both halves of the file's unit.
types::UnitModule unit_module_of_file(types::Project project, types::SourceFile file, db::QueryDb& db);

}  // namespace server
