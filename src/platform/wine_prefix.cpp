/*
 * Turns Windows path text into a host path. A drive letter is swapped for that drive's folder in
 * the Wine prefix, which the environment names; the remaining text is converted and then looked up
 * in any letter case. If the lookup finds nothing, the converted path is returned as it is.
 */
#include "platform/wine_prefix.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/host_path.h"
#include "utils/ascii.h"

namespace platform {
namespace fs = std::filesystem;

std::string wine_prefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.wine";
  return {};
}

namespace {

// Accepts "C:" and "C:\x" but not "C:x", which host_path then handles as ordinary text.
bool is_drive_path(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && utils::ascii::is_letter(p[0]) &&
         (p.size() == 2 || p[2] == '\\' || p[2] == '/');
}

// The folder that holds drive `letter`, or empty.
std::string drive_folder(char letter) {
  const std::string prefix = wine_prefix();
  if (prefix.empty()) return {};
  const char lower = utils::ascii::lower(letter);
  std::error_code ec;
  std::string device = prefix + "/dosdevices/" + lower + ":";
  if (fs::exists(device, ec)) return device;
  if (lower == 'c' && fs::is_directory(prefix + "/drive_c", ec)) return prefix + "/drive_c";
  return {};
}

}  // namespace

std::string host_path(std::string_view windows_path) {
  std::error_code ec;
  std::string path;
  if (is_drive_path(windows_path)) {
    const std::string drive = drive_folder(windows_path[0]);
    // Without a folder for the drive, the text keeps its "X:" and is converted whole.
    if (!drive.empty()) {
      path = drive;
      windows_path.remove_prefix(2);
      if (windows_path.empty()) return path;
    }
  }
  path += windows_text_to_host_path(windows_path);
  if (auto found = find_case_insensitive(fs::current_path(ec), path)) return found->string();
  return path;
}

}  // namespace platform
