// Lexical path normalisation (no file-system access) under Windows or POSIX
// path rules: "." components are dropped and ".." removes the component
// before it. The running program uses POSIX paths; the Windows rules serve
// text written on Windows.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace utils::fs {

enum class PathStyle { Windows, Posix };

inline constexpr PathStyle kHostPathStyle = PathStyle::Posix;

// Both separators of Windows paths.
constexpr bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

// Windows: a drive ("C:"), UNC ("\\server\share") or verbatim ("\\?\...",
// "\\.\device") prefix and the root separator are kept; "\" and "/" both
// separate (only "\" after a verbatim prefix); the result uses "\".
std::string normalize_path_lexically(std::string_view path, PathStyle style);
std::filesystem::path normalize_path_lexically(const std::filesystem::path& path);

// The regular files under `root`, at any depth, whose extension is one of
// `extensions` (".pas"; ASCII case ignored), sorted. None when `root` is not
// a folder; the walk ends at the first folder it cannot read.
std::vector<std::filesystem::path> files_with_extensions(const std::filesystem::path& root,
                                                         std::initializer_list<std::string_view> extensions);

}  // namespace utils::fs
