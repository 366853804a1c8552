/*
 * Reads the process environment for the block and the data folder, and keeps file versions in an
 * in-memory map whose readers and writers all take one mutex.
 */
#include "host/environment.h"

#include <cstdlib>
#include <map>
#include <mutex>

extern char** environ;

namespace host {
namespace {
std::mutex g_versions_mutex;
std::map<std::string, uint64_t>& versions() {
  static std::map<std::string, uint64_t> table;
  return table;
}
}  // namespace

std::string environment_block() {
  std::string block;
  // A null environ leaves a block of just the final NUL.
  for (char** e = environ; e && *e; ++e) {
    block += *e;
    block += '\0';
  }
  block += '\0';
  return block;
}

std::string local_app_data_folder() {
  std::string dir;
  // A variable set to an empty string counts as unset, so an empty XDG_DATA_HOME falls through to
  // HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    dir = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    dir = std::string(home) + "/.local/share";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

void set_file_version(const std::string& path, uint64_t version) {
  std::lock_guard lock(g_versions_mutex);
  versions()[path] = version;
}

void clear_file_versions() {
  std::lock_guard lock(g_versions_mutex);
  versions().clear();
}

std::optional<uint64_t> file_version(const std::string& path) {
  std::lock_guard lock(g_versions_mutex);
  auto it = versions().find(path);
  if (it == versions().end()) return std::nullopt;
  return it->second;
}

}  // namespace host
