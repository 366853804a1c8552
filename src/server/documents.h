// The steps that every request naming a document shares: the `SourceFile` of
// a document URI and the project that analyses the file.
#pragma once

#include "server/router.h"
#include "server/url.h"
#include "types/ids.h"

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

}  // namespace server
