// Discovery of the Delphi installations of the current user in the registry,
// and the toolchain records built from them. Everything only reads the
// registry (platform::process_registry()) and checks that files exist.
//
// Entry points for the toolchain scan:
//   find_toolchains()        the installations under HKEY_CURRENT_USER, sorted
//   handle_toolchain_scan()  one `Toolchain` per usable compiler, in scan order
// `Toolchain` holds the paths as the registry writes them (Windows paths);
// the protocol layer turns `app`, `root_dir` and `rsvars` into file URIs and
// leaves a member out when its path has none (a relative path).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "env/env_error.h"
#include "options/version.h"
#include "platform/registry.h"

namespace env {

using options::DelphiVersion;

// One discovered installation.
struct IdeInstall {
  std::optional<std::string> reg_key;  // the product key's name when it is not the standard one
  DelphiVersion version;
  friend bool operator==(const IdeInstall&, const IdeInstall&) = default;
};

// One opened installation key; the key closes when the record is dropped.
struct IdeInstallKey {
  std::string path;  // the key path that was opened, below the hive
  platform::OwnedKey key;
  DelphiVersion version;

  // "RootDir", "App" and "App x64" as text, or the registry's error.
  EnvResult<std::string> root_dir() const;
  EnvResult<std::string> app() const;
  EnvResult<std::string> app_x64() const;
};

// The installations under HKEY_CURRENT_USER: higher versions first, then the
// standard key before reg keys in byte order. Never fails.
std::vector<IdeInstall> find_toolchains();

// "Software\<vendor>\<product>\<N>.0", with `reg_key` as the product when given.
std::string vendor_and_product_for_version(DelphiVersion version, const std::optional<std::string>& reg_key);

// Opens `path` under HKEY_CURRENT_USER, else under HKEY_LOCAL_MACHINE with
// "Software" replaced by "Software\WOW6432Node"; the error is the second one.
EnvResult<IdeInstallKey> read_ide_install_key(DelphiVersion version, std::string_view path);

// read_ide_install_key of the standard path of that version and reg key.
EnvResult<IdeInstallKey> read_ide_registry_key(DelphiVersion version, const std::optional<std::string>& reg_key);

// Wire names "x86", "x64", "arm64".
enum class ToolchainArch : uint8_t { X86, X64, Arm64 };
std::string_view toolchain_arch_name(ToolchainArch arch);

// One usable compiler, as the toolchain scan lists it (kind: always delphi).
struct Toolchain {
  std::string id;     // delphi-12-x64, delphi-12-x86-mykey
  std::string label;  // Delphi 12 (x64), Delphi 12 - MyKey
  DelphiVersion version;
  ToolchainArch arch;
  std::optional<std::string> reg_key;
  std::string app;                      // "App", or "App x64" for x64
  std::optional<std::string> root_dir;  // "RootDir"
  std::optional<std::string> rsvars;    // RootDir joined with bin/rsvars.bat or bin64/rsvars64.bat
  friend bool operator==(const Toolchain&, const Toolchain&) = default;
};

// The toolchain of one installation and architecture, or none.
std::optional<Toolchain> toolchain_from_install(DelphiVersion version, ToolchainArch arch,
                                                const std::optional<std::string>& reg_key);

// Every toolchain: newest version first, standard key before reg keys, x86
// before x64 (x64 only for "12" and later; nothing before "2007").
std::vector<Toolchain> handle_toolchain_scan();

// `root` and `relative` with one "\" between, none when `root` already ends
// in a separator; the slashes of `relative` stay.
std::string join_windows_path(std::string_view root, std::string_view relative);

}  // namespace env

namespace env {

// The vendor key of a version: "Borland" up to "2007", "CodeGear" for "2009"
// and "2010", "Embarcadero" from "XE" on.
std::string_view registry_vendor(DelphiVersion version);

}  // namespace env
