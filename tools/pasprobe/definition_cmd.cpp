// pasprobe definition PROJECT.dproj FILE:LINE:COL [--type|--containing]:
// the declarations that definition (type definition, containing
// declaration) finds at a one-based position of a file of the project, each
// as "path:line:col-line:col name line:col-line:col: declaration".
// pasprobe definition PROJECT.dproj --sample N [--seed S]: definition at N
// identifier positions drawn from the project's units, with the share that
// finds a target and the reasons for none.
#include <cstdio>
#include <map>
#include <random>


#include "analysis/entries.h"
#include "db/database.h"
#include "db/project_model.h"
#include "lexer/keyword_table.h"
#include "probe.h"
#include "probe_place.h"
#include "quern/panic.h"
#include "server/position_requests.h"
#include "types/unit.h"
#include "utils/ascii.h"

namespace pasprobe {

void install_stderr_log();  // cond_cmd.cpp

namespace {

constexpr std::string_view kUsage =
    "definition PROJECT.dproj (FILE:LINE:COL [--type|--containing] | --sample N [--seed S])";

enum class Ask { Definition, Type, Containing };

// Why a definition request answers nothing, or "target".
std::string outcome(db::Database& db, types::Project project, types::SourceFile file, uint32_t offset) {
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, project, file);
  db.set_kibitz(db::Kibitz{unit, server::identifier_end(db, file, offset), db::KibitzMode::Definition});
  std::string reason;
  try {
    std::optional<sema::KibitzResult> result = analysis::run_kibitz(db, project, file);
    if (!result) {
      reason = "the parse did not stop at the cursor";
    } else if (!result->context.sym) {
      reason = "no symbol at the cursor";
    } else {
      analysis::KibitzTarget target = analysis::kibitz_target(db, *result);
      reason = std::holds_alternative<std::vector<analysis::DeclTarget>>(target) ? "target"
                                                                                 : "no declaration location";
    }
  } catch (const utils::Panic& panic) {
    reason = "panic: " + panic.message;
  }
  db.set_kibitz(std::nullopt);
  return reason;
}

int run_sample(db::Database& db, types::Project project, uint32_t count, uint32_t seed) {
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
  for (const auto& [file, offset] : places) ++reasons[outcome(db, project, file, offset)];
  std::printf("positions: %zu\n", places.size());
  std::vector<std::pair<uint32_t, std::string>> sorted;
  for (const auto& [reason, n] : reasons) sorted.emplace_back(n, reason);
  std::sort(sorted.rbegin(), sorted.rend());
  for (const auto& [n, reason] : sorted)
    std::printf("%6.2f%% %u %s\n", 100.0 * n / double(places.size()), n, reason.c_str());
  return 0;
}

int run_definition(std::span<const std::string_view> args) {
  std::optional<std::string> project_file;
  std::optional<Place> place;
  std::optional<uint32_t> sample;
  uint32_t seed = 1;
  Ask ask = Ask::Definition;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--type") {
      ask = Ask::Type;
    } else if (args[i] == "--containing") {
      ask = Ask::Containing;
    } else if ((args[i] == "--sample" || args[i] == "--seed") && i + 1 < args.size()) {
      std::optional<uint32_t> n = number(args[i + 1]);
      if (!n) return usage_error(kUsage);
      if (args[i] == "--sample") sample = n;
      else seed = *n;
      ++i;
    } else if (!project_file) {
      project_file = std::string(args[i]);
    } else if (!place) {
      place = read_place(args[i]);
      if (!place) return usage_error(kUsage);
    } else {
      return usage_error(kUsage);
    }
  }
  if (!project_file || (!place && !sample) || (place && sample)) return usage_error(kUsage);
  install_stderr_log();
  db::Database db;
  std::optional<types::Project> project = open_project(db, *project_file);
  if (!project) return 1;
  if (sample) return run_sample(db, *project, *sample, seed);

  std::optional<types::SourceFile> file = open_source_file(db, place->file);
  if (!file) return 1;
  const analysis::DocumentPosition position{*project, *file, place->line - 1, place->column - 1};
  std::optional<source::FileOffset> offset = analysis::position_to_offset(db, position);
  if (!offset) {
    std::printf("no such line\n");
    return 0;
  }
  if (ask == Ask::Containing) {
    std::optional<db::DeclLocation> found = analysis::containing_declaration(db, position);
    if (found) print_location(db, *found, "");
    else std::printf("nothing\n");
    return 0;
  }
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, *project, *file);
  const db::KibitzMode mode = ask == Ask::Type ? db::KibitzMode::TypeDefinition : db::KibitzMode::Definition;
  db.set_kibitz(db::Kibitz{unit, server::identifier_end(db, *file, offset->offset), mode});
  std::vector<analysis::DeclTarget> targets = analysis::definition_targets(db, *project, *file);
  db.set_kibitz(std::nullopt);
  if (targets.empty()) std::printf("nothing\n");
  for (const analysis::DeclTarget& t : targets) print_location(db, t.location, t.declaration);
  return 0;
}

ProbeCommand kDefinition{"definition", kUsage, &run_definition};

}  // namespace
}  // namespace pasprobe
