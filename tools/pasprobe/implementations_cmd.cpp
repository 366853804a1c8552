// pasprobe implementations PROJECT.dproj FILE:LINE:COL: the implementations
// of the symbol at a one-based position of a file of the project, searched
// over the project's package, each as "path:line:col-line:col name
// line:col-line:col: declaration"; "nothing" when there is none.
#include <cstdio>

#include "analysis/entries.h"
#include "analysis/implementations.h"
#include "db/database.h"
#include "db/project_model.h"
#include "probe.h"
#include "probe_place.h"
#include "server/position_requests.h"

namespace pasprobe {

void install_stderr_log();  // cond_cmd.cpp

namespace {

constexpr std::string_view kUsage = "implementations PROJECT.dproj FILE:LINE:COL";

int run_implementations(std::span<const std::string_view> args) {
  if (args.size() != 2) return usage_error(kUsage);
  std::optional<Place> place = read_place(args[1]);
  if (!place) return usage_error(kUsage);
  install_stderr_log();
  db::Database db;
  std::optional<types::Project> project = open_project(db, args[0]);
  if (!project) return 1;
  std::optional<types::SourceFile> file = open_source_file(db, place->file);
  if (!file) return 1;
  std::optional<source::FileOffset> offset =
      analysis::position_to_offset(db, {*project, *file, place->line - 1, place->column - 1});
  if (!offset) {
    std::printf("no such line\n");
    return 0;
  }
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, *project, *file);
  db.set_kibitz(db::Kibitz{unit, server::identifier_end(db, *file, offset->offset), db::KibitzMode::Implementation});
  std::optional<analysis::KibitzItem> item = analysis::symbols_at_cursor(db, *project, *file);
  db.set_kibitz(std::nullopt);
  std::vector<analysis::DeclTarget> targets;
  if (item && item->unit)
    targets = analysis::find_implementations(db, item->unit, item->key,
                                             db.fetch<db::queries::Project_package>(*project));
  if (targets.empty()) std::printf("nothing\n");
  for (const analysis::DeclTarget& t : targets) print_location(db, t.location, t.declaration);
  return 0;
}

ProbeCommand kImplementations{"implementations", kUsage, &run_implementations};

}  // namespace
}  // namespace pasprobe
