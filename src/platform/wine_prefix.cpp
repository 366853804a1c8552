#include "platform/wine_prefix.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/registry.h"

namespace platform {
namespace fs = std::filesystem;

std::string wine_prefix() {
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.wine";
  return {};
}

namespace {

bool is_drive_path(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
         (p.size() == 2 || p[2] == '\\' || p[2] == '/');
}

// The folder that holds drive `letter`, or empty.
std::string drive_folder(char letter) {
  const std::string prefix = wine_prefix();
  if (prefix.empty()) return {};
  const char lower = letter >= 'A' && letter <= 'Z' ? char(letter - 'A' + 'a') : letter;
  std::error_code ec;
  std::string device = prefix + "/dosdevices/" + lower + ":";
  if (fs::exists(device, ec)) return device;
  if (lower == 'c' && fs::is_directory(prefix + "/drive_c", ec)) return prefix + "/drive_c";
  return {};
}

// Replaces each missing component by a case-insensitive match in its folder.
std::string match_case(std::string path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  std::string folder = start ? "/" : ".";
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    const std::string here = path.substr(0, end);
    if (!component.empty() && !fs::exists(here, ec)) {
      std::string found;
      for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (reg_name_equal(name, component)) {
          found = name;
          break;
        }
      }
      if (found.empty()) return path;
      path.replace(start, component.size(), found);
      end = start + found.size();
    }
    folder = path.substr(0, end);
    start = end + 1;
  }
  return path;
}

}  // namespace

std::string host_path(std::string_view windows_path) {
  std::string path;
  if (is_drive_path(windows_path)) {
    const std::string drive = drive_folder(windows_path[0]);
    if (!drive.empty()) {
      path = drive;
      windows_path.remove_prefix(2);
      if (windows_path.empty()) return path;
    }
  }
  path.append(windows_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  return match_case(std::move(path));
}

}  // namespace platform
