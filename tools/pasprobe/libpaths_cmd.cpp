// pasprobe libpaths: the IDE's library settings of one version and platform
// as JSON, each list split as the compiler reads it.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "env/library_paths.h"
#include "probe.h"
#include "toolchain_args.h"

namespace {

constexpr std::string_view kLibpathsUsage = "libpaths [--version NAME] [--platform NAME] [--reg-key KEY]";

int run_libpaths(std::span<const std::string_view> args) {
  auto parsed = pasprobe::parse_toolchain_args(args, true);
  if (!parsed) return pasprobe::usage_error(kLibpathsUsage);
  auto key = env::read_ide_registry_key(parsed->version, parsed->reg_key);
  if (!key) return pasprobe::report_failure("libpaths", key.error().message);
  auto paths = env::read_platform_library_paths(*key, parsed->platform);
  if (!paths) return pasprobe::report_failure("libpaths", paths.error().message);
  // The ordered variant keeps keys in insertion order, so the output follows the order of
  // library_settings; the plain json type would sort them by name.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const env::LibrarySetting& s : env::library_settings()) {
    // Each setting carries pointers to members of the paths structure. Where `list` is set the
    // value is written from that member, otherwise from the one `path` points to, so a setting
    // without a list needs a valid `path`.
    if (s.list) out[std::string(s.field_name)] = (*paths).*s.list;
    else out[std::string(s.field_name)] = (*paths).*s.path;
  }
  fmt::print("{}\n", out.dump(2));
  return 0;
}

const pasprobe::ProbeCommand kLibpathsCmd{"libpaths", kLibpathsUsage, &run_libpaths};

}  // namespace
