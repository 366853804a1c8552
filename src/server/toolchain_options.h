// Applying a toolchain choice to the database's environment options, at
// initialize and on "halvik/workspace/didChangeToolchain".
#pragma once

#include <optional>

#include "options/version.h"
#include "server/protocol_toolchain.h"

namespace server {

class Server;

// Kind Delphi, version "12", arch x86, no registry key.
ToolchainOptions default_toolchain_options();

// The version the options name, falling back (with a warning) to the
// default one for another kind or a text that names no version.
options::DelphiVersion resolve_toolchain_version(const ToolchainOptions& options);

// Resolves the version and stores new `EnvOptions` for `platform`; failures
// are logged, none reaches the caller. `env_vars` absent: the IDE's
// environment is discovered.
void apply_toolchain_options(Server& server, const ToolchainOptions& options, const std::optional<EnvVars>& env_vars,
                             options::Platform platform);

// Applies the last applied toolchain again for another platform, so that
// the library paths follow the platform (the default toolchain when none was
// applied yet).
void reapply_toolchain_for_platform(Server& server, options::Platform platform);

namespace workspace {

// Re-applies the toolchain with the platform that is stored now.
void handle_did_change_toolchain(Server& server, DidChangeToolchainParams params);

}  // namespace workspace
}  // namespace server
