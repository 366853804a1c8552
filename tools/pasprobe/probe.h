// pasprobe: the developer probe. Each subcommand registers itself with a
// static ProbeCommand object in its own source file.
#pragma once

#include <span>
#include <string_view>

namespace pasprobe {

// Exit statuses: 0 success, 1 a failure the command reports, 2 bad arguments.
using ProbeMain = int (*)(std::span<const std::string_view> args);

struct ProbeCommand {
  ProbeCommand(std::string_view name, std::string_view usage, ProbeMain main);
};

// Writes "usage: pasprobe <usage>" to stderr and returns 2.
int usage_error(std::string_view usage);

}  // namespace pasprobe
