// pasprobe unit-map DIR: the directory's unit map as the database lists it,
// one unit name per line in the map's order.
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "db/database.h"
#include "platform/path_services.h"
#include "probe.h"

namespace {

constexpr std::string_view kUnitMapUsage = "unit-map DIR";

int run_unit_map(std::span<const std::string_view> args) {
  if (args.size() != 1 || args[0].starts_with("--")) return pasprobe::usage_error(kUnitMapUsage);
  utils::Result<std::filesystem::path> full = platform::full_path_name(args[0]);
  if (!full) {
    fmt::print(stderr, "pasprobe unit-map: {}: {}\n", args[0], full.error().message);
    return 1;
  }
  utils::Result<std::filesystem::path> on_disk = platform::long_path_name(*full);
  db::Database database;
  types::DirPath dir = database.intern_DirPath((on_disk ? *on_disk : *full).native());
  for (const runestr::RuneStr& name : database.fetch<db::queries::directory_unit_map>(dir).names)
    fmt::print("{}\n", name.view());
  return 0;
}

const pasprobe::ProbeCommand kUnitMapCmd{"unit-map", kUnitMapUsage, &run_unit_map};

}  // namespace
