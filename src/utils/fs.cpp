/*
 * Rewrites paths purely as text under Windows or POSIX rules, and collects files from a folder
 * tree by extension. For normalising, split cuts the text into a prefix, a root flag and component
 * names; normalize_path_lexically resolves the dots over those names and joins them again. Under
 * Windows rules windows_prefix runs first, because the kind of prefix decides whether "/"
 * separates in the remainder. The extension search is separate from this and does read the disk,
 * reporting its failures by returning fewer files.
 */
#include "utils/fs.h"

#include <algorithm>
#include <vector>

#include "utils/ascii.h"

namespace utils::fs {
namespace {

enum class PrefixKind { None, Disk, VerbatimDisk, Unc, VerbatimUnc, Verbatim, Device };

// The prefix and parts are views into the text given to split, so that text must outlive this
// value.
struct Split {
  std::string_view prefix;
  PrefixKind kind = PrefixKind::None;
  bool root = false;
  std::vector<std::string_view> parts;  // names, "." and ".." in order
};

constexpr bool is_drive_letter(char c) { return ascii::is_letter(c); }

// Up to the next separator: the length of one component.
std::size_t component_end(std::string_view s, std::size_t from, bool verbatim) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\' || (!verbatim && s[i] == '/')) return i;
  }
  return s.size();
}

// The prefix of a Windows path and its kind.
std::pair<std::size_t, PrefixKind> windows_prefix(std::string_view s) {
  if (s.size() >= 2 && is_windows_separator(s[0]) && is_windows_separator(s[1])) {
    if (s.size() >= 4 && s[0] == '\\' && s[1] == '\\' && (s[2] == '?' || s[2] == '.') && s[3] == '\\') {
      bool verbatim = s[2] == '?';
      std::size_t rest = 4;
      if (!verbatim) return {component_end(s, rest, false), PrefixKind::Device};
      std::string_view tail = s.substr(rest);
      if (tail.size() >= 4 && (tail.substr(0, 4) == "UNC\\")) {
        // For "\\?\UNC\srv\share\a" the server ends at 11 and the share at 17, so the prefix is 17
        // bytes and the "\" after it becomes the root.
        std::size_t server_end = component_end(s, rest + 4, true);
        std::size_t share_end = server_end < s.size() ? component_end(s, server_end + 1, true) : server_end;
        return {share_end, PrefixKind::VerbatimUnc};
      }
      if (tail.size() >= 2 && is_drive_letter(tail[0]) && tail[1] == ':') {
        // The separator after the colon stays outside the prefix, so split can tell a rooted path
        // from a drive-relative one.
        return {rest + 2, PrefixKind::VerbatimDisk};
      }
      return {component_end(s, rest, true), PrefixKind::Verbatim};
    }
    // \\server\share
    std::size_t server_end = component_end(s, 2, false);
    if (server_end == 2) return {0, PrefixKind::None};  // "\\" alone or "\\\x": just a root
    std::size_t share_end = server_end < s.size() ? component_end(s, server_end + 1, false) : server_end;
    return {share_end, PrefixKind::Unc};
  }
  if (s.size() >= 2 && is_drive_letter(s[0]) && s[1] == ':') return {2, PrefixKind::Disk};
  return {0, PrefixKind::None};
}

Split split(std::string_view s, PathStyle style) {
  Split out;
  std::size_t i = 0;
  bool verbatim = false;
  if (style == PathStyle::Windows) {
    auto [len, kind] = windows_prefix(s);
    out.prefix = s.substr(0, len);
    out.kind = kind;
    verbatim = kind == PrefixKind::Verbatim || kind == PrefixKind::VerbatimDisk ||
               kind == PrefixKind::VerbatimUnc;
    i = len;
  }
  // An index past the end counts as no separator, which is what stops the skipping loops below.
  auto sep_here = [&](std::size_t k) {
    if (k >= s.size()) return false;
    if (style == PathStyle::Posix) return s[k] == '/';
    return s[k] == '\\' || (!verbatim && s[k] == '/');
  };
  if (sep_here(i)) {
    out.root = true;
    while (sep_here(i)) ++i;
  }
  while (i < s.size()) {
    std::size_t end = i;
    while (end < s.size() && !sep_here(end)) ++end;
    if (end > i) out.parts.push_back(s.substr(i, end - i));
    i = end;
    while (sep_here(i)) ++i;
  }
  return out;
}

}  // namespace

std::string normalize_path_lexically(std::string_view path, PathStyle style) {
  Split parts = split(path, style);
  std::vector<std::string_view> names;
  for (std::string_view part : parts.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // The prefix and root are not in names, so ".." cannot remove them: "/a/../../b" becomes
      // "/b".
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(part);
  }
  const char sep = style == PathStyle::Windows ? '\\' : '/';
  std::string out(parts.prefix);
  if (parts.root) out += sep;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A bare drive ("C:") takes its first name directly: "C:a" is relative to the drive.
    bool need_sep = k > 0 || (!parts.root && !out.empty() && parts.kind != PrefixKind::Disk);
    // With no root, the first name gets a separator here only after a verbatim drive: "\\?\C:a"
    // becomes "\\?\C:\a".
    if (need_sep) out += sep;
    out += names[k];
  }
  return out;
}

std::filesystem::path normalize_path_lexically(const std::filesystem::path& path) {
  return std::filesystem::path(normalize_path_lexically(path.native(), kHostPathStyle));
}

std::vector<std::filesystem::path> files_with_extensions(const std::filesystem::path& root,
                                                         std::initializer_list<std::string_view> extensions) {
  namespace stdfs = std::filesystem;
  std::vector<stdfs::path> out;
  std::error_code ec;
  if (root.empty() || !stdfs::is_directory(root, ec)) return out;
  for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    // The extension includes its dot, so the wanted ones must be given with theirs.
    const std::string ext = it->path().extension().string();
    bool wanted = std::any_of(extensions.begin(), extensions.end(),
                              [&](std::string_view e) { return ascii::eq_ignore_case(ext, e); });
    // An error from this check only skips the entry, since the increment sets ec afresh before the
    // loop tests it.
    if (wanted && it->is_regular_file(ec)) out.push_back(it->path());
  }
  // Directory iteration order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace utils::fs
