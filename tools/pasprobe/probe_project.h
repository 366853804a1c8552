// Loading a .dproj file into a database, for the commands that work on a project.
#pragma once

#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/entries.h"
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

// A one-based place in a file, written FILE:LINE:COL.
struct Place {
  std::string file;
  uint32_t line = 0, column = 0;
};
// Split at the last two colons; none unless both numbers are positive.
std::optional<Place> read_place(std::string_view text);
// The source file of the place's path, made absolute.
utils::Result<types::SourceFile> place_file(db::Database& db, const Place& place);

// A place found in a file of the project: its request position and byte offset.
struct PlaceInProject {
  analysis::DocumentPosition position;
  uint32_t offset = 0;
};
// None when the file cannot be read (reported on stderr, `status` 1) or the
// line is past its end ("no such line" on stdout, `status` 0).
std::optional<PlaceInProject> locate_place(db::Database& db, types::Project project, const Place& place, int& status);

}  // namespace pasprobe
