/*
 * Resolves Windows path text against the real directory tree of this host. One function only swaps
 * separators; the other goes through a path component by component and keeps the spelling found on
 * disk. A directory is scanned only when the exact name is absent from it.
 */
#include "platform/host_path.h"

#include <algorithm>
#include <system_error>

#include "utils/ascii.h"

namespace platform {
namespace {

}  // namespace

std::string windows_text_to_host_path(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::optional<std::filesystem::path> find_case_insensitive(const std::filesystem::path& base,
                                                           const std::filesystem::path& relative) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path current = relative.is_absolute() ? relative.root_path() : base;
  for (const fs::path& part : relative.relative_path()) {
    const std::string& name = part.native();
    if (name.empty() || name == ".") continue;
    // Kept as written, so the system resolves it, symbolic links included.
    if (name == "..") {
      current /= part;
      continue;
    }
    fs::path exact = current / part;
    // The link itself is asked about, so a dangling link matches here and is refused by the final
    // check.
    if (fs::exists(fs::symlink_status(exact, ec))) {
      current = std::move(exact);
      continue;
    }
    // Of several spellings (possible on this file system) the smallest by
    // bytes wins, so that the answer does not depend on directory order.
    std::optional<fs::path> found;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      if (utils::ascii::eq_ignore_case(it->path().filename().native(), name) && (!found || it->path() < *found)) {
        found = it->path();
      }
    }
    if (!found) return std::nullopt;
    current = std::move(*found);
  }
  if (!fs::exists(current, ec)) return std::nullopt;
  return current;
}

}  // namespace platform
