// Registry values read as text, the one rule every registry reader here uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "env/env_error.h"
#include "platform/registry.h"

namespace env {

// REG_SZ, REG_EXPAND_SZ (not expanded) and REG_MULTI_SZ decode from UTF-16LE
// (an unpaired surrogate becomes U+FFFD) with trailing NULs dropped; in a
// REG_MULTI_SZ each remaining NUL becomes a line feed. Other types: none.
std::optional<std::string> decode_registry_text(const platform::RegValue& value);

// Value `name` of an open key as text; a missing value is the registry's
// error, a value of another type error 222.
EnvResult<std::string> read_registry_text(const platform::Registry& registry, platform::RegKey key,
                                          std::string_view name);

}  // namespace env
