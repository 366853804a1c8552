// The path services the database needs, on this host: a full path made
// without touching the disk, the disk's own spelling of an existing path
// (components matched as `find_case_insensitive` does, where Windows would
// expand short names) and whole-file reads. Failures carry the system's text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace platform {

// Absolute (relative to the working directory), "." and ".." resolved
// lexically. Refused: an empty text, an inner NUL, a text longer than the
// system's path limit.
utils::Result<std::filesystem::path> full_path_name(std::string_view text);

// The existing entry at `path` (absolute) in the spelling the disk holds.
utils::Result<std::filesystem::path> long_path_name(const std::filesystem::path& path);

// The bytes of the regular file at `path`; a directory, a device or a FIFO
// is an error, as is a failed read.
utils::Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace platform
