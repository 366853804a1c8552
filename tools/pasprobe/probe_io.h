// Helpers shared by the probe's commands: reading a whole file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pasprobe {

// The file's bytes, or none after writing "pasprobe: cannot read FILE" to stderr.
std::optional<std::string> read_file_bytes(std::string_view path);

}  // namespace pasprobe
