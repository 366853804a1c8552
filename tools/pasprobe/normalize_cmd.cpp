// pasprobe normalize [--style windows|posix] PATH: the lexically normalised
// path under the chosen rules (default: the host's).
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "probe.h"
#include "utils/fs.h"

namespace {

constexpr std::string_view kNormalizeUsage = "normalize [--style windows|posix] PATH";

int run_normalize(std::span<const std::string_view> args) {
  using utils::fs::PathStyle;
  PathStyle style = utils::fs::kHostPathStyle;
  // Optional, so that an empty path given as an argument is told apart from no path at all.
  std::optional<std::string_view> path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--style") {
      // The index moves on before the test, so a --style at the end of the list is caught before
      // its value is read.
      if (++i == args.size()) return pasprobe::usage_error(kNormalizeUsage);
      if (args[i] == "windows") {
        // A repeated --style overrides the earlier one, while a second path is refused below.
        style = PathStyle::Windows;
      } else if (args[i] == "posix") {
        style = PathStyle::Posix;
      } else {
        return pasprobe::usage_error(kNormalizeUsage);
      }
    } else if (!path) {
      path = args[i];
    } else {
      return pasprobe::usage_error(kNormalizeUsage);
    }
  }
  if (!path) return pasprobe::usage_error(kNormalizeUsage);
  // The host's rules do not matter once a style is chosen, so Windows paths can be tried on a
  // POSIX host and the other way round.
  fmt::print("{}\n", utils::fs::normalize_path_lexically(*path, style));
  return 0;
}

const pasprobe::ProbeCommand kNormalizeCmd{"normalize", kNormalizeUsage, &run_normalize};

}  // namespace
