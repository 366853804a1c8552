#include <charconv>
#include <cstdio>
#include <filesystem>

#include "probe_project.h"
#include "utils/fs.h"

namespace pasprobe {
namespace {

std::optional<uint32_t> positive(std::string_view text) {
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size() || n == 0) return std::nullopt;
  return n;
}

}  // namespace

std::optional<Place> read_place(std::string_view text) {
  std::size_t second = text.rfind(':');
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  std::size_t first = text.rfind(':', second - 1);
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  std::optional<uint32_t> line = positive(text.substr(first + 1, second - first - 1));
  std::optional<uint32_t> column = positive(text.substr(second + 1));
  if (!line || !column) return std::nullopt;
  return Place{std::string(text.substr(0, first)), *line, *column};
}

utils::Result<types::SourceFile> place_file(db::Database& db, const Place& place) {
  std::string path =
      utils::fs::normalize_path_lexically(std::filesystem::absolute(std::filesystem::path(place.file))).string();
  return db.source_file_for_path(path);
}

std::optional<PlaceInProject> locate_place(db::Database& db, types::Project project, const Place& place, int& status) {
  utils::Result<types::SourceFile> file = place_file(db, place);
  if (!file) {
    std::fprintf(stderr, "pasprobe: %s\n", file.error().message.c_str());
    status = 1;
    return std::nullopt;
  }
  const analysis::DocumentPosition position{project, *file, place.line - 1, place.column - 1};
  std::optional<source::FileOffset> offset = analysis::position_to_offset(db, position);
  if (!offset) {
    std::printf("no such line\n");
    status = 0;
    return std::nullopt;
  }
  return PlaceInProject{position, offset->offset};
}

}  // namespace pasprobe
