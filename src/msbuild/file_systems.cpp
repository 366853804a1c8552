#include "msbuild/file_systems.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace msbuild {

namespace fs = std::filesystem;

std::string join_host_path(std::string_view folder, std::string_view relative) {
  std::string rel(relative);
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  bool absolute = (!rel.empty() && rel[0] == '/') || (rel.size() >= 2 && rel[1] == ':');
  fs::path joined = absolute ? fs::path(rel) : fs::path(std::string(folder)) / rel;
  std::string out = joined.lexically_normal().generic_string();
  // "a/b/" and "a/b/." name the folder a/b.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool DiskFileSystem::exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::path(path), ec);
}

std::string DiskFileSystem::join(const std::string& folder, std::string_view relative) {
  return join_host_path(folder, relative);
}

std::optional<std::string> DiskFileSystem::read_text(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(path), ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

void MemoryFileSystem::add(const std::string& path, std::string text) {
  files_[join_host_path("", path)] = std::move(text);
}

bool MemoryFileSystem::exists(const std::string& path) {
  ++probes;
  std::string key = join_host_path("", path);
  if (files_.count(key)) return true;
  // A folder: some file's path starts with "key/".
  std::string prefix = key.ends_with('/') ? key : key + "/";
  auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::string MemoryFileSystem::join(const std::string& folder, std::string_view relative) {
  return join_host_path(folder, relative);
}

std::optional<std::string> MemoryFileSystem::read_text(const std::string& path) {
  ++reads;
  auto it = files_.find(join_host_path("", path));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

}  // namespace msbuild
