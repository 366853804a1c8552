/*
 * Converts text between UTF-16 and UTF-8, leaving malformed input to the lossy decoders of
 * utils::text_encoding.
 */
#include "platform/utf16.h"

#include "utils/text_encoding.h"

namespace platform {

std::string utf16le_to_utf8(std::span<const uint8_t> bytes) {
  return utils::text_encoding::decode_utf16_lossy(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
}

std::u16string utf8_to_utf16(std::string_view text) {
  // The loop below checks neither lead bytes nor bounds, so it relies on this pass leaving only
  // well-formed UTF-8.
  const std::string valid = utils::text_encoding::decode_utf8_lossy(text);
  std::u16string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    const auto b0 = static_cast<unsigned char>(valid[i]);
    const size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += len;
    // U+1F600 less 0x10000 is 0xF600: its high bits 0x3D give 0xD83D, its low ten bits 0x200 give
    // 0xDE00.
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

}  // namespace platform
