// pasprobe overloads: parses and analyses every file in full, names typed as
// a code-insight run types them, and counts the overloaded calls (two or
// more candidates) by how they were decided; with --list one line per call
// that was ambiguous or that nothing fitted.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "parser/testing/frontend_db.h"
#include "probe.h"
#include "probe_parse.h"
#include "sema/overload.h"

namespace {

constexpr std::string_view kOverloadsUsage =
    "overloads [--list] [--version V] [--platform P] [-D SYM]... [--units DIR]... FILE...";

int run_overloads(std::span<const std::string_view> args) {
  namespace fs = std::filesystem;
  std::vector<std::string_view> rest{"--time"};
  bool list = false;
  for (std::string_view a : args) {
    if (a == "--list") list = true;
    else rest.push_back(a);
  }
  auto a = pasprobe::read_args(rest, true);
  if (!a) return pasprobe::usage_error(kOverloadsUsage);
  std::vector<fs::path> dirs = a->dirs;
  for (std::string_view path : a->paths) {
    fs::path dir = fs::path(std::string(path)).parent_path();
    if (dir.empty()) dir = ".";
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  parser::testing::FrontEndDb db(pasprobe::probe_options(*a), std::move(dirs));
  parser::testing::DiagnosticList diagnostics;
  db.observer = &diagnostics;
  db.postfix = 1;
  std::vector<types::UnitInfo> keys;
  for (std::string_view path : a->paths) {
    fs::path file_path{std::string(path)};
    auto file = db.add_file(file_path);
    if (!file) {
      fmt::print(stderr, "pasprobe overloads: cannot read '{}'\n", path);
      return 1;
    }
    keys.push_back(db.add_main(*file, pasprobe::module_kind_of(file_path)));
  }
  db.parse_whole.insert(keys.begin(), keys.end());
  sema::expr::OverloadTally& tally = sema::expr::overload_tally();
  tally = {.on = true, .list = list};
  for (types::UnitInfo key : keys) (void)db.unit(key);
  if (list) {
    std::sort(tally.misses.begin(), tally.misses.end());
    for (const std::string& line : tally.misses) fmt::print("{}\n", line);
  }
  fmt::print("overloaded calls {}\nchosen {}\nambiguous {}\nno fit {}\nof those, an argument of unknown type {}\n",
             tally.calls, tally.chosen, tally.ambiguous, tally.no_fit, tally.unknown);
  tally = {};
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const pasprobe::ProbeCommand kOverloadsCmd{"overloads", kOverloadsUsage, &run_overloads};

}  // namespace
