// pasprobe overloads: parses and analyses every file in full, names typed as
// a code-insight run types them, and counts the overloaded calls (two or
// more candidates) by how they were decided; with --list one line per call
// that was ambiguous or that nothing fitted.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "probe.h"
#include "probe_parse.h"
#include "sema/overload.h"

namespace {

constexpr std::string_view kOverloadsUsage =
    "overloads [--list] [--version V] [--platform P] [-D SYM]... [--units DIR]... FILE...";

int run_overloads(std::span<const std::string_view> args) {
  std::vector<std::string_view> rest{"--time"};
  bool list = false;
  for (std::string_view a : args) {
    if (a == "--list") list = true;
    else rest.push_back(a);
  }
  auto a = pasprobe::read_args(rest, true);
  if (!a) return pasprobe::usage_error(kOverloadsUsage);
  pasprobe::WholeFilesRun run;
  if (!pasprobe::add_whole_files(*a, "overloads", run)) return 1;
  run.db->postfix = 1;
  sema::expr::OverloadTally& tally = sema::expr::overload_tally();
  tally = {.on = true, .list = list};
  for (types::UnitInfo key : run.keys) (void)run.db->unit(key);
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
