#pragma once
// Small routines the plug-in shares: splitting, document versions from
// date-times, file names and extensions, the per-user folder, file versions,
// the environment block, and UTF-8/UTF-16 conversion.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvik {

// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;
inline constexpr TDateTime kUnixDateDelta = 25569.0;

enum class PathStyle { Windows, Posix };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// Splits at every separator character, keeping empty parts; an empty text
// gives no parts.
std::vector<std::string> SplitString(std::string_view text, std::string_view separators);

// Whole seconds since 1970-01-01, halves rounded to even.
int64_t DateTimeToUnix(TDateTime dateTime);
// The local date-time converted to UTC with the local time zone first.
int64_t DateTimeToUnixUtc(TDateTime localDateTime);

// The part after the last folder separator; the last extension with its dot
// (empty without one).
std::string ExtractFileName(std::string_view path, PathStyle style = kNativePathStyle);
std::string ExtractFileExt(std::string_view path, PathStyle style = kNativePathStyle);
std::string ExtractFileNameWithoutExt(std::string_view path, PathStyle style = kNativePathStyle);
// The last extension, with its dot, compared ignoring ASCII case.
bool HasFileExt(std::string_view fileName, std::string_view ext, PathStyle style = kNativePathStyle);
bool HasAnyFileExt(std::string_view fileName, std::initializer_list<std::string_view> exts,
                   PathStyle style = kNativePathStyle);

enum class SpecialFolder { LocalAppData };
// The folder with a trailing separator; empty when the host knows none.
std::string GetSpecialFolder(SpecialFolder folder);
std::string GetLocalAppDataFolder();

// Packed as major | minor << 16 | release << 32 | build << 48; 0 when the
// file does not exist or has no version.
uint64_t GetFileVersion(const std::string& fileName);
std::string GetFileVersionText(const std::string& fileName);

using EnvironmentVariable = std::pair<std::string, std::string>;
// A block of NUL-ended "NAME=value" strings up to an empty one; each entry
// splits at its first '='; one without '=' gives an empty name and value.
std::vector<EnvironmentVariable> SplitEnvironmentBlock(std::string_view block);
std::vector<EnvironmentVariable> GetEnvironmentVariables();

// Malformed UTF-8 becomes U+FFFD, one per offending byte; lone surrogates
// become U+FFFD in UTF-8.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace halvik
