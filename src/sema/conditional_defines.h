// The conditional symbols that the compiler itself defines for a version and
// target platform, seeded into every parse before the project's own defines.
#pragma once

#include <string_view>
#include <vector>

#include "options/version.h"

namespace sema::conditional_defines {

// In the compiler's order; empty when the version does not target the platform.
std::vector<std::string_view> predefined_conditionals(options::DelphiVersion version,
                                                      options::Platform platform);

}  // namespace sema::conditional_defines
