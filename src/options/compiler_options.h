// CompilerOptions: the record from which every parse of a package's units
// starts (compiler version and target, defines, search paths, unit aliases and
// scopes, runtime packages and the start state of every compiler switch). A
// plain value: copied, compared and formatted for the log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "options/version.h"
#include "runestr/rune_str.h"

namespace options {

enum class AppType : std::uint8_t { Gui = 0, Console = 1 };

// Alias name -> unit name. Keys compare ASCII-case-insensitively; a later
// insertion of an equal key replaces the target and keeps the first spelling.
// Projects declare a handful of aliases, so a flat list in insertion order
// serves (and keeps the debug text stable).
class UnitAliasMap {
 public:
  using Entry = std::pair<runestr::RuneStr, runestr::RuneStr>;

  void insert(runestr::RuneStr alias, runestr::RuneStr target);
  const runestr::RuneStr* find(std::string_view alias) const noexcept;
  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  // The same entries as maps: keys and targets equal ignoring ASCII case.
  friend bool operator==(const UnitAliasMap& a, const UnitAliasMap& b) noexcept;

 private:
  std::vector<Entry> entries_;
};

struct CompilerOptions {
  // Every field but the version and the platform at its default.
  CompilerOptions(DelphiVersion version, Platform platform) noexcept
      : version(version), platform(platform) {}

  DelphiVersion version;
  Platform platform;
  std::vector<runestr::RuneStr> conditional_defines;
  std::vector<std::filesystem::path> unit_search_paths;  // absolute, normalised
  std::vector<std::filesystem::path> library_paths;
  std::vector<std::filesystem::path> browsing_paths;
  UnitAliasMap unit_aliases;
  std::vector<runestr::RuneStr> unit_scopes;
  // Absent: the project does not build with runtime packages.
  std::optional<std::vector<runestr::RuneStr>> use_packages;
#define CORVANE_SWITCH(member, name, directive, on) bool member = on;
#include "options/switches.def"
  std::uint8_t align = 8;          // record field alignment in bytes
  std::uint8_t min_enum_size = 1;  // bytes
  AppType app_type = AppType::Gui;

  // All 62 fields in order; names ignore ASCII case, paths compare as paths.
  friend bool operator==(const CompilerOptions& a, const CompilerOptions& b) noexcept;
};

// "CompilerOptions { version: Delphi12, platform: Win32, ... }".
std::string debug_text(const CompilerOptions& options);

}  // namespace options

template <>
struct fmt::formatter<options::AppType> : fmt::formatter<std::string_view> {
  auto format(options::AppType t, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(t == options::AppType::Gui ? "Gui" : "Console",
                                                    ctx);
  }
};
template <>
struct fmt::formatter<options::CompilerOptions> : fmt::formatter<std::string_view> {
  auto format(const options::CompilerOptions& o, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(options::debug_text(o), ctx);
  }
};
