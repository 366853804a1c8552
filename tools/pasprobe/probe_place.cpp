#include "probe_place.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "lexer/keyword_table.h"
#include "probe.h"
#include "probe_project.h"
#include "server/position_requests.h"
#include "types/unit.h"
#include "utils/ascii.h"
#include "utils/fs.h"

namespace pasprobe {

std::optional<uint32_t> parse_number(std::string_view text) {
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::optional<Place> read_place(std::string_view text) {
  std::size_t second = text.rfind(':');
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  std::size_t first = text.rfind(':', second - 1);
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  std::optional<uint32_t> line = parse_number(text.substr(first + 1, second - first - 1));
  std::optional<uint32_t> column = parse_number(text.substr(second + 1));
  if (!line || !column || *line == 0 || *column == 0) return std::nullopt;
  return Place{std::string(text.substr(0, first)), *line, *column};
}

std::string range_text(const db::LineRange& r) {
  return fmt::format("{}:{}-{}:{}", r.start_line + 1, r.start_character + 1, r.end_line + 1, r.end_character + 1);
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

void print_location(db::QueryDb& db, const db::DeclLocation& location, std::string_view declaration) {
  std::printf("%s:%s name %s: %.*s\n", std::string(db.SourceFile_data(location.file).view()).c_str(),
              range_text(location.range).c_str(), range_text(location.selection_range).c_str(),
              int(declaration.size()), declaration.data());
}

int run_position_sample(db::Database& db, types::Project project, uint32_t count, uint32_t seed,
                        const PlaceOutcome& outcome) {
  std::vector<types::SourceFile> files;
  types::Package package = db.fetch<db::queries::Project_package>(project);
  for (const auto& [_, info] : db.fetch<db::queries::package_units>(package).units) {
    const types::UnitInfoData& data = db.UnitInfo_data(info);
    if (data.file.kind == types::UnitFileKind::Source) files.push_back(data.file.file);
  }
  files.push_back(db.Project_data(project).main_source);
  // Every identifier start of every file (in comments and strings too), then a sample of them.
  std::vector<std::pair<types::SourceFile, uint32_t>> places;
  for (types::SourceFile file : files) {
    const std::string& text = db.SourceFile_text(file);
    for (uint32_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      bool starts = (utils::ascii::is_letter(char(c)) || c == '_') &&
                    (i == 0 || !server::is_identifier_byte(static_cast<unsigned char>(text[i - 1])));
      if (!starts) continue;
      // Reserved words are no identifiers.
      uint32_t end = server::identifier_end(db, file, i).offset;
      std::optional<lexer::KeywordMatch> word = lexer::lookup_keyword(std::string_view(text).substr(i, end - i));
      if (!word || word->kind == lexer::TokenKind::Directive) places.emplace_back(file, i);
    }
  }
  if (places.empty()) {
    std::printf("no identifiers\n");
    return 1;
  }
  std::mt19937 random(seed);
  std::shuffle(places.begin(), places.end(), random);
  if (places.size() > count) places.resize(count);
  std::map<std::string, uint32_t> reasons;
  for (const auto& [file, offset] : places) ++reasons[outcome(file, offset)];
  std::printf("positions: %zu\n", places.size());
  std::vector<std::pair<uint32_t, std::string>> sorted;
  for (const auto& [reason, n] : reasons) sorted.emplace_back(n, reason);
  std::sort(sorted.rbegin(), sorted.rend());
  for (const auto& [n, reason] : sorted)
    std::printf("%6.2f%% %u %s\n", 100.0 * n / double(places.size()), n, reason.c_str());
  return 0;
}

void install_stderr_log();  // cond_cmd.cpp

int run_place_command(std::span<const std::string_view> args, const PlaceCommand& command) {
  std::optional<std::string> project_file;
  std::optional<Place> place;
  std::optional<uint32_t> sample;
  uint32_t seed = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--sample" || args[i] == "--seed") && i + 1 < args.size()) {
      std::optional<uint32_t> n = parse_number(args[i + 1]);
      if (!n) return usage_error(command.usage);
      if (args[i] == "--sample") sample = n;
      else seed = *n;
      ++i;
    } else if (args[i].starts_with("--")) {
      if (!command.flag || !command.flag(args[i])) return usage_error(command.usage);
    } else if (!project_file) {
      project_file = std::string(args[i]);
    } else if (!place) {
      place = read_place(args[i]);
      if (!place) return usage_error(command.usage);
    } else {
      return usage_error(command.usage);
    }
  }
  if (!project_file || (!place && !sample) || (place && sample) || (sample && !command.outcome))
    return usage_error(command.usage);
  install_stderr_log();
  db::Database db;
  std::optional<types::Project> project = open_project(db, *project_file);
  if (!project) return 1;
  if (sample)
    return run_position_sample(db, *project, *sample, seed, [&](types::SourceFile file, uint32_t offset) {
      return command.outcome(db, *project, file, offset);
    });
  std::optional<types::SourceFile> file = open_source_file(db, place->file);
  if (!file) return 1;
  const analysis::DocumentPosition position{*project, *file, place->line - 1, place->column - 1};
  std::optional<source::FileOffset> offset = analysis::position_to_offset(db, position);
  if (!offset) {
    std::printf("no such line\n");
    return 0;
  }
  return command.answer(db, position, offset->offset);
}

}  // namespace pasprobe
