// What the commands on a project's files share: positions read as
// FILE:LINE:COL with one-based numbers, opening the project and a file of
// it, and declarations printed one per line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "analysis/entries.h"
#include "db/symbols.h"
#include "types/ids.h"

namespace db {
class QueryDb;
class Database;
}

namespace pasprobe {

struct Place {
  std::string file;
  uint32_t line = 0, column = 0;  // one-based
};

// A whole decimal number.
std::optional<uint32_t> parse_number(std::string_view text);

// FILE:LINE:COL, split at the last two colons; line and column from 1.
std::optional<Place> read_place(std::string_view text);

// "line:col-line:col", one-based.
std::string range_text(const db::LineRange& r);

// The project of a .dproj file, or none after "pasprobe: <failure>" on stderr.
std::optional<types::Project> open_project(db::Database& db, std::string_view dproj);
// The source file of a path (made absolute), or none after the failure on stderr.
std::optional<types::SourceFile> open_source_file(db::Database& db, std::string_view path);

// "path:range name range: declaration".
void print_location(db::QueryDb& db, const db::DeclLocation& location, std::string_view declaration);

// What a request answers at a byte offset of a file ("target", or why none).
using PlaceOutcome = std::function<std::string(types::SourceFile, uint32_t)>;

// The commands of the form NAME PROJECT.dproj (FILE:LINE:COL [FLAGS] |
// --sample N [--seed S]): `flag` takes the command's own flags (false for
// an unknown one); `answer` prints the answer at a position inside the file
// (its byte offset given) and returns the exit status; `outcome` classifies
// the answer at a sampled offset (without it --sample is refused). Loads the project, reports failures and
// "no such line".
struct PlaceCommand {
  std::string_view usage;
  std::function<bool(std::string_view)> flag;
  std::function<int(db::Database&, const analysis::DocumentPosition&, uint32_t)> answer;
  std::function<std::string(db::Database&, types::Project, types::SourceFile, uint32_t)> outcome;
};
int run_place_command(std::span<const std::string_view> args, const PlaceCommand& command);

// Asks at `count` identifier starts drawn with `seed` from the project's
// units and prints the share of each outcome.
int run_position_sample(db::Database& db, types::Project project, uint32_t count, uint32_t seed,
                        const PlaceOutcome& outcome);

}  // namespace pasprobe
