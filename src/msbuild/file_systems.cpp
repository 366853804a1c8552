/*
 * Gives the evaluator its file access, from disk or from texts held in memory. Both classes build
 * paths with join_host_path, which resolves a Windows-style path against a folder; the disk class
 * searches without regard to letter case, while the memory class uses the normalised path as a map
 * key.
 */
#include "msbuild/file_systems.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/host_path.h"
#include "utils/fs.h"

namespace msbuild {

namespace fs = std::filesystem;

std::string join_host_path(std::string_view folder, std::string_view relative) {
  std::string rel = platform::windows_text_to_host_path(relative);
  // An absolute path replaces the folder: one that starts with / or has a colon as its second
  // character.
  bool absolute = (!rel.empty() && rel[0] == '/') || (rel.size() >= 2 && rel[1] == ':');
  std::string joined = absolute || folder.empty() ? rel
                       : rel.empty()              ? std::string(folder)
                                                  : std::string(folder) + "/" + rel;
  std::string out = utils::fs::normalize_path_lexically(joined, utils::fs::kHostPathStyle);
  // "a/b/" names the folder a/b.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

namespace {

// The file the path names, its letters in any case, as on Windows.
std::optional<fs::path> find_on_disk(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return platform::find_case_insensitive(fs::current_path(), fs::path(path));
}

}  // namespace

bool DiskFileSystem::exists(const std::string& path) { return find_on_disk(path).has_value(); }

std::string DiskFileSystem::join(const std::string& folder, std::string_view relative) {
  return join_host_path(folder, relative);
}

std::optional<std::string> DiskFileSystem::read_text(const std::string& path) {
  std::optional<fs::path> file = find_on_disk(path);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  uintmax_t size = fs::file_size(*file, ec);
  if (!in || ec) return std::nullopt;
  std::string text(size_t(size), '\0');
  in.read(text.data(), std::streamsize(size));
  // Cuts the buffer to what was really read, in case the file shrank after its size was taken.
  text.resize(size_t(in.gcount()));
  // A file that grew while it was read is read to its end.
  char rest[4096];
  while (in.read(rest, sizeof rest) || in.gcount() > 0) text.append(rest, size_t(in.gcount()));
  if (in.bad()) return std::nullopt;
  return text;
}

void MemoryFileSystem::add(const std::string& path, std::string text) {
  // Stored under the normalised path, so a second add for the same path replaces the text.
  files_[join_host_path("", path)] = std::move(text);
}

bool MemoryFileSystem::exists(const std::string& path) {
  ++probes;
  std::string key = join_host_path("", path);
  if (files_.count(key)) return true;
  // A folder: some file's path starts with "key/".
  std::string prefix = key.ends_with('/') ? key : key + "/";
  // The first key not below the prefix is the only one to test. With src/a.props stored, src gives
  // the prefix src/ and is found as a folder, while srcgen/a.props alone would not match.
  auto it = files_.lower_bound(prefix);
  return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::string MemoryFileSystem::join(const std::string& folder, std::string_view relative) {
  return join_host_path(folder, relative);
}

std::optional<std::string> MemoryFileSystem::read_text(const std::string& path) {
  // Counted before the lookup, so misses count too.
  ++reads;
  auto it = files_.find(join_host_path("", path));
  if (it == files_.end()) return std::nullopt;
  return it->second;
}

}  // namespace msbuild
