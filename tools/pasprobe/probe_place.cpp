/*
 * Shared helpers that turn command-line text into database objects and print source positions
 * back. A path is made absolute before it is looked up, and a project goes through load_project
 * with its default configuration and platform. Failures are written to stderr here and come back
 * as an empty optional, so a caller has no message left to print. Text places are one-based while
 * db::LineRange counts from zero, and range_text does that conversion.
 */
#include "probe_place.h"

#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include <filesystem>

#include "db/database.h"
#include "probe_project.h"
#include "utils/fs.h"

namespace pasprobe {

std::optional<uint32_t> number(std::string_view text) {
  uint32_t n = 0;
  // from_chars takes no sign or leading space, and reports empty text and values above 4294967295
  // through ec. The end check rejects a tail: "12x" stops at the x.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::optional<types::Project> open_project(db::Database& db, std::string_view dproj) {
  utils::Result<types::Project> project = load_project(db, ProjectArgs{std::string(dproj), std::nullopt, std::nullopt});
  if (!project) {
    std::fprintf(stderr, "pasprobe: %s\n", project.error().message.c_str());
    return std::nullopt;
  }
  return *project;
}

std::optional<types::SourceFile> open_source_file(db::Database& db, std::string_view path) {
  std::string absolute =
      utils::fs::normalize_path_lexically(std::filesystem::absolute(std::filesystem::path(path))).string();
  utils::Result<types::SourceFile> file = db.source_file_for_path(absolute);
  if (!file) {
    std::fprintf(stderr, "pasprobe: %s\n", file.error().message.c_str());
    return std::nullopt;
  }
  return *file;
}

std::optional<Place> read_place(std::string_view text) {
  // Splitting from the right keeps a drive colon in the file: "C:\a.pas:12:5" gives "C:\a.pas", 12
  // and 5. The test for zero must come before second - 1, which would wrap around.
  std::size_t second = text.rfind(':');
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  std::size_t first = text.rfind(':', second - 1);
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  std::optional<uint32_t> line = number(text.substr(first + 1, second - first - 1));
  std::optional<uint32_t> column = number(text.substr(second + 1));
  if (!line || !column || *line == 0 || *column == 0) return std::nullopt;
  return Place{std::string(text.substr(0, first)), *line, *column};
}

std::string range_text(const db::LineRange& r) {
  return fmt::format("{}:{}-{}:{}", r.start_line + 1, r.start_character + 1, r.end_line + 1, r.end_character + 1);
}

void print_location(db::QueryDb& db, const db::DeclLocation& location, std::string_view declaration) {
  std::printf("%s:%s name %s: %.*s\n", std::string(db.SourceFile_data(location.file).view()).c_str(),
              range_text(location.range).c_str(), range_text(location.selection_range).c_str(),
              int(declaration.size()), declaration.data());
}

}  // namespace pasprobe
