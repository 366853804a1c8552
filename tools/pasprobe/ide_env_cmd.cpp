// pasprobe ide-env: the IDE environment of one installation (environment.proj,
// rsvars.bat and the registry overrides merged) as JSON, sorted by name.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "env/ide_environment.h"
#include "probe.h"
#include "toolchain_args.h"

namespace {

// Looks up the registry key of the requested installation, gathers the environment from it and
// prints the variables as one JSON object. Either step can fail, and its message then goes to
// report_failure, whose result becomes the exit status.
constexpr std::string_view kIdeEnvUsage = "ide-env [--version NAME] [--reg-key KEY]";

int run_ide_env(std::span<const std::string_view> args) {
  auto parsed = pasprobe::parse_toolchain_args(args, false);
  if (!parsed) return pasprobe::usage_error(kIdeEnvUsage);
  auto key = env::read_ide_registry_key(parsed->version, parsed->reg_key);
  if (!key) return pasprobe::report_failure("ide-env", key.error().message);
  auto environment = env::discover_ide_environment(*key);
  if (!environment) return pasprobe::report_failure("ide-env", environment.error().message);
  std::vector<std::pair<std::string, std::string>> sorted;
  for (const auto& [name, value] : *environment) sorted.emplace_back(name.str(), value);
  // Pairs compare by name first, byte by byte, so capitals come before small letters: "Z" sorts
  // ahead of "a".
  std::sort(sorted.begin(), sorted.end());
  // An ordered object keeps the sorted sequence as inserted.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (auto& [name, value] : sorted) out[name] = std::move(value);
  fmt::print("{}\n", out.dump(2));
  return 0;
}

const pasprobe::ProbeCommand kIdeEnvCmd{"ide-env", kIdeEnvUsage, &run_ide_env};

}  // namespace
