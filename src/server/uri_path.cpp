#include "server/uri_path.h"

#include <vector>

#include "server/json_record.h"
#include "utils/ascii.h"
#include "utils/fs.h"

namespace server {

namespace {

// Bytes written as %XX in a path segment built from a file name.
bool segment_escaped(uint8_t c) {
  if (c <= 0x20 || c >= 0x7F) return true;
  switch (c) {
    case '"': case '#': case '%': case '/': case '<': case '>': case '?': case '`': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// The percent sign is itself escaped, so a file named "a%20b" becomes "a%2520b" and decode_segment
// gives the same name back. Bytes above ASCII go one by one: "é" (C3 A9) becomes "%C3%A9".
void append_segment(std::string& out, std::string_view component) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '/';
  for (char ch : component) {
    uint8_t c = uint8_t(ch);
    if (segment_escaped(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

// Empty parts vanish, so doubled and trailing separators leave no trace. In a verbatim path '/' is
// an ordinary character of a name and "." is kept as a component; ".." is kept in both modes.
std::vector<std::string_view> split(std::string_view s, bool verbatim) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\\' || (!verbatim && s[i] == '/')) {
      std::string_view part = s.substr(start, i - start);
      if (!part.empty() && (verbatim || part != ".")) parts.push_back(part);
      start = i + 1;
    }
  }
  return parts;
}

// The parser can still refuse text assembled here, for example when a UNC server name contains a
// space; that ends as nullopt too.
std::optional<Url> parse_file_url(const std::string& text) {
  auto parsed = Url::parse(text);
  if (auto* url = std::get_if<Url>(&parsed); url && url->scheme() == "file") return std::move(*url);
  return std::nullopt;
}

constexpr int hex(char c) { return utils::ascii::hex_value(c); }

// A percent-decoded segment; none when it holds a NUL byte, which no file
// name can hold and which would cut the path short at the system call.
std::optional<std::string> decode_segment(std::string_view seg) {
  std::string out;
  out.reserve(seg.size());
  for (size_t i = 0; i < seg.size(); ++i) {
    // A '%' without two hex digits after it stays as it is, so "100%" decodes to "100%".
    if (seg[i] == '%' && i + 2 < seg.size() && hex(seg[i + 1]) >= 0 && hex(seg[i + 2]) >= 0) {
      out += char(hex(seg[i + 1]) * 16 + hex(seg[i + 2]));
      i += 2;
    } else {
      out += seg[i];
    }
  }
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

// The URL parser turns the host "localhost" of a file URL into an empty one, so that spelling
// counts as local here as well.
bool host_is_local(const Url& url) {
  return url.host_kind() == HostKind::None || url.host_kind() == HostKind::Empty;
}

}  // namespace

std::optional<Url> file_uri_from_windows_path(std::string_view path) {
  std::string text = "file://";
  std::string_view rest;
  bool verbatim = false;
  bool drive = false;
  // Takes what follows the UNC prefix, appends host and first segment to `text` and leaves the
  // remainder in `rest`. For "srv\s\A.pas", a is 3 and b is 5: the server is "srv", the share "s"
  // and the rest "\A.pas".
  auto take_unc = [&](std::string_view s) -> bool {
    // server and share, then the remainder
    size_t a = 0;
    while (a < s.size() && !(utils::fs::is_windows_separator(s[a]) && !(verbatim && s[a] == '/'))) ++a;
    std::string_view server = s.substr(0, a);
    // A server without a share names no directory.
    if (server.empty() || a == s.size()) return false;
    size_t b = a + 1;
    while (b < s.size() && !(utils::fs::is_windows_separator(s[b]) && !(verbatim && s[b] == '/'))) ++b;
    std::string_view share = s.substr(a + 1, b - a - 1);
    if (share.empty()) return false;
    // Anything that would read as user, port or path is no host name.
    if (server.find_first_of("@:/\\?#[]%") != std::string_view::npos) return false;
    if (!json::is_valid_utf8(server) || !json::is_valid_utf8(share)) return false;
    text += server;
    append_segment(text, share);
    rest = s.substr(b);
    return true;
  };
  // Must be tested before the general double-separator branch, which rejects this prefix as a
  // device path.
  if (path.size() >= 4 && path.substr(0, 4) == "\\\\?\\") {
    verbatim = true;
    std::string_view v = path.substr(4);
    if (v.size() >= 4 && (v.substr(0, 4) == "UNC\\" || v.substr(0, 4) == "unc\\")) {
      if (!take_unc(v.substr(4))) return std::nullopt;
    } else if (v.size() >= 2 && utils::ascii::is_letter(v[0]) && v[1] == ':') {
      // Only a backslash may follow the drive, so "\\?\C:x" is refused while a bare "\\?\C:"
      // passes and becomes the drive's root.
      if (v.size() > 2 && v[2] != '\\') return std::nullopt;
      text += '/';
      text += v.substr(0, 2);
      rest = v.substr(2);
      drive = true;
    } else {
      return std::nullopt;
    }
  } else if (path.size() >= 2 && utils::fs::is_windows_separator(path[0]) && utils::fs::is_windows_separator(path[1])) {
    if (path.size() >= 3 && (path[2] == '.' || path[2] == '?') && path.size() >= 4 && utils::fs::is_windows_separator(path[3]))
      return std::nullopt;  // device namespace
    if (!take_unc(path.substr(2))) return std::nullopt;
  } else if (path.size() >= 3 && utils::ascii::is_letter(path[0]) && path[1] == ':' && utils::fs::is_windows_separator(path[2])) {
    text += '/';
    text += path.substr(0, 2);
    rest = path.substr(2);
    drive = true;
  } else {
    return std::nullopt;  // relative, drive-relative or rooted without a drive
  }
  auto components = split(rest, verbatim);
  for (std::string_view component : components) {
    if (!json::is_valid_utf8(component)) return std::nullopt;
    append_segment(text, component);
  }
  if (drive && components.empty()) text += '/';
  return parse_file_url(text);
}

std::optional<std::string> windows_path_from_file_uri(const Url& url) {
  if (url.scheme() != "file" || url.has_opaque_path()) return std::nullopt;
  const auto& segments = url.path_segments();
  std::string out;
  size_t first = 0;
  if (host_is_local(url)) {
    if (segments.empty()) return std::nullopt;
    const std::string& d = segments[0];
    // The raw segment is tested, before any decoding, so "C%3A" is not taken for a drive.
    if (d.size() != 2 || !utils::ascii::is_letter(d[0]) || (d[1] != ':' && d[1] != '|')) return std::nullopt;
    out += d[0];
    out += ':';
    first = 1;
  } else {
    // The share needs no step of its own: it is the first segment, and the loop adds it after the
    // host.
    out = "\\\\";
    out += url.host();
  }
  for (size_t i = first; i < segments.size(); ++i) {
    auto seg = decode_segment(segments[i]);
    if (!seg || !json::is_valid_utf8(*seg)) return std::nullopt;
    out += '\\';
    out += *seg;
  }
  if (first == 1 && segments.size() == 1) out += '\\';  // "C:" alone is drive-relative
  return out;
}

std::optional<Url> file_uri_from_posix_path(std::string_view path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  std::string text = "file://";
  size_t start = 0;
  bool any = false;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string_view part = path.substr(start, i - start);
      // "/tmp//a/./b/" gives the segments tmp, a and b; the trailing slash is not kept.
      if (!part.empty() && part != ".") {
        append_segment(text, part);
        any = true;
      }
      start = i + 1;
    }
  }
  if (!any) text += '/';
  return parse_file_url(text);
}

std::optional<std::string> posix_path_from_file_uri(const Url& url) {
  if (url.scheme() != "file" || url.has_opaque_path() || !host_is_local(url)) return std::nullopt;
  std::string out;
  for (const std::string& s : url.path_segments()) {
    auto seg = decode_segment(s);
    if (!seg) return std::nullopt;
    out += '/';
    out += *seg;
  }
  if (out.empty()) out = "/";
  return out;
}

std::optional<Url> file_uri_from_path(std::string_view path) {
#ifdef _WIN32
  return file_uri_from_windows_path(path);
#else
  return file_uri_from_posix_path(path);
#endif
}

std::optional<std::string> file_path_from_uri(const Url& url) {
#ifdef _WIN32
  return windows_path_from_file_uri(url);
#else
  return posix_path_from_file_uri(url);
#endif
}

std::string uri_not_a_file_path_text(const Url& url) {
  return "Failed to convert url to file path: `" + url.href() + "`";
}

}  // namespace server
