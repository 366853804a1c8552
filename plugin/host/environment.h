#pragma once
// What the operating system tells the plug-in about itself: the environment
// block, the per-user data folder, and file versions (from a table, since
// Linux files carry no version resource).
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The process environment as one block: each "NAME=value" entry followed by
// a NUL, and one more NUL at the end.
std::string environment_block();

// $XDG_DATA_HOME, else $HOME/.local/share, with a trailing '/'; empty when
// neither is set.
std::string local_app_data_folder();

// The fixed version of a file, packed as major | minor << 16 | release << 32
// | build << 48. Tests fill the table.
void set_file_version(const std::string& path, uint64_t version);
void clear_file_versions();
std::optional<uint64_t> file_version(const std::string& path);

}  // namespace host
