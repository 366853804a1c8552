// pasprobe definition PROJECT.dproj FILE:LINE:COL [--type|--containing]:
// the declarations that definition (type definition, containing
// declaration) finds at a one-based position of a file of the project, each
// as "path:line:col-line:col name line:col-line:col: declaration".
// pasprobe definition PROJECT.dproj --sample N [--seed S]: definition at N
// identifier positions drawn from the project's units, with the share that
// finds a target and the reasons for none.
#include <cstdio>

#include "analysis/entries.h"
#include "db/database.h"
#include "db/project_model.h"
#include "probe.h"
#include "probe_place.h"
#include "quern/panic.h"
#include "server/position_requests.h"

namespace pasprobe {

namespace {

constexpr std::string_view kDefinitionUsage =
    "definition PROJECT.dproj (FILE:LINE:COL [--type|--containing] | --sample N [--seed S])";

enum class Ask { Definition, Type, Containing };

// Why a definition request answers nothing, or "target".
std::string definition_outcome(db::Database& db, types::Project project, types::SourceFile file, uint32_t offset) {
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

int answer_definition(db::Database& db, const analysis::DocumentPosition& position, uint32_t offset, Ask ask) {
  if (ask == Ask::Containing) {
    std::optional<db::DeclLocation> found = analysis::containing_declaration(db, position);
    if (found) print_location(db, *found, "");
    else std::printf("nothing\n");
    return 0;
  }
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, position.project, position.file);
  const db::KibitzMode mode = ask == Ask::Type ? db::KibitzMode::TypeDefinition : db::KibitzMode::Definition;
  db.set_kibitz(db::Kibitz{unit, server::identifier_end(db, position.file, offset), mode});
  std::vector<analysis::DeclTarget> targets = analysis::definition_targets(db, position.project, position.file);
  db.set_kibitz(std::nullopt);
  if (targets.empty()) std::printf("nothing\n");
  for (const analysis::DeclTarget& t : targets) print_location(db, t.location, t.declaration);
  return 0;
}

int run_definition(std::span<const std::string_view> args) {
  Ask ask = Ask::Definition;
  PlaceCommand command{
      kDefinitionUsage,
      [&](std::string_view flag) {
        if (flag == "--type") ask = Ask::Type;
        else if (flag == "--containing") ask = Ask::Containing;
        else return false;
        return true;
      },
      [&](db::Database& db, const analysis::DocumentPosition& position, uint32_t offset) {
        return answer_definition(db, position, offset, ask);
      },
      &definition_outcome};
  return run_place_command(args, command);
}

ProbeCommand kDefinition{"definition", kDefinitionUsage, &run_definition};

}  // namespace
}  // namespace pasprobe
