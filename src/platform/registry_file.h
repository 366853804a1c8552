// Loading registry files into a Registry: regedit exports ("Windows Registry
// Editor Version 5.00", UTF-16LE with BOM or UTF-8; "REGEDIT4") and Wine hives
// ("WINE REGISTRY Version 2": user.reg below HKEY_CURRENT_USER, system.reg
// below HKEY_LOCAL_MACHINE).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "utils/result.h"

namespace platform {

enum class RegFileFormat : uint8_t { Regedit5, Regedit4, Wine };

struct RegFileReport {
  RegFileFormat format = RegFileFormat::Regedit5;
  // "line N: what was wrong"; each names a line that was skipped.
  std::vector<std::string> problems;
};

// Loads the bytes of one registry file. A file without a known header loads
// nothing and fails; a bad line is skipped and reported, the rest still loads.
// `wine_root` is the root of a Wine hive whose header comment names none.
utils::Result<RegFileReport> load_registry_text(Registry& registry, std::string_view bytes,
                                                RegRoot wine_root = RegRoot::CurrentUser);
// Reads and loads one file; system.reg defaults to HKEY_LOCAL_MACHINE.
utils::Result<RegFileReport> load_registry_file(Registry& registry, const std::string& path);

// The files the process registry loads: CORVANE_REGISTRY split at ":", else
// the Wine prefix's system.reg and user.reg that exist.
std::vector<std::string> process_registry_files();

}  // namespace platform
