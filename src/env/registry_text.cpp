/*
 * Turns a raw registry value into UTF-8 text in two steps: the query, whose failure status is
 * passed on unchanged, then a decode that refuses non-text types.
 */
#include "env/registry_text.h"

#include <algorithm>

#include "platform/utf16.h"

namespace env {

std::optional<std::string> decode_registry_text(const platform::RegValue& value) {
  using platform::RegType;
  if (value.type != RegType::Sz && value.type != RegType::ExpandSz && value.type != RegType::MultiSz)
    return std::nullopt;
  std::string text = platform::utf16le_to_utf8(value.data);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Runs after the trailing NULs are gone, so only NULs between strings become line feeds:
  // "a;b\0c\0\0" gives "a;b\nc".
  if (value.type == RegType::MultiSz) std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

EnvResult<std::string> read_registry_text(const platform::Registry& registry, platform::RegKey key,
                                          std::string_view name) {
  platform::RegValue value;
  if (const uint32_t status = registry.query_value(key, name, &value); status != platform::kErrorSuccess)
    return EnvError::os(status);
  if (auto text = decode_registry_text(value)) return std::move(*text);
  return EnvError::os(platform::kErrorBadFileType);
}

}  // namespace env
