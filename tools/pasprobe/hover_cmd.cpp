// pasprobe hover PROJECT.dproj FILE:LINE:COL: the hover Markdown at a
// one-based position of a file of the project, or "nothing".
// pasprobe hover PROJECT.dproj --sample N [--seed S]: hover at N identifier
// positions drawn from the project's units, with the share that answers
// (with and without documentation) and the reasons for none.
#include <cstdio>

#include "analysis/hover.h"
#include "db/database.h"
#include "db/project_model.h"
#include "probe.h"
#include "probe_place.h"
#include "server/position_requests.h"
#include "utils/panic.h"

namespace pasprobe {

namespace {

constexpr std::string_view kHoverUsage = "hover PROJECT.dproj (FILE:LINE:COL | --sample N [--seed S])";

// The hover at a byte offset, with the cursor set and cleared around it.
std::optional<std::string> hover_at(db::Database& db, types::Project project, types::SourceFile file,
                                    uint32_t offset) {
  struct Cursor {
    db::Database& db;
    ~Cursor() { db.set_kibitz(std::nullopt); }
  } cursor{db};
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, project, file);
  db.set_kibitz(db::Kibitz{unit, server::identifier_end(db, file, offset), db::KibitzMode::Hover});
  return analysis::hover_text(db, project, file, server::hover_linker(server::PositionEncoding::Utf8));
}

std::string hover_outcome(db::Database& db, types::Project project, types::SourceFile file, uint32_t offset) {
  try {
    std::optional<std::string> text = hover_at(db, project, file, offset);
    if (!text) return "no hover";
    return text->find("\n```\n---\n") != std::string::npos ? "hover with documentation" : "hover";
  } catch (const utils::Panic& panic) {
    return "panic: " + panic.message;
  }
}

int answer_hover(db::Database& db, const analysis::DocumentPosition& position, uint32_t offset) {
  std::optional<std::string> text = hover_at(db, position.project, position.file, offset);
  if (!text) std::printf("nothing\n");
  else std::fwrite(text->data(), 1, text->size(), stdout);
  return 0;
}

int run_hover(std::span<const std::string_view> args) {
  return run_place_command(args, PlaceCommand{kHoverUsage, {}, &answer_hover, &hover_outcome});
}

ProbeCommand kHover{"hover", kHoverUsage, &run_hover};

}  // namespace
}  // namespace pasprobe
