// Arguments shared by the probe's toolchain commands:
// --version NAME (default "12"), --platform NAME (default Win32), --reg-key KEY.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "options/version.h"

namespace pasprobe {

struct ToolchainArgs {
  options::DelphiVersion version = options::DelphiVersion::default_version();
  options::Platform platform = options::Platform::Win32;
  std::optional<std::string> reg_key;
};

// None after writing the problem to stderr.
inline std::optional<ToolchainArgs> parse_toolchain_args(std::span<const std::string_view> args, bool with_platform) {
  ToolchainArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    if (i + 1 >= args.size()) {
      fmt::print(stderr, "pasprobe: {} needs a value\n", flag);
      return std::nullopt;
    }
    const std::string_view value = args[++i];
    if (flag == "--version") {
      auto v = options::DelphiVersion::from_name(value);
      if (!v) {
        fmt::print(stderr, "pasprobe: unknown version name \"{}\"\n", value);
        return std::nullopt;
      }
      out.version = *v;
    } else if (flag == "--platform" && with_platform) {
      auto p = options::parse_platform(value);
      if (!p) {
        fmt::print(stderr, "pasprobe: unknown platform \"{}\"\n", value);
        return std::nullopt;
      }
      out.platform = *p;
    } else if (flag == "--reg-key") {
      out.reg_key = std::string(value);
    } else {
      fmt::print(stderr, "pasprobe: unknown option {}\n", flag);
      return std::nullopt;
    }
  }
  return out;
}

// Writes "pasprobe COMMAND: MESSAGE" to stderr; returns the failure status 1.
inline int report_failure(std::string_view command, std::string_view message) {
  fmt::print(stderr, "pasprobe {}: {}\n", command, message);
  return 1;
}

}  // namespace pasprobe
