// pasprobe libpaths: the IDE's library settings of one version and platform
// as JSON, each list split as the compiler reads it.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "env/library_paths.h"
#include "probe.h"
#include "toolchain_args.h"

namespace {

constexpr std::string_view kUsage = "libpaths [--version NAME] [--platform NAME] [--reg-key KEY]";

int run_libpaths(std::span<const std::string_view> args) {
  auto parsed = pasprobe::parse_toolchain_args(args, true);
  if (!parsed) return pasprobe::usage_error(kUsage);
  auto key = env::read_ide_registry_key(parsed->version, parsed->reg_key);
  if (!key) {
    fmt::print(stderr, "pasprobe libpaths: {}\n", key.error().message);
    return 1;
  }
  auto paths = env::read_platform_library_paths(*key, parsed->platform);
  if (!paths) {
    fmt::print(stderr, "pasprobe libpaths: {}\n", paths.error().message);
    return 1;
  }
  const env::LibraryPaths& p = *paths;
  nlohmann::ordered_json out;
  out["browsing_path"] = p.browsing_path;
  out["debug_dcu_path"] = p.debug_dcu_path;
  out["hpp_output_directory"] = p.hpp_output_directory;
  out["language_library_path"] = p.language_library_path;
  out["namespace_search_path"] = p.namespace_search_path;
  out["package_dcp_output"] = p.package_dcp_output;
  out["package_dpl_output"] = p.package_dpl_output;
  out["package_search_path"] = p.package_search_path;
  out["search_path"] = p.search_path;
  out["translated_debug_library_path"] = p.translated_debug_library_path;
  out["translated_library_path"] = p.translated_library_path;
  out["translated_resource_path"] = p.translated_resource_path;
  fmt::print("{}\n", out.dump(2));
  return 0;
}

const pasprobe::ProbeCommand kCmd{"libpaths", kUsage, &run_libpaths};

}  // namespace
