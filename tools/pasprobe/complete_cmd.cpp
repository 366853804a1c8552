// pasprobe complete PROJECT.dproj FILE:LINE:COL: the completion items at a
// one-based position of a file of the project, as the server computes them
// (the cursor moved to the start of the word), one per line:
// "label kind sort-text" with "-" for no sort text.
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "analysis/entries.h"
#include "completion/completion.h"
#include "db/database.h"
#include "db/project_model.h"
#include "probe.h"
#include "probe_place.h"
#include "server/position_requests.h"

namespace pasprobe {
namespace {

// Prints the completion list for one place in a source file. run_complete leaves the arguments to
// run_place_command and supplies answer_complete as the callback that receives the database, the
// position and its offset. The cursor is state of the database, so answer_complete sets it before
// the query and clears it afterwards.
constexpr std::string_view kCompleteUsage = "complete PROJECT.dproj FILE:LINE:COL";

// Several codes share one word, so the output cannot tell 0 from 7: both print as "method". A code
// without a case prints as "other".
std::string_view kind_name(std::uint8_t kind) {
  switch (kind) {
    case 0: case 1: case 3: case 4: case 5: case 7: return "method";
    case 2: case 6: return "constructor";
    case 8: return "operator";
    case completion::kKindUnit: return "unit";
    case completion::kKindNamespace: return "namespace";
    case 11: case 13: case 16: case 17: return "class";
    case 12: case 20: return "struct";
    case 14: case 15: return "interface";
    case 18: return "enum";
    case 19: return "procedural-type";
    case 21: case 32: return "variable";
    case 22: case 23: return "constant";
    case 24: return "function";
    case 25: return "enum-member";
    case 26: return "field";
    case 28: return "property";
    case 30: return "label";
    case 31: return "type-parameter";
    case completion::kKindKeyword: return "keyword";
    default: return "other";
  }
}

int answer_complete(db::Database& db, const analysis::DocumentPosition& position, uint32_t offset) {
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, position.project, position.file);
  // completions_at is not passed the offset; it reaches the query through this cursor, so the
  // cursor has to be set first.
  db.set_kibitz(db::Kibitz{unit, server::identifier_start(db, position.file, offset), db::KibitzMode::Completion});
  std::vector<completion::CompletionItem> items = completion::completions_at(db, position.project, position.file, {});
  db.set_kibitz(std::nullopt);
  std::string out;
  for (const completion::CompletionItem& item : items)
    out += fmt::format("{} {} {}\n", item.label.view(), kind_name(item.kind),
                       item.sort_text ? item.sort_text->view() : std::string_view("-"));
  // An empty list still counts as an answer: the status stays 0.
  if (items.empty()) out = "nothing\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Output is buffered, so a failed write may only show at the flush, which then gives status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int run_complete(std::span<const std::string_view> args) {
  return run_place_command(args, PlaceCommand{kCompleteUsage, {}, &answer_complete, {}});
}

ProbeCommand kComplete{"complete", kCompleteUsage, &run_complete};

}  // namespace
}  // namespace pasprobe
