// What the commands on a project's files share: opening the project and a
// file of it, positions read as FILE:LINE:COL with one-based numbers, and
// declarations printed one per line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/symbols.h"
#include "types/ids.h"

namespace db {
class QueryDb;
class Database;
}

namespace pasprobe {

// A decimal number that fills the whole text.
std::optional<uint32_t> number(std::string_view text);

struct Place {
  std::string file;
  uint32_t line = 0, column = 0;  // one-based
};

// FILE:LINE:COL, split at the last two colons; none for a zero line or column.
std::optional<Place> read_place(std::string_view text);

// "line:col-line:col", one-based.
std::string range_text(const db::LineRange& r);

// The project of a .dproj file, or none after "pasprobe: <failure>" on stderr.
std::optional<types::Project> open_project(db::Database& db, std::string_view dproj);
// The source file of a path (made absolute), or none after the failure on stderr.
std::optional<types::SourceFile> open_source_file(db::Database& db, std::string_view path);

// "path:range name range: declaration".
void print_location(db::QueryDb& db, const db::DeclLocation& location, std::string_view declaration);

}  // namespace pasprobe
