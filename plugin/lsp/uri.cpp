/*
 * Converts file names to file URIs and back. Encoding works byte by byte on the UTF-8 text after
 * the Windows delimiters are turned into slashes; decoding undoes the escapes first, then strips
 * the prefix and restores the delimiters. Both directions depend on the path style for where the
 * leading slashes belong.
 */
#include "lsp/uri.h"

#include "host/ascii.h"
#include "utils/ascii.h"

namespace halvik::lsp {

namespace {

// Blanks, control bytes below them and each byte of a non-ASCII character are escaped, so "Ü"
// leaves as %C3%9C.
bool needs_escape(unsigned char c) {
  if (c <= 32 || c >= 128) return true;
  switch (c) {
    case '*': case '<': case '>': case '#': case '%': case '"': case '{': case '}': case '|':
    case '\\': case '^': case '[': case ']': case '`': case '+':
      return true;
    default:
      return false;
  }
}

// Every '%' is encoded too, so that decoding gives the name back.
std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (needs_escape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

// Tries %XX first, then %uXXXX, and otherwise drops the '%' and goes on with the next character.
// The bytes of %XX are appended raw, so neighbouring escapes join into UTF-8 characters.
std::string PercentDecode(std::string_view text) {
  std::string out;
  std::u16string units;  // %u escapes in a row, so that pairs join
  // Must run before anything else is appended to out, or pending units would land behind later
  // text. %uD83D%uDE00 is converted as one pair.
  auto flush = [&] {
    if (!units.empty()) out += Utf16ToUtf8(units);
    units.clear();
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      flush();
      out += text[i++];
      continue;
    }
    if (i + 2 < text.size() && utils::ascii::hex_value(text[i + 1]) >= 0 && utils::ascii::hex_value(text[i + 2]) >= 0) {
      flush();
      out += static_cast<char>(utils::ascii::hex_value(text[i + 1]) * 16 + utils::ascii::hex_value(text[i + 2]));
      i += 3;
      continue;
    }
    if (i + 5 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
      int v = 0;
      bool ok = true;
      for (size_t k = 2; k < 6 && ok; ++k) {
        int h = utils::ascii::hex_value(text[i + k]);
        ok = h >= 0;
        // A bad digit adds -1 here, but ok is then false and v is not used.
        v = v * 16 + h;
      }
      if (ok) {
        units += static_cast<char16_t>(v);
        i += 6;
        continue;
      }
    }
    flush();
    ++i;  // a malformed escape: the '%' is dropped
  }
  flush();
  return out;
}

std::string FileNameToUri(std::string_view fileName, PathStyle style) {
  if (style == PathStyle::Posix) {
    std::string encoded = percent_encode(fileName);
    return (fileName.starts_with('/') ? "file://" : "file:///") + encoded;
  }
  std::string path(fileName);
  for (char& c : path)
    if (c == '\\') c = '/';
  // A UNC path already brings its two slashes, so "file:" is enough.
  bool unc = fileName.starts_with("\\\\");
  return (unc ? "file:" : "file:///") + percent_encode(path);
}

std::string UriToFileName(std::string_view uri, PathStyle style) {
  std::string decoded = PercentDecode(uri);
  std::string path;
  if (host::StartsTextAscii(decoded, "file:///")) path = decoded.substr(style == PathStyle::Posix ? 7 : 8);
  else if (host::StartsTextAscii(decoded, "file://")) path = decoded.substr(5);
  else return {};
  if (style == PathStyle::Windows)
    for (char& c : path)
      if (c == '/') c = '\\';
  return path;
}

}  // namespace halvik::lsp
