// The workspace: "halvik/workspace/load" reads a .dproj or .groupproj from
// disk and makes its projects the database's project group; the project-group
// notifications do the same from what the client reports; a configuration
// change switches one project's configuration and platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/records.h"
#include "msbuild/project_file.h"
#include "options/version.h"
#include "server/protocol_workspace.h"
#include "server/router.h"
#include "types/ids.h"
#include "utils/result.h"

namespace db {
class Database;
}

namespace server {

class Server;

namespace workspace {

enum class ProjectFileKind : uint8_t { ProjectGroup, Project, Unsupported };

// By the extension of the path's last component, ASCII case ignored.
ProjectFileKind project_file_kind(std::string_view path);

// "none", "vcl", "fmx", "fmi", "dotnet" in any letter case; none for any other text.
std::optional<db::FrameworkType> parse_framework_type(std::string_view text);

// The target platform a project file's platform name stands for: the
// platform's own name in any letter case, or one of the names real project
// files use for it ("Android", "iOSDevice", "iOSSimulator", "iOSSimARM64").
// Any other name gives Win32 with one log line.
options::Platform project_platform(std::string_view text);

// The configuration in force for that configuration name and platform name:
// the project file's MSBuild properties evaluated with the environment of
// `EnvOptions`. A file that does not parse gives no properties; it never fails.
db::BuildConfiguration evaluate_configuration(db::Database& db, types::SourceFile project_file,
                                              std::string_view configuration, std::string_view platform);

// The text of a project or group file through the database; fails with the
// system's text for a path that cannot be read, "Failed to read directory as
// file: PATH" for a folder, and the decoder's text for a file that is not
// UTF-8 as written (logged as a warning).
utils::Result<std::string> project_file_text(db::Database& db, types::SourceFile file);

// The record of a project read from its file; the main source is named as
// the disk spells it (as the project writes it when it is missing).
utils::Result<ProjectInfo> load_project_file(const Url& uri, std::string_view path,
                                             const msbuild::ProjectFileInfo& project);

struct GroupProjects {
  std::vector<ProjectInfo> projects;
  std::vector<ProjectLoadFailure> failures;
};
// The group's members that load, in reference order, and why the others did
// not. A member is found in any letter case and named as the disk spells it.
GroupProjects load_group_projects(Server& server, const std::vector<msbuild::GroupProjectEntry>& references,
                                  std::string_view folder);

RequestResult<LoadWorkspaceResponse> handle_load_workspace(Server& server, LoadWorkspaceParams params);

// The first project of the group whose project file, else whose main source,
// is the URI's file; 0 when none is (or the URI names no file).
types::Project find_project_by_uri(Server& server, const Url& uri);

void handle_did_open_project_group(Server& server, DidOpenProjectGroupParams params);
void handle_did_close_project_group(Server& server, DidCloseProjectGroupParams params);
void handle_did_change_active_project(Server& server, DidChangeActiveProjectParams params);
void handle_did_change_project_group(Server& server, DidChangeProjectGroupParams params);
void handle_did_change_configuration(Server& server, DidChangeProjectConfigurationParams params);

}  // namespace workspace
}  // namespace server
