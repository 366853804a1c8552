// Loading a .dproj file into a database, for the commands that work on a project.
#pragma once

#include <optional>
#include <string>

#include "db/database.h"
#include "utils/result.h"

namespace pasprobe {

struct ProjectArgs {
  std::string file;
  std::optional<std::string> config, platform;
};

// The project of a .dproj file, evaluated for one configuration and platform
// (the file's current ones by default), stored as the group's only project.
utils::Result<types::Project> load_project(db::Database& db, const ProjectArgs& args);

}  // namespace pasprobe
