// The byte classes of the lexer's scanning loops, one bit each, shared by
// the scanner and the compiler-directive reader.
#pragma once

#include <array>
#include <cstdint>

#include "utils/ascii.h"

namespace lexer::byte_class {

enum : std::uint8_t {
  kBlank = 1,        // 0x00-0x20 except LF and CR
  kWord = 2,         // letters, digits, "_", 0x80-0xFF: the rest of an identifier
  kDigitRun = 4,     // digits and "_"
  kHexRun = 8,       // hexadecimal digits and "_"
  kBinRun = 16,      // "0", "1" and "_"
  kIdentStart = 32,  // letters, "_", 0x80-0xFF
  kLetter = 64,      // ASCII letters
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c <= 0x20; ++c) {
    if (c != '\n' && c != '\r') t[c] |= kBlank;
  }
  for (int c = 0; c < 256; ++c) {
    bool letter = utils::ascii::is_letter(char(c));
    bool digit = utils::ascii::is_digit(char(c));
    bool high = c >= 0x80;
    bool hex = utils::ascii::is_hex_digit(char(c));
    if (letter) t[c] |= kLetter;
    if (letter || digit || high || c == '_') t[c] |= kWord;
    if (letter || high || c == '_') t[c] |= kIdentStart;
    if (digit || c == '_') t[c] |= kDigitRun;
    if (hex || c == '_') t[c] |= kHexRun;
    if (c == '0' || c == '1' || c == '_') t[c] |= kBinRun;
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kClass = make_classes();

inline bool is(unsigned char c, std::uint8_t cls) { return (kClass[c] & cls) != 0; }

}  // namespace lexer::byte_class
