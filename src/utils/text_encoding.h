// Source text decoding: turns the bytes of a file into UTF-8 by its byte-order
// mark (UTF-8, UTF-16 and UTF-32 in both byte orders), keeps valid UTF-8
// as it is, and decodes anything else with a legacy code-page decoder or as
// UTF-8 with replacement. Malformed input becomes U+FFFD; decoding never fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utils::text_encoding {

// A decoder of one Windows code page (WHATWG-style: every malformed or
// unmapped sequence becomes U+FFFD). A plain value, usable from any thread.
class LegacyDecoder {
 public:
  // The decoder of a Windows code page (1252, 932, 1251, ...), or none when
  // the code page is unknown or has no converter.
  static std::optional<LegacyDecoder> for_code_page(int code_page);

  int code_page() const noexcept { return code_page_; }
  std::string decode(std::string_view bytes) const;

 private:
  enum class Kind { Icu, Utf8, Utf16Le, Utf16Be, Replacement, Iso8859_16 };
  LegacyDecoder(int code_page, Kind kind, const char* icu_name, bool c1_for_unmapped)
      : code_page_(code_page), kind_(kind), icu_name_(icu_name), c1_for_unmapped_(c1_for_unmapped) {}

  int code_page_;
  Kind kind_;
  const char* icu_name_;  // a static ICU converter name
  bool c1_for_unmapped_;  // Windows single-byte family (see the code-page table)
};

bool is_valid_utf8(std::string_view bytes) noexcept;

// Where a text stops being UTF-8: the offset of the first invalid sequence
// and the length of its invalid part; `incomplete` when the text ends inside it.
struct Utf8Fault {
  std::size_t index = 0;
  std::size_t length = 0;
  bool incomplete = false;
};
std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes) noexcept;

// UTF-8 with each maximal invalid subsequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
std::string decode_utf16_lossy(std::string_view bytes, bool big_endian);
std::string decode_utf32_lossy(std::string_view bytes, bool big_endian);

// U+FEFF in UTF-8: a text's byte-order mark.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A single leading byte-order mark is no part of the text: drops it in
// place and tells whether there was one.
bool drop_byte_order_mark(std::string& text);

// Takes the file's bytes; valid UTF-8 without a mark comes back in the same
// buffer, without a copy.
std::string decode_source_text(std::string bytes, const LegacyDecoder* legacy);
inline std::string decode_source_text(std::string bytes, const std::optional<LegacyDecoder>& legacy) {
  return decode_source_text(std::move(bytes), legacy ? &*legacy : nullptr);
}

// Appends the UTF-8 encoding of a scalar value (no surrogates, <= 0x10FFFF).
void append_utf8(std::string& out, char32_t cp);

}  // namespace utils::text_encoding
