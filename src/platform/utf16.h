// UTF-16 conversions for Win32-shaped data: registry values and files hold
// UTF-16LE, the rest of the program UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Decodes UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);
// Decodes little-endian UTF-16 bytes; an odd last byte becomes U+FFFD.
std::string utf16le_to_utf8(std::span<const uint8_t> bytes);
// Encodes UTF-8 text; each invalid byte becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace platform
