/*
 * Turns a toolchain choice into the stored EnvOptions value. The installation is looked up first,
 * because both the discovered environment and the library paths come from it; each has a fallback,
 * so the write at the end always happens. Variables gathered here are sorted by name, which keeps
 * the stored list independent of the order they were found in.
 */
#include "db/env_options.h"

#include <algorithm>

#include "db/database.h"
#include "env/ide_environment.h"
#include "env/library_paths.h"
#include "env/toolchains.h"
#include "utils/log.h"
#include "utils/text_encoding.h"

extern char** environ;

namespace db::env {
namespace {

void sort_by_name(EnvVarList& vars) {
  std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Lists names only, so the values of the variables stay out of the log.
std::string names_listing(const EnvVarList& vars) {
  std::string out = "Environment variables:";
  for (const auto& [name, value] : vars) {
    out += "\n    ";
    out += name;
  }
  return out;
}

}  // namespace

EnvVarList process_environment() {
  EnvVarList vars;
  // The array ends with a null pointer, and environ itself may be null.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    size_t eq = text.find('=');
    // Splits at the first '=', so "A=B=C" gives name "A" and value "B=C". Entries without '=' or
    // with an empty name are skipped.
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string_view name = text.substr(0, eq), value = text.substr(eq + 1);
    if (!utils::text_encoding::is_valid_utf8(name) || !utils::text_encoding::is_valid_utf8(value)) continue;
    vars.emplace_back(std::string(name), std::string(value));
  }
  sort_by_name(vars);
  return vars;
}

void toolchain_library_paths(Database& db, options::DelphiVersion version, options::Platform platform,
                             const std::optional<EnvVarList>& env_override,
                             const std::optional<std::string>& reg_key, bool with_library_paths) {
  // A reg key with a separator is the key path itself.
  bool is_path = reg_key && reg_key->find_first_of("/\\") != std::string::npos;
  auto install = is_path ? ::env::read_ide_install_key(version, *reg_key)
                         : ::env::read_ide_registry_key(version, reg_key);

  EnvVarList vars;
  if (env_override) {
    // An override is stored exactly as given, unsorted, and an empty one still counts as a choice.
    vars = *env_override;
  } else {
    bool discovered = false;
    if (install) {
      if (auto ide = ::env::discover_ide_environment(*install)) {
        for (const auto& [name, value] : *ide) vars.emplace_back(std::string(name.view()), value);
        sort_by_name(vars);
        discovered = true;
      }
    }
    // Covers both a missing installation and one whose environment could not be discovered.
    if (!discovered) vars = process_environment();
  }
  CORVANE_LOG(Debug, kEnvTarget, "{}", names_listing(vars));

  ::env::LibraryPaths paths;
  if (with_library_paths && install) {
    if (auto read = ::env::read_platform_library_paths(*install, platform)) {
      paths = std::move(read).value();
    } else {
      // The failure is only logged; `paths` stays empty and the options are still stored.
      CORVANE_LOG(Warn, kEnvTarget, "Failed to read library paths: {} - {}", options::DelphiVersion::label(version),
                  options::platform_name(platform));
    }
  }
  CORVANE_LOG(Debug, kEnvTarget, "{}", ::env::debug_text(paths));

  // The installation key closes here, before the write waits for snapshots.
  { auto closing = std::move(install); }

  EnvOptionsData options;
  options.version = version;
  options.platform = platform;
  options.env_vars = std::move(vars);
  options.library_paths = std::move(paths);
  // Replaces the whole value in one write, so version, platform, variables and paths change
  // together.
  db.set_EnvOptions(std::move(options));
}

options::DelphiVersion version_of_options(Database& db) { return db.EnvOptions().version; }

}  // namespace db::env
