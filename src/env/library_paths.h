// The IDE's per-platform library settings, read from the registry below an
// installation key. Paths stay as written: $(NAME) references are expanded
// where the paths are used.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "env/env_error.h"
#include "env/toolchains.h"
#include "options/version.h"

namespace env {

using options::Platform;

struct LibraryPaths {
  std::vector<std::string> browsing_path;
  std::vector<std::string> debug_dcu_path;
  std::string hpp_output_directory;
  std::vector<std::string> language_library_path;
  std::vector<std::string> namespace_search_path;
  std::string package_dcp_output;
  std::string package_dpl_output;
  std::vector<std::string> package_search_path;
  std::vector<std::string> search_path;
  std::vector<std::string> translated_debug_library_path;
  std::vector<std::string> translated_library_path;
  std::vector<std::string> translated_resource_path;
  friend bool operator==(const LibraryPaths&, const LibraryPaths&) = default;
};

// One field of the record: its registry value name, its own name, and the
// member it fills (`list` for list settings, else `path`).
struct LibrarySetting {
  std::string_view value_name;
  std::string_view field_name;
  std::vector<std::string> LibraryPaths::*list = nullptr;
  std::string LibraryPaths::*path = nullptr;
};
// The twelve fields in the record's order.
std::span<const LibrarySetting> library_settings();

// "LibraryPaths" and then each field's name and value, one per line.
std::string debug_text(const LibraryPaths& paths);

// A list setting split at ";": pieces kept as written, the empty piece after
// a final ";" dropped ("a;;b;" -> a, "", b).
std::vector<std::string> split_path_list(std::string_view text);

// "Platform " + platform name + " not supported by " + version identifier.
std::string platform_not_supported_error(DelphiVersion version, Platform platform);

// "Library" before XE2, else "Library\" + the platform's key name.
EnvResult<std::string> library_key_path(const IdeInstallKey& install_key, Platform platform);

EnvResult<LibraryPaths> read_platform_library_paths(const IdeInstallKey& install_key, Platform platform);

// Reads the twelve values of one opened library key; no partial result.
EnvResult<LibraryPaths> read_library_paths_key(const platform::Registry& registry, platform::RegKey key);

// The text values below the installation's "Environment Variables" key, in
// enumeration order, or the error of opening that key.
EnvResult<std::vector<std::pair<std::string, std::string>>> read_environment_variables_key(
    const IdeInstallKey& install_key);

}  // namespace env
