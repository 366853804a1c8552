// The `EnvOptions` input filled from a toolchain choice: the compiler
// version, the target platform, the environment that paths are expanded
// against and the IDE's library paths for that platform.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "options/version.h"

namespace db {
class Database;
}

namespace db::env {

using EnvVarList = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kEnvTarget = "tessit_db::env";

// Reads the installation of `version` (under `reg_key`: a product key name,
// or a whole key path when it holds "/" or "\"), chooses the environment
// (`env_override` as given, else the IDE's discovered one, else the
// process's), reads the library paths of `platform` when asked and the
// installation is there, and stores the result as `EnvOptions` (one write).
// Never fails: a missing installation or unreadable library paths degrade
// to empty library paths.
void toolchain_library_paths(Database& db, options::DelphiVersion version, options::Platform platform,
                             const std::optional<EnvVarList>& env_override,
                             const std::optional<std::string>& reg_key, bool with_library_paths);

// The process environment: every variable whose name and value are valid
// UTF-8, sorted by name.
EnvVarList process_environment();

// The `DelphiVersion` of the stored `EnvOptions`.
options::DelphiVersion version_of_options(Database& db);

}  // namespace db::env
