/*
 * Writes a text as a Pascal literal by decoding it one character at a time and testing each for
 * printability. write_string_literal first scans for anything that needs doubling or escaping, and
 * builds mixed output in a second pass only when the scan finds some. next_char reports an
 * undecodable byte as kInvalid, which lies above 0xFFFF, so printable_char rejects it and the byte
 * ends up escaped.
 */
#include "types/literal_display.h"

#include <cstdint>

#include <unicode/uchar.h>

namespace types::fmt {

namespace printable {

bool is_printable(uint16_t c) {
  if (c < 128) return c >= 32 && c <= 126;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return false;
    default: return true;
  }
}

}  // namespace printable

namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;

bool printable_char(uint32_t c) {
  return c <= 0xFFFF && printable::is_printable(static_cast<uint16_t>(c));
}

// Decodes one character at `pos` and advances past it; surrogates encoded as
// three bytes (as lone UTF-16 units are kept) decode to their unit. An
// invalid byte gives kInvalid and advances by one.
uint32_t next_char(std::string_view s, std::size_t& pos) {
  // Plain char may be signed, so bytes are made unsigned before any comparison with 0x80 and
  // above.
  auto byte = [&](std::size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  if (len == 0 || pos + len > s.size()) {
    ++pos;
    return kInvalid;
  }
  uint32_t c = b0 & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the rest is decoded afresh: C3 41 gives kInvalid and
      // then 'A'.
      ++pos;
      return kInvalid;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Smallest value each length may encode, indexed by len. E0 80 80 decodes to 0, below 0x800, and
  // is rejected as overlong.
  constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF) {
    ++pos;
    return kInvalid;
  }
  pos += len;
  return c;
}

void write_hex(std::string& out, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "#$";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

void write_string_literal(std::string& out, std::string_view text) {
  bool plain = true;
  for (std::size_t pos = 0; pos < text.size() && plain;) {
    uint32_t c = next_char(text, pos);
    plain = c != '\'' && printable_char(c);
  }
  if (plain) {
    out.push_back('\'');
    out.append(text);
    out.push_back('\'');
    return;
  }
  // True while a quoted run is open; an escape has to close it first.
  bool quoted = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t start = pos;
    uint32_t c = next_char(text, pos);
    if (printable_char(c)) {
      if (!quoted) out.push_back('\'');
      quoted = true;
      if (c == '\'') out += "''";
      else out.append(text.substr(start, pos - start));
      continue;
    }
    if (quoted) out.push_back('\'');
    quoted = false;
    if (c == kInvalid) {
      write_hex(out, static_cast<uint8_t>(text[start]), 2);
    } else if (c < 256) {
      write_hex(out, c, 2);
    } else if (c < 0x10000) {
      write_hex(out, c, 4);
    } else {
      // U+1F600 gives v = 0xF600, written as #$D83D#$DE00.
      uint32_t v = c - 0x10000;
      write_hex(out, 0xD800 + (v >> 10), 4);
      write_hex(out, 0xDC00 + (v & 0x3FF), 4);
    }
  }
  if (quoted) out.push_back('\'');
}

}  // namespace types::fmt
