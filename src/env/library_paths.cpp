/*
 * Reads an installation's library settings and environment overrides from the registry. The table
 * kSettings drives the work: it maps a registry value name to the member it fills, and the reader,
 * the debug text and library_settings all go through it. read_platform_library_paths derives the
 * key's path from version and platform, opens it and hands it to read_library_paths_key, which is
 * strict: a misplaced setting, a repeated one or an unknown value type fails the whole read.
 * read_environment_variables_key is lenient instead and leaves out the values it cannot decode.
 */
#include "env/library_paths.h"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "env/registry_text.h"

namespace env {
namespace {

using platform::RegType;
using platform::RegValue;

using Setting = LibrarySetting;

// The twelve settings, by registry value name, in the record's order.
constexpr std::array<Setting, 12> kSettings{{
    {"Browsing Path", "browsing_path", &LibraryPaths::browsing_path},
    {"Debug DCU Path", "debug_dcu_path", &LibraryPaths::debug_dcu_path},
    {"HPP Output Directory", "hpp_output_directory", nullptr, &LibraryPaths::hpp_output_directory},
    {"Language Library Path", "language_library_path", &LibraryPaths::language_library_path},
    {"Namespace Search Path", "namespace_search_path", &LibraryPaths::namespace_search_path},
    {"Package DCP Output", "package_dcp_output", nullptr, &LibraryPaths::package_dcp_output},
    {"Package DPL Output", "package_dpl_output", nullptr, &LibraryPaths::package_dpl_output},
    {"Package Search Path", "package_search_path", &LibraryPaths::package_search_path},
    {"Search Path", "search_path", &LibraryPaths::search_path},
    {"Translated Debug Library Path", "translated_debug_library_path", &LibraryPaths::translated_debug_library_path},
    {"Translated Library Path", "translated_library_path", &LibraryPaths::translated_library_path},
    {"Translated Resource Path", "translated_resource_path", &LibraryPaths::translated_resource_path},
}};

// The comparison is case-sensitive, so a value name in other letter case counts as unknown. The
// index serves both kSettings and the `seen` flags of read_library_paths_key.
std::optional<size_t> setting_index(std::string_view name) {
  for (size_t i = 0; i < kSettings.size(); ++i)
    if (kSettings[i].value_name == name) return i;
  return std::nullopt;
}

// Whether a passed-over value has a type the reader knows.
bool readable(const RegValue& value) {
  switch (value.type) {
    case RegType::Sz:
    case RegType::ExpandSz:
    case RegType::MultiSz:
    case RegType::Binary:
    case RegType::Dword:
      return true;
    case RegType::Qword:
      // The one type whose length matters here: a Qword that is not exactly 8 bytes counts as
      // unreadable.
      return value.data.size() == 8;
    default:
      return false;
  }
}

// Reads every value and subkey below a passed-over key; any unknown value
// type at any depth fails.
EnvResult<bool> skip_key(const platform::Registry& registry, platform::RegKey key, int depth) {
  // Bounds the recursion. The caller starts at 1, so 512 levels are read and the next one fails.
  if (depth > 512) return EnvError::text("Registry keys nest too deeply");
  std::string name;
  RegValue value;
  for (uint32_t i = 0; registry.enum_value(key, i, &name, &value) == platform::kErrorSuccess; ++i)
    if (!readable(value)) return EnvError::text(fmt::format("Unsupported registry value type {}", uint32_t(value.type)));
  for (uint32_t i = 0; registry.enum_key(key, i, &name) == platform::kErrorSuccess; ++i) {
    platform::OwnedKey sub;
    if (const uint32_t status = platform::open_owned_key(registry, key, name, &sub); status != platform::kErrorSuccess)
      return EnvError::os(status);
    auto skipped = skip_key(registry, sub.get(), depth + 1);
    if (!skipped) return skipped.error();
  }
  // Success carries no information beyond the absence of an error; false is never returned.
  return true;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const LibrarySetting> library_settings() { return kSettings; }

// Empty text gives an empty list, while ";" gives one empty piece: the piece before the cut is
// added, and the nothing after it is dropped.
std::vector<std::string> split_path_list(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (;;) {
    const size_t cut = text.find(';');
    // Without a further ";" `cut` is npos, and substr takes all that remains.
    out.emplace_back(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
    if (text.empty()) break;  // the piece after a final ";" is dropped
  }
  return out;
}

std::string debug_text(const LibraryPaths& paths) {
  std::string out = "LibraryPaths";
  for (const Setting& s : kSettings) {
    // Relies on each table entry setting exactly one of `list` and `path`; with neither set, the
    // other branch would dereference a null member pointer.
    if (s.list) out += fmt::format("\n  {}: [{}]", s.field_name, fmt::join(paths.*s.list, ", "));
    else out += fmt::format("\n  {}: {}", s.field_name, paths.*s.path);
  }
  return out;
}

std::string platform_not_supported_error(DelphiVersion version, Platform platform) {
  return fmt::format("Platform {} not supported by {}", options::platform_name(platform),
                     DelphiVersion::identifier(version));
}

// Platform support is checked first, so an unsupported platform fails even for versions before
// XE2, whose key does not depend on the platform.
EnvResult<std::string> library_key_path(const IdeInstallKey& install_key, Platform platform) {
  const DelphiVersion version = install_key.version;
  if (!DelphiVersion::supports_platform(version, platform))
    return EnvError::text(platform_not_supported_error(version, platform));
  if (version.index() < DelphiVersion::DelphiXE2) return std::string("Library");
  std::string_view name = options::platform_name(platform);
  // The registry names some iOS platforms differently from platform_name, and for the 32-bit
  // device the name depends on the version: "Library\iOSDevice" for XE7, "Library\iOSDevice32"
  // from XE8 on.
  if (platform == Platform::iOSDevice32) name = version.index() < DelphiVersion::DelphiXE8 ? "iOSDevice" : "iOSDevice32";
  else if (platform == Platform::iOSSimulator32) name = "iOSSimulator";
  else if (platform == Platform::iOSSimulatorArm64) name = "iOSSimARM64";
  return fmt::format("Library\\{}", name);
}

EnvResult<LibraryPaths> read_platform_library_paths(const IdeInstallKey& install_key, Platform platform) {
  auto path = library_key_path(install_key, platform);
  if (!path) return path.error();
  platform::OwnedKey key;
  if (const uint32_t status = platform::open_owned_key(*install_key.key.registry(), install_key.key.get(), *path, &key);
      status != platform::kErrorSuccess)
    return EnvError::os(status);
  return read_library_paths_key(*key.registry(), key.get());
}

EnvResult<LibraryPaths> read_library_paths_key(const platform::Registry& registry, platform::RegKey key) {
  LibraryPaths paths;
  // One flag per entry of kSettings, by the same index; its size must follow the table's.
  std::array<bool, 12> seen{};
  std::string name;
  for (uint32_t i = 0; registry.enum_key(key, i, &name) == platform::kErrorSuccess; ++i) {
    // A subkey that bears a setting's name is an error, not an unknown key to pass over.
    if (setting_index(name)) return EnvError::text(fmt::format("Expected a value, found the key '{}'", name));
    platform::OwnedKey sub;
    if (const uint32_t status = platform::open_owned_key(registry, key, name, &sub);
        status != platform::kErrorSuccess)
      return EnvError::os(status);
    // The contents are not used, but an unreadable value anywhere below still fails the read.
    auto skipped = skip_key(registry, sub.get(), 1);
    if (!skipped) return skipped.error();
  }
  RegValue value;
  for (uint32_t i = 0; registry.enum_value(key, i, &name, &value) == platform::kErrorSuccess; ++i) {
    const auto index = setting_index(name);
    if (!index) {
      // Unknown names are tolerated as long as their type is known, so extra values beside the
      // twelve do no harm.
      if (!readable(value)) return EnvError::text(fmt::format("Unsupported registry value type {}", uint32_t(value.type)));
      continue;
    }
    // Without this a second value of the same name would silently replace the first.
    if (seen[*index]) return EnvError::text(fmt::format("The value '{}' appears twice", name));
    seen[*index] = true;
    auto text = decode_registry_text(value);
    // A setting whose data cannot be decoded as text fails the read with a system error code, not
    // with a message of its own.
    if (!text) return EnvError::os(platform::kErrorBadFileType);
    const Setting& s = kSettings[*index];
    // Lists are split here, but nothing is trimmed or expanded.
    if (s.list) paths.*s.list = split_path_list(*text);
    else paths.*s.path = std::move(*text);
  }
  return paths;
}

// Keeps the enumeration order because discover_ide_environment applies the overrides one by one,
// each seeing those before it. The system's code from a failed open is passed on unchanged: that
// caller compares it with kErrorFileNotFound to treat a missing key as no overrides.
EnvResult<std::vector<std::pair<std::string, std::string>>> read_environment_variables_key(
    const IdeInstallKey& install_key) {
  platform::OwnedKey key;
  if (const uint32_t status = platform::open_owned_key(*install_key.key.registry(), install_key.key.get(),
                                                       "Environment Variables", &key);
      status != platform::kErrorSuccess)
    return EnvError::os(status);
  std::vector<std::pair<std::string, std::string>> variables;
  std::string name;
  RegValue value;
  for (uint32_t i = 0;; ++i) {
    const uint32_t status = key.registry()->enum_value(key.get(), i, &name, &value);
    // Only these two statuses end the loop. Any other failure skips that one value and goes on
    // with the next index.
    if (status == platform::kErrorNoMoreItems || status == platform::kErrorInvalidHandle) break;
    if (status != platform::kErrorSuccess) continue;
    // A value that does not decode to text is left out without an error.
    if (auto text = decode_registry_text(value)) variables.emplace_back(name, std::move(*text));
  }
  return variables;
}

}  // namespace env
