// Loading a .dproj file into a database, for the commands that work on a
// project, and the FILE:LINE:COL places they ask about.
#pragma once

#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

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

struct Place {
  std::string file;
  uint32_t line = 0, column = 0;  // one-based
};

// FILE:LINE:COL, split at the last two colons; none for anything else.
std::optional<Place> read_place(std::string_view text);

// The source file of a place's path (made absolute).
utils::Result<types::SourceFile> place_file(db::Database& db, const Place& place);

}  // namespace pasprobe
