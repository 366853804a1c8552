// The product's four-part version number, parsed from and printed as text.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/result.h"

namespace server {

struct Version {
  uint32_t major = 0, minor = 0, patch = 0, build = 0;
  friend bool operator==(const Version&, const Version&) = default;
  // Part by part, major first.
  friend std::strong_ordering operator<=>(const Version&, const Version&) = default;
};

// Appends "major.minor.patch.build" to `out` (always four numbers).
void format_four_part_version(const Version& version, std::string& out);

}  // namespace server

namespace cli {

// "2.5" → 2.5.0.0, "1.2.3" → 1.2.3.0, "1.1.0.2" → 1.1.0.2. Another count
// of parts fails with "Invalid version format", a part that is not an
// unsigned 32-bit decimal number (digits only) with "Failed to parse integer".
utils::Result<server::Version> version_text(std::string_view text);

}  // namespace cli
