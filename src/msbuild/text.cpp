/*
 * Strips Unicode white space from UTF-8 text by shortening a view, so no characters are copied.
 * Trimming takes one character at a time, first from the front and then from the back, where the
 * last code point has to be decoded in reverse. ASCII bytes are decided directly and only the
 * others go through ICU.
 */
#include "msbuild/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace msbuild {

namespace {

bool ascii_white(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Decodes the code point that ends at `end` (exclusive); its start goes to `start`.
UChar32 code_point_before(std::string_view text, size_t end, size_t& start) {
  int32_t i = int32_t(end);
  UChar32 c;
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
  start = size_t(i);
  return c;
}

}  // namespace

bool starts_with_white_space(std::string_view text, size_t& len) {
  len = 0;
  if (text.empty()) return false;
  unsigned char b = uint8_t(text[0]);
  if (b < 0x80) {
    if (!ascii_white(b)) return false;
    len = 1;
    return true;
  }
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(text.size()), c);
  // ICU reports an ill-formed sequence as a negative value; it counts as text, so trimming stops
  // there.
  if (c < 0 || !u_isUWhiteSpace(c)) return false;
  len = size_t(i);
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  size_t len = 0;
  while (starts_with_white_space(text, len)) text.remove_prefix(len);
  while (!text.empty()) {
    unsigned char b = uint8_t(text.back());
    if (b < 0x80) {
      if (!ascii_white(b)) break;
      text.remove_suffix(1);
      continue;
    }
    size_t start = 0;
    UChar32 c = code_point_before(text, text.size(), start);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    // With `x` followed by the three bytes of U+3000, `start` is 1 and the size 4, so three bytes
    // go.
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace msbuild
