/*
 * Hands opening, selecting and image list requests to the host's shell and resolves relative paths
 * purely as text. ExpandRelativePath joins base and path and lets CanonicalizePath remove the dot
 * parts; neither asks whether the file exists.
 */
#include "features/shell.h"

#include <vector>

#include "host/shell.h"

namespace halvik::shell {

namespace {
constexpr size_t kMaxPath = 260;
// In POSIX style a backslash is an ordinary character of a name.
bool is_delimiter(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }
}  // namespace

void ShellOpen(std::string_view target) { host::shell().Execute("open", target); }

int ShellOpenWith(std::string_view target, std::string_view parameters, std::string_view directory) {
  return host::shell().Execute("open", target, parameters, directory);
}

bool SelectInExplorer(std::string_view path) {
  host::Shell& sh = host::shell();
  if (!sh.CreateItem(path)) return false;
  bool ok = sh.OpenFolderAndSelect(path);
  // An item that was created is freed whether or not the folder opened.
  sh.FreeItem(path);
  return ok;
}

bool IsRelativePath(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix && !path.empty() && path[0] == '/') return false;
  return path.size() >= 2 && path[0] != '\\' && path[1] != ':';
}

std::string CanonicalizePath(std::string_view path, PathStyle style) {
  const char sep = style == PathStyle::Windows ? '\\' : '/';
  // The root ("C:\", "\\", "/") stays as it is.
  size_t root = 0;
  // The root is copied untouched and never enters parts, so ".." cannot remove it: "C:\a\..\b" has
  // root length 3 and becomes "C:\b".
  if (style == PathStyle::Windows && path.size() >= 2 && path[1] == ':') root = 2;
  while (root < path.size() && is_delimiter(path[root], style)) ++root;
  std::vector<std::string_view> parts;
  size_t i = root;
  // The loop also runs at i == size, so a trailing delimiter yields a last empty part and
  // survives: "/a/" stays "/a/", while "/a//b" becomes "/a/b".
  while (i <= path.size()) {
    size_t j = i;
    while (j < path.size() && !is_delimiter(path[j], style)) ++j;
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != "." && !(part.empty() && j < path.size())) {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out(path.substr(0, root));
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out += parts[k];
  }
  // 259 characters still pass, 260 do not.
  if (out.size() >= kMaxPath) return {};
  return out;
}

std::string ExpandRelativePath(std::string_view base, std::string_view path, PathStyle style) {
  if (!IsRelativePath(path, style)) return std::string(path);
  std::string joined(base);
  if (!joined.empty() && !is_delimiter(joined.back(), style)) joined += style == PathStyle::Windows ? '\\' : '/';
  joined += path;
  if (IsRelativePath(base, style)) return joined;
  std::string canonical = CanonicalizePath(joined, style);
  // When canonicalising gives nothing, as for a path that is too long, the joined text is returned
  // with its dot parts.
  return canonical.empty() ? joined : canonical;
}

TFileVersion GetFileVersion(const std::string& fileName) {
  uint64_t v = halvik::GetFileVersion(fileName);
  // Major sits in the lowest 16 bits and Build in the highest.
  return {uint16_t(v), uint16_t(v >> 16), uint16_t(v >> 32), uint16_t(v >> 48)};
}

std::string GetFileVersionText(const std::string& fileName) { return halvik::GetFileVersionText(fileName); }

uintptr_t GetSystemImageList(bool small) { return host::shell().SystemImageList(small); }

}  // namespace halvik::shell
