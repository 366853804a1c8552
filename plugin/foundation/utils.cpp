/*
 * Nearly everything here works on its arguments alone; the UTC conversion also reads the process's
 * time zone, and the folder, version and environment queries go to the host layer. The path
 * functions share one backward scan for the last delimiter, so a dot in a folder name is never
 * taken for an extension. Both date conversions end in the same half-even rounding, and the text
 * functions take views but return strings that own their data.
 */
#include "foundation/utils.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <sys/stat.h>

#include "host/environment.h"
#include "host/ascii.h"

namespace halvik {
namespace {

constexpr char ascii_lower(char c) { return host::FoldAscii(c); }

bool is_path_delim(char c, PathStyle style) {
  // A drive colon ends the folder part too, so "C:a.txt" has the name "a.txt".
  return style == PathStyle::Windows ? c == '\\' || c == '/' || c == ':' : c == '/';
}

// Returns a view into path, valid only as long as that text; a path ending in a delimiter gives an
// empty name.
std::string_view file_name_of(std::string_view path, PathStyle style) {
  size_t i = path.size();
  while (i > 0 && !is_path_delim(path[i - 1], style)) --i;
  return path.substr(i);
}

// The last extension with its dot, empty when none.
std::string_view ext_of(std::string_view path, PathStyle style) {
  std::string_view name = file_name_of(path, style);
  // "a.tar.gz" gives ".gz", and a leading dot counts as well, so ".profile" is all extension.
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// A TDateTime holds seconds only to about a microsecond, so a product
// within 10 µs of a half second is taken as the half.
int64_t round_seconds_half_even(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  // Just below 2^63, so the cast to int64_t stays in range; larger values saturate.
  constexpr double kLimit = 9.2e18;
  if (seconds >= kLimit) return std::numeric_limits<int64_t>::max();
  if (seconds <= -kLimit) return std::numeric_limits<int64_t>::min();
  // Floor, unlike truncation, keeps frac in [0, 1) for negatives: -1.5 gives whole -2 and frac
  // 0.5, and as -2 is even the result is -2.
  double whole = std::floor(seconds);
  double frac = seconds - whole;
  auto w = static_cast<int64_t>(whole);
  if (std::fabs(frac - 0.5) < 1e-5) return (w % 2 == 0) ? w : w + 1;
  return frac > 0.5 ? w + 1 : w;
}

}  // namespace

std::vector<std::string> SplitString(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (separators.find(text[i]) != std::string_view::npos) {
      parts.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The tail is added even when empty, so "a," split at ',' gives "a" and "".
  parts.emplace_back(text.substr(start));
  return parts;
}

int64_t DateTimeToUnix(TDateTime dateTime) {
  return round_seconds_half_even((dateTime - kUnixDateDelta) * 86400.0);
}

int64_t DateTimeToUnixUtc(TDateTime localDateTime) {
  double seconds = (localDateTime - kUnixDateDelta) * 86400.0;
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return DateTimeToUnix(localDateTime);
  double whole = std::floor(seconds);
  auto fields_time = static_cast<time_t>(whole);
  std::tm fields{};
  // gmtime_r only breaks the local seconds into calendar fields, without a zone shift; mktime then
  // reads those fields as local time. Two hours east of UTC, noon becomes the fields 12:00 and
  // then 10:00 UTC.
  if (!gmtime_r(&fields_time, &fields)) return DateTimeToUnix(localDateTime);
  fields.tm_isdst = -1;  // the zone's own rule for that date
  time_t utc = mktime(&fields);
  if (utc == time_t(-1)) return DateTimeToUnix(localDateTime);
  // std::tm holds whole seconds, so the fraction is added back before rounding.
  return round_seconds_half_even(double(utc) + (seconds - whole));
}

std::string ExtractFileName(std::string_view path, PathStyle style) { return std::string(file_name_of(path, style)); }

std::string ExtractFileExt(std::string_view path, PathStyle style) { return std::string(ext_of(path, style)); }

std::string ExtractFileNameWithoutExt(std::string_view path, PathStyle style) {
  std::string_view name = file_name_of(path, style);
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

bool HasFileExt(std::string_view fileName, std::string_view ext, PathStyle style) {
  std::string_view actual = ext_of(fileName, style);
  // A file without an extension never matches, not even an empty ext; "txt" without its dot fails
  // on size against ".txt".
  if (actual.empty() || actual.size() != ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (ascii_lower(actual[i]) != ascii_lower(ext[i])) return false;
  return true;
}

bool HasAnyFileExt(std::string_view fileName, std::initializer_list<std::string_view> exts, PathStyle style) {
  for (std::string_view ext : exts)
    if (HasFileExt(fileName, ext, style)) return true;
  return false;
}

std::string GetSpecialFolder(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::LocalAppData:
      return host::local_app_data_folder();
  }
  return {};
}

std::string GetLocalAppDataFolder() { return GetSpecialFolder(SpecialFolder::LocalAppData); }

uint64_t GetFileVersion(const std::string& fileName) {
  struct stat st;
  // A version listed for a path counts only while the file exists on disk.
  if (::stat(fileName.c_str(), &st) != 0) return 0;
  return host::file_version(fileName).value_or(0);
}

std::string GetFileVersionText(const std::string& fileName) {
  uint64_t v = GetFileVersion(fileName);
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(v & 0xFFFF), unsigned((v >> 16) & 0xFFFF),
                unsigned((v >> 32) & 0xFFFF), unsigned((v >> 48) & 0xFFFF));
  return text;
}

std::vector<EnvironmentVariable> SplitEnvironmentBlock(std::string_view block) {
  std::vector<EnvironmentVariable> vars;
  size_t i = 0;
  while (i < block.size()) {
    size_t end = block.find('\0', i);
    if (end == std::string_view::npos) end = block.size();
    std::string_view entry = block.substr(i, end - i);
    // An empty entry ends the block, so text after two NULs in a row is ignored.
    if (entry.empty()) break;
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos)
      vars.emplace_back();
    else
      vars.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    i = end + 1;
  }
  return vars;
}

std::vector<EnvironmentVariable> GetEnvironmentVariables() { return SplitEnvironmentBlock(host::environment_block()); }

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    unsigned char b = byte(i);
    char32_t cp = 0;
    size_t len = 0;
    // Lead bytes C0, C1 and F5 upwards cannot begin valid text, nor can a continuation byte, so
    // len stays 0 for them.
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if (b >= 0xC2 && b < 0xE0) {
      cp = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0) {
      cp = b & 0x0F;
      len = 3;
    } else if (b >= 0xF0 && b < 0xF5) {
      cp = b & 0x07;
      len = 4;
    }
    bool ok = len > 0 && i + len <= text.size();
    for (size_t k = 1; ok && k < len; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (!ok) {
      out.push_back(u'\uFFFD');
      // Only one byte is skipped, so the next is tried as a lead byte: E2 82 41 gives U+FFFD
      // twice, then 'A'.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // The reverse: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace halvik
