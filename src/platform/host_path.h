// Paths written on Windows (project properties, uses-in paths, include names,
// registry and environment values) on this POSIX host: their "\" separators
// become "/", and a file named in any letter case is found by a
// case-insensitive match within its directory, as on a Windows file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "\" becomes "/"; nothing else changes.
std::string windows_text_to_host_path(std::string_view text);

// The existing entry `relative` below `base` (each component matched exactly
// first, else ASCII-case-insensitively against the directory's entries), or
// none. An absolute `relative` is looked up from the root.
std::optional<std::filesystem::path> find_case_insensitive(const std::filesystem::path& base,
                                                           const std::filesystem::path& relative);

}  // namespace platform
