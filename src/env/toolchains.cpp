/*
 * Finds the user's Delphi installations in the registry and turns them into toolchain records. The
 * scan walks HKEY_CURRENT_USER by vendor, product and version key, keeps the version keys whose
 * App file exists, and sorts what it found. A found installation carries just a version and an
 * optional product name; toolchain_from_install rebuilds the key path from that pair and opens it
 * again, now with a fallback to HKEY_LOCAL_MACHINE, to read the paths. Scanning and path building
 * share registry_vendor, standard_product and version_key_name, so both agree on which key belongs
 * to a version.
 */
#include "env/toolchains.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "env/registry_text.h"
#include "platform/wine_prefix.h"
#include "utils/ascii.h"

namespace env {
namespace {

using platform::OwnedKey;
using platform::Registry;

// Has to hold every name registry_vendor can return, or versions below the vendor left out are
// never found. The order does not affect the result, as a version belongs to one vendor and the
// scan sorts by version.
constexpr std::string_view kVendors[] = {"Embarcadero", "CodeGear", "Borland"};

std::string_view standard_product(DelphiVersion version) {
  return version == DelphiVersion::Delphi7 ? "Delphi" : "BDS";
}

// The version key "N.0" ("7.0" for Delphi 7).
std::string version_key_name(DelphiVersion version) {
  const auto bds = DelphiVersion::bds_version(version);
  return fmt::format("{}.0", bds ? *bds : 7);
}

// The version a version key names below `vendor`, by exact text.
std::optional<DelphiVersion> version_for_key(std::string_view vendor, std::string_view key_name) {
  // Builds the key name of each version and compares it in full: below Borland, "7.0" gives Delphi
  // 7, while "7" or "07.0" gives nothing.
  for (int i = 0; i < DelphiVersion::kCount; ++i) {
    const DelphiVersion v = *DelphiVersion::from_index(i);
    if (registry_vendor(v) == vendor && version_key_name(v) == key_name) return v;
  }
  return std::nullopt;
}

using utils::ascii::to_lower;

// The subkey names of an open key; an entry that cannot be read is skipped.
std::vector<std::string> subkey_names(const Registry& registry, platform::RegKey key) {
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0;; ++i) {
    const uint32_t status = registry.enum_key(key, i, &name);
    // Just these two statuses end the loop; after another error the next index is tried, so one
    // bad entry does not hide those behind it.
    if (status == platform::kErrorNoMoreItems || status == platform::kErrorInvalidHandle) break;
    if (status == platform::kErrorSuccess) names.push_back(name);
  }
  return names;
}

bool file_exists(std::string_view windows_path) {
  std::error_code ec;
  // The error_code overload returns false on a failed check instead of throwing, so a path that
  // cannot be examined counts as missing.
  return std::filesystem::exists(platform::host_path(windows_path), ec);
}

// Appends one entry per version key that opens, has an App value naming an existing file, and maps
// to a known version. A key that fails a step is skipped and the scan goes on.
void scan_product(Registry& registry, std::string_view vendor, const OwnedKey& product, std::string_view product_name,
                  std::vector<IdeInstall>& found) {
  for (const std::string& key_name : subkey_names(registry, product.get())) {
    OwnedKey version_key;
    if (platform::open_owned_key(registry, product.get(), key_name, &version_key) != platform::kErrorSuccess) continue;
    auto app = read_registry_text(registry, version_key.get(), "App");
    if (!app || !file_exists(*app)) continue;
    const auto version = version_for_key(vendor, key_name);
    if (!version) continue;
    IdeInstall install{std::nullopt, *version};
    // Which product is standard depends on the version: a "7.0" key below Borland\BDS gets reg_key
    // "BDS", because the standard product of Delphi 7 is "Delphi". The name is needed later to
    // build the path of this key again.
    if (!utils::ascii::eq_ignore_case(product_name, standard_product(*version))) install.reg_key = product_name;
    found.push_back(std::move(install));
  }
}

}  // namespace

std::string_view registry_vendor(DelphiVersion version) {
  // These comparisons need version indexes that rise in release order.
  if (version.index() <= DelphiVersion::Delphi2007) return "Borland";
  if (version.index() <= DelphiVersion::Delphi2010) return "CodeGear";
  return "Embarcadero";
}

std::vector<IdeInstall> find_toolchains() {
  Registry& registry = platform::process_registry();
  std::vector<IdeInstall> found;
  OwnedKey software;
  // Without this key there is nothing to walk, and the caller gets an empty list, not an error.
  if (platform::open_owned_key(registry, platform::kHkeyCurrentUser, "Software", &software) != platform::kErrorSuccess)
    return found;
  for (std::string_view vendor : kVendors) {
    OwnedKey vendor_key;
    if (platform::open_owned_key(registry, software.get(), vendor, &vendor_key) != platform::kErrorSuccess) continue;
    for (const std::string& product_name : subkey_names(registry, vendor_key.get())) {
      if (utils::ascii::eq_ignore_case(product_name, "ELaunch")) continue;
      OwnedKey product;
      if (platform::open_owned_key(registry, vendor_key.get(), product_name, &product) != platform::kErrorSuccess)
        continue;
      scan_product(registry, vendor, product, product_name, found);
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const IdeInstall& a, const IdeInstall& b) {
    if (a.version != b.version) return a.version.index() > b.version.index();
    if (a.reg_key.has_value() != b.reg_key.has_value()) return !a.reg_key.has_value();
    // Two entries that both lack a reg_key compare as equal here, which the sort's strict ordering
    // requires.
    return a.reg_key && *a.reg_key < *b.reg_key;
  });
  return found;
}

// Delphi 7 gives "Software\Borland\Delphi\7.0", and with reg_key "MyKey" it gives
// "Software\Borland\MyKey\7.0".
std::string vendor_and_product_for_version(DelphiVersion version, const std::optional<std::string>& reg_key) {
  return fmt::format("Software\\{}\\{}\\{}", registry_vendor(version),
                     reg_key ? std::string_view(*reg_key) : standard_product(version), version_key_name(version));
}

EnvResult<IdeInstallKey> read_ide_install_key(DelphiVersion version, std::string_view path) {
  // Paths are relative to the hive, so one leading backslash is dropped, also from the path stored
  // in the result.
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  Registry& registry = platform::process_registry();
  OwnedKey key;
  if (platform::open_owned_key(registry, platform::kHkeyCurrentUser, path, &key) == platform::kErrorSuccess)
    return IdeInstallKey{std::string(path), std::move(key), version};
  std::string machine_path;
  // Copies the path in pieces and swaps each exact "Software" for the longer text, so
  // "Software\Borland\Delphi\7.0" becomes "Software\WOW6432Node\Borland\Delphi\7.0". A path
  // without that word is tried unchanged.
  for (size_t at = 0;;) {
    const size_t hit = path.find("Software", at);
    machine_path.append(path.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at));
    if (hit == std::string_view::npos) break;
    machine_path += "Software\\WOW6432Node";
    at = hit + 8;
  }
  if (const uint32_t status = platform::open_owned_key(registry, platform::kHkeyLocalMachine, machine_path, &key);
      status != platform::kErrorSuccess)
    return EnvError::os(status);
  return IdeInstallKey{std::move(machine_path), std::move(key), version};
}

EnvResult<IdeInstallKey> read_ide_registry_key(DelphiVersion version, const std::optional<std::string>& reg_key) {
  // The path is a temporary that lives until the call returns, which is enough because the result
  // stores its own copy.
  return read_ide_install_key(version, vendor_and_product_for_version(version, reg_key));
}

EnvResult<std::string> IdeInstallKey::root_dir() const {
  return read_registry_text(*key.registry(), key.get(), "RootDir");
}
EnvResult<std::string> IdeInstallKey::app() const { return read_registry_text(*key.registry(), key.get(), "App"); }
EnvResult<std::string> IdeInstallKey::app_x64() const {
  return read_registry_text(*key.registry(), key.get(), "App x64");
}

std::string_view toolchain_arch_name(ToolchainArch arch) {
  switch (arch) {
    case ToolchainArch::X86: return "x86";
    case ToolchainArch::X64: return "x64";
    case ToolchainArch::Arm64: return "arm64";
  }
  return "x86";
}

std::string join_windows_path(std::string_view root, std::string_view relative) {
  std::string out(root);
  // "C:\BDS" and "bin/rsvars.bat" give "C:\BDS\bin/rsvars.bat"; an empty root gets no separator,
  // so the result is `relative` alone.
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += relative;
  return out;
}

std::optional<Toolchain> toolchain_from_install(DelphiVersion version, ToolchainArch arch,
                                                const std::optional<std::string>& reg_key) {
  auto key = read_ide_registry_key(version, reg_key);
  if (!key) return std::nullopt;
  // An installation without "App x64" yields no x64 toolchain, even when its x86 one is usable.
  auto app = arch == ToolchainArch::X64 ? key->app_x64() : key->app();
  if (!app || arch == ToolchainArch::Arm64) return std::nullopt;
  Toolchain t{.version = version, .arch = arch, .reg_key = reg_key, .app = std::move(*app)};
  // RootDir is optional: without it the toolchain is still returned, with root_dir and rsvars
  // unset. rsvars is joined first because the step after it moves the text out of `root`.
  if (auto root = key->root_dir()) {
    t.rsvars = join_windows_path(*root, arch == ToolchainArch::X64 ? "bin64/rsvars64.bat" : "bin/rsvars.bat");
    t.root_dir = std::move(*root);
  }
  const std::string_view name = DelphiVersion::name(version);
  t.id = fmt::format("delphi-{}-{}", name, toolchain_arch_name(arch));
  t.label = fmt::format("Delphi {}", name);
  if (arch == ToolchainArch::X64) t.label += " (x64)";
  if (arch == ToolchainArch::Arm64) t.label += " (arm64)";
  if (reg_key) {
    // The id takes the key in lower case while the label keeps its spelling: "delphi-12-x64-mykey"
    // beside "Delphi 12 (x64) - MyKey".
    t.id += "-" + to_lower(*reg_key);
    t.label += " - " + *reg_key;
  }
  return t;
}

std::vector<Toolchain> handle_toolchain_scan() {
  std::vector<Toolchain> toolchains;
  for (const IdeInstall& install : find_toolchains()) {
    const int v = install.version.index();
    if (v < DelphiVersion::Delphi2007) continue;
    std::vector<ToolchainArch> arches{ToolchainArch::X86};
    if (v >= DelphiVersion::Delphi12) arches.push_back(ToolchainArch::X64);
    for (ToolchainArch arch : arches)
      if (auto t = toolchain_from_install(install.version, arch, install.reg_key)) toolchains.push_back(std::move(*t));
  }
  return toolchains;
}

}  // namespace env
