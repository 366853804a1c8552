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

namespace {

constexpr std::string_view kImplementationsUsage = "implementations PROJECT.dproj FILE:LINE:COL";

int answer_implementations(db::Database& db, const analysis::DocumentPosition& position, uint32_t offset) {
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, position.project, position.file);
  db.set_kibitz(db::Kibitz{unit, server::identifier_end(db, position.file, offset), db::KibitzMode::Implementation});
  std::optional<analysis::KibitzItem> item = analysis::symbols_at_cursor(db, position.project, position.file);
  db.set_kibitz(std::nullopt);
  std::vector<analysis::DeclTarget> targets;
  if (item && item->unit)
    targets = analysis::find_implementations(db, item->unit, item->key,
                                             db.fetch<db::queries::Project_package>(position.project));
  if (targets.empty()) std::printf("nothing\n");
  for (const analysis::DeclTarget& t : targets) print_location(db, t.location, t.declaration);
  return 0;
}

int run_implementations(std::span<const std::string_view> args) {
  return run_place_command(args, PlaceCommand{kImplementationsUsage, {}, &answer_implementations, {}});
}

ProbeCommand kImplementations{"implementations", kImplementationsUsage, &run_implementations};

}  // namespace
}  // namespace pasprobe
