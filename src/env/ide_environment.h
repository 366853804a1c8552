// The IDE's environment for one installation: the per-user environment.proj,
// the variables rsvars.bat sets (run through the command interpreter), and
// the user's overrides under the installation's "Environment Variables" key.
#pragma once

#include <string>
#include <string_view>

#include "env/env_error.h"
#include "env/macro_expansion.h"
#include "env/toolchains.h"

namespace env {

// The merged environment: environment.proj, then the interpreter's
// environment over it, then each override expanded against the map so far.
// Blocks while the interpreter runs.
EnvResult<VariableMap> discover_ide_environment(const IdeInstallKey& install_key);

// The variables of an environment.proj file: each element's trimmed text
// under the element's name ("Project" and "ProjectGroup" are containers).
// Fails when the file is unreadable, not UTF-8 or not well-formed XML.
EnvResult<VariableMap> read_ide_environment_file(const std::string& path);

// The folder of environment.proj for a version, below `appdata`; fails for
// versions before "2007".
EnvResult<std::string> ide_user_folder(DelphiVersion version, std::string_view appdata);

// The command interpreter's argument that runs `batch` and prints the
// environment: /C ""<batch>" && set"
std::string rsvars_command_argument(std::string_view batch);

// The path made absolute (against the current folder) and normalised; an
// existing path is spelled as the file system spells it. Fails for a path
// with a NUL character.
EnvResult<std::string> absolute_normalized_path(std::string_view path);

}  // namespace env
