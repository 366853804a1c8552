// UTF-16 for Win32-shaped data: registry values hold UTF-16LE, the rest of
// the program UTF-8 (decoding lives in utils/text_encoding.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Decodes little-endian UTF-16 bytes; unpaired surrogates and an odd last
// byte become U+FFFD.
std::string utf16le_to_utf8(std::span<const uint8_t> bytes);
// Encodes UTF-8 text; each invalid byte becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace platform
