// pasprobe wsym PROJECT.dproj QUERY [--limit N]: the workspace symbols that
// QUERY finds, best first, one per line as
// "score<TAB>container.name<TAB>kind<TAB>path:line:col" (one-based).
#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "analysis/symbols.h"
#include "db/database.h"
#include "probe.h"
#include "probe_project.h"

namespace pasprobe {

void install_stderr_log();  // cond_cmd.cpp

namespace {

constexpr std::string_view kWsymUsage = "wsym PROJECT.dproj QUERY [--limit N]";

// The first two arguments that are not part of --limit become the project and the query, so the
// option may stand before, between or after them. A third one is a usage error.
int run_wsym(std::span<const std::string_view> args) {
  std::optional<std::string> project_file, query;
  std::optional<uint32_t> limit = analysis::kDefaultSymbolLimit;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--limit" && i + 1 < args.size()) {
      uint32_t n = 0;
      std::string_view text = args[++i];
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // The limit must be a whole decimal number: "20" passes, while "20x", "-1" and an empty
      // value give the usage error.
      if (ec != std::errc{} || end != text.data() + text.size()) return usage_error(kWsymUsage);
      limit = n;
    } else if (!project_file) {
      project_file = std::string(args[i]);
    } else if (!query) {
      query = std::string(args[i]);
    } else {
      return usage_error(kWsymUsage);
    }
  }
  if (!project_file || !query) return usage_error(kWsymUsage);
  install_stderr_log();
  db::Database db;
  utils::Result<types::Project> project = load_project(db, ProjectArgs{*project_file, std::nullopt, std::nullopt});
  if (!project) {
    std::fprintf(stderr, "pasprobe: %s\n", project.error().message.c_str());
    return 1;
  }
  std::atomic<bool> cancel{false};
  // Nothing here sets cancel, so the search is not interrupted from this command. A search without
  // a result is treated as an empty list: no lines are printed and the status is 0.
  auto found = analysis::workspace_symbols(db, *project, *query, limit, cancel);
  utils::FuzzyMatcher matcher(analysis::workspace_symbol_matcher_settings());
  for (const db::UnitSymbol& s : found.value_or(std::vector<db::UnitSymbol>{})) {
    // The score is worked out again for display and does not reorder the rows. An empty query, or
    // a name the matcher gives no score, shows 0.
    int64_t score = query->empty() ? 0 : db::fuzzy_score(matcher, s.name.view(), *query).value_or(0);
    const db::DeclLocation& at = s.first_location.file.value ? s.first_location : s.latest_location;
    std::string where = at.file.value ? fmt::format("{}:{}:{}", db.SourceFile_data(at.file).view(),
                                                    at.selection_range.start_line + 1,
                                                    at.selection_range.start_character + 1)
                                      : std::string("-");
    std::string name = s.container ? fmt::format("{}.{}", s.container->view(), s.name.view()) : s.name.str();
    std::printf("%lld\t%s\t%u\t%s\n", static_cast<long long>(score), name.c_str(), unsigned(s.kind), where.c_str());
  }
  return 0;
}

ProbeCommand kWsym{"wsym", kWsymUsage, &run_wsym};

}  // namespace
}  // namespace pasprobe
