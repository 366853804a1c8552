// The command interpreter ("cmd.exe /C ..."). This build evaluates the command
// line itself: a chain of "&&"-joined commands, each the builtin "set" or a
// batch file, and inside a batch file the lines "@", "echo", "rem" and "::"
// comments, labels, "set NAME=VALUE", "set "NAME=VALUE"" with %NAME%
// expansion, and "exit [/b] [N]". Anything else is reported on standard
// error as cmd does for an unknown program. Command lines are never echoed,
// as under "@echo off". Batch paths are Windows paths, found on the host
// through host_path().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace platform {

struct EnvVar {
  std::string name;
  std::string value;
  friend bool operator==(const EnvVar&, const EnvVar&) = default;
};

// The variables of this process, in the order the environment holds them.
std::vector<EnvVar> process_environment();

struct ProcessOutput {
  int exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

// Runs the interpreter with one raw argument, as CreateProcess passes it, in
// the given starting environment (names compare ASCII-case-insensitively).
// Fails only when the interpreter cannot be started with that argument.
utils::Result<ProcessOutput> run_command_interpreter(std::string_view raw_argument,
                                                     const std::vector<EnvVar>& environment);

}  // namespace platform
