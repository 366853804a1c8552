/*
 * Turns a toolchain choice into library paths in the database. A choice is resolved to a Delphi
 * version, recorded on the server with its environment variables, and then handed to the database
 * layer with the platform. The record lets a later platform change replay the same choice, so both
 * the replay and the client's change request end in one apply function.
 */
#include "server/toolchain_options.h"

#include <algorithm>

#include "db/database.h"
#include "db/env_options.h"
#include "server/server.h"
#include "utils/log.h"

namespace server {

ToolchainOptions default_toolchain_options() {
  return ToolchainOptions{ToolchainKind::Delphi, "12", ToolchainArch::X86, std::nullopt};
}

options::DelphiVersion resolve_toolchain_version(const ToolchainOptions& options) {
  auto fallback = options::DelphiVersion::default_version();
  std::string_view fallback_name = options::DelphiVersion::name(fallback);
  if (options.kind != ToolchainKind::Delphi) {
    CORVANE_LOG(Warn, kServerTarget, "Unsupported toolchain kind: {}. Fallback to {}.", diagnostic_name(options.kind),
                fallback_name);
    return fallback;
  }
  if (auto version = options::DelphiVersion::from_name(options.version)) return *version;
  CORVANE_LOG(Warn, kServerTarget, "Failed to parse Delphi version string: {}. Fallback to {}.", options.version,
              fallback_name);
  return fallback;
}

void apply_toolchain_options(Server& server, const ToolchainOptions& options, const std::optional<EnvVars>& env_vars,
                             options::Platform platform) {
  options::DelphiVersion version = resolve_toolchain_version(options);
  std::optional<db::env::EnvVarList> vars;
  if (env_vars) {
    vars.emplace(env_vars->begin(), env_vars->end());
    // Gives the list a fixed order, whatever order `env_vars` iterates in.
    std::sort(vars->begin(), vars->end());
  }
  // Recorded as given, not as resolved: a version that fell back stays in the record and falls
  // back again on replay.
  server.toolchain = AppliedToolchain{options, env_vars};
  db::env::toolchain_library_paths(*server.database, version, platform, vars, options.reg_key, true);
}

void reapply_toolchain_for_platform(Server& server, options::Platform platform) {
  // A copy, because the apply call assigns `server.toolchain` while it still reads its arguments.
  AppliedToolchain applied = server.toolchain.value_or(AppliedToolchain{default_toolchain_options(), std::nullopt});
  apply_toolchain_options(server, applied.options, applied.env_vars, platform);
}

namespace workspace {

void handle_did_change_toolchain(Server& server, DidChangeToolchainParams params) {
  options::Platform platform = server.database->EnvOptions().platform;
  const Toolchain& t = params.toolchain;
  // Passing no variables also clears those recorded by an earlier apply.
  apply_toolchain_options(server, ToolchainOptions{t.kind, t.version, t.arch, t.reg_key}, std::nullopt, platform);
}

}  // namespace workspace
}  // namespace server
