// Lexical path normalisation (no file-system access) under Windows or POSIX
// path rules: "." components are dropped and ".." removes the component
// before it. The running program uses POSIX paths; the Windows rules serve
// text written on Windows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace utils::fs {

enum class PathStyle { Windows, Posix };

inline constexpr PathStyle kHostPathStyle = PathStyle::Posix;

// Windows: a drive ("C:"), UNC ("\\server\share") or verbatim ("\\?\...",
// "\\.\device") prefix and the root separator are kept; "\" and "/" both
// separate (only "\" after a verbatim prefix); the result uses "\".
std::string normalize_path_lexically(std::string_view path, PathStyle style);
std::filesystem::path normalize_path_lexically(const std::filesystem::path& path);

}  // namespace utils::fs
