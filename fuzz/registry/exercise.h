// Loads bytes as a registry file in every root the loader knows and reads the
// whole tree back; shared by the fuzz target and the mutation test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/registry_file.h"

namespace registry_fuzz {

// Visits every key below `key`, querying each value by name; returns the
// number of keys seen.
inline size_t walk(const platform::Registry& registry, platform::RegKey key, int depth = 0) {
  size_t keys = 1;
  std::string name;
  platform::RegValue value;
  for (uint32_t i = 0; registry.enum_value(key, i, &name, &value) == platform::kErrorSuccess; ++i) {
    platform::RegValue again;
    if (registry.query_value(key, name, &again) != platform::kErrorSuccess) std::abort();
  }
  if (depth > 4096) return keys;
  for (uint32_t i = 0; registry.enum_key(key, i, &name) == platform::kErrorSuccess; ++i) {
    platform::OwnedKey child;
    if (platform::open_owned_key(registry, key, name, &child) != platform::kErrorSuccess) std::abort();
    keys += walk(registry, child.get(), depth + 1);
  }
  return keys;
}

inline void exercise(std::string_view bytes) {
  for (platform::RegRoot root : {platform::RegRoot::CurrentUser, platform::RegRoot::LocalMachine}) {
    platform::Registry registry;
    (void)platform::load_registry_text(registry, bytes, root);
    walk(registry, platform::kHkeyCurrentUser);
    walk(registry, platform::kHkeyLocalMachine);
    if (registry.open_key_count() != 0) std::abort();
  }
}

}  // namespace registry_fuzz
