#include "utils/text_encoding.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

namespace utils::text_encoding {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

inline unsigned char byte_at(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// Length of the valid UTF-8 sequence at `i`, or 0 with `*bad` set to the
// length of the maximal invalid subpart (at least 1) that is replaced by one
// U+FFFD.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* bad) {
  const std::size_t n = s.size();
  unsigned char b = byte_at(s, i);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= n) {
      *bad = k;
      return 0;
    }
    unsigned char c = byte_at(s, i + k);
    bool ok = (k == 1) ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
    if (!ok) {
      *bad = k;
      return 0;
    }
  }
  return need + 1;
}

// Length of the leading run of ASCII bytes, eight at a time.
std::size_t ascii_prefix(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && byte_at(s, i) < 0x80) ++i;
  return i;
}

}  // namespace

std::optional<Utf8Fault> first_utf8_fault(std::string_view s) noexcept {
  std::size_t i = 0;
  while (true) {
    i = ascii_prefix(s, i);
    if (i >= s.size()) return std::nullopt;
    std::size_t bad = 0;
    std::size_t len = utf8_sequence(s, i, &bad);
    if (len == 0) {
      // The text ran out after a lead byte and its continuations so far.
      const unsigned char lead = byte_at(s, i);
      return Utf8Fault{i, bad, lead >= 0xC2 && lead <= 0xF4 && i + bad >= s.size()};
    }
    i += len;
  }
}

bool is_valid_utf8(std::string_view s) noexcept { return !first_utf8_fault(s); }

std::string decode_utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  std::size_t i = 0;
  std::size_t run = 0;  // start of the valid bytes not yet copied
  while (i < s.size()) {
    i = ascii_prefix(s, i);
    if (i >= s.size()) break;
    std::size_t bad = 0;
    std::size_t len = utf8_sequence(s, i, &bad);
    if (len) {
      i += len;
      continue;
    }
    out.append(s.data() + run, i - run);
    out += kReplacement;
    i += bad;
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
  return out;
}

namespace {

// Writes UTF-8 through a raw pointer into room reserved beforehand.
char* put_utf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

char* put_replacement(char* out) { return put_utf8(out, 0xFFFD); }

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(put_utf8(buf, cp) - buf));
}

std::string decode_utf16_lossy(std::string_view s, bool big_endian) {
  // Each 2-byte unit gives at most 3 bytes (a pair of 4 gives 4; a lead
  // followed by a non-trail gives 3 + 3), plus one final replacement.
  std::string out(s.size() / 2 * 3 + 3, '\0');
  char* w = out.data();
  char16_t lead = 0;  // a pending lead surrogate
  std::size_t i = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  for (; i + 2 <= s.size(); i += 2) {
    char16_t unit = big_endian ? static_cast<char16_t>(b[i] << 8 | b[i + 1])
                               : static_cast<char16_t>(b[i + 1] << 8 | b[i]);
    if (unit < 0x80 && lead == 0) {
      *w++ = static_cast<char>(unit);
      continue;
    }
    if (lead != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        w = put_utf8(w, 0x10000 + ((static_cast<char32_t>(lead) - 0xD800) << 10) + (unit - 0xDC00));
        lead = 0;
        continue;
      }
      w = put_replacement(w);  // a lead without its trail; the unit is read afresh
      lead = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      w = put_replacement(w);
    } else {
      w = put_utf8(w, unit);
    }
  }
  // A pending lead surrogate and an odd trailing byte give a single U+FFFD.
  if (lead != 0 || i < s.size()) w = put_replacement(w);
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

std::string decode_utf32_lossy(std::string_view s, bool big_endian) {
  std::string out(s.size() + 3, '\0');  // 4 bytes give at most 4
  char* w = out.data();
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  for (; i + 4 <= s.size(); i += 4) {
    char32_t v = big_endian ? (char32_t{b[i]} << 24 | char32_t{b[i + 1]} << 16 |
                               char32_t{b[i + 2]} << 8 | char32_t{b[i + 3]})
                            : (char32_t{b[i + 3]} << 24 | char32_t{b[i + 2]} << 16 |
                               char32_t{b[i + 1]} << 8 | char32_t{b[i]});
    w = ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) ? put_replacement(w) : put_utf8(w, v);
  }
  if (i < s.size()) w = put_replacement(w);
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

bool drop_byte_order_mark(std::string& text) {
  if (!text.starts_with(kByteOrderMark)) return false;
  text.erase(0, kByteOrderMark.size());  // in place: no new buffer
  return true;
}

std::string decode_source_text(std::string bytes, const LegacyDecoder* legacy) {
  if (drop_byte_order_mark(bytes)) return is_valid_utf8(bytes) ? std::move(bytes) : decode_utf8_lossy(bytes);
  std::string_view b = bytes;
  auto starts = [&](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
  using namespace std::string_view_literals;
  if (starts("\xFF\xFE\x00\x00"sv)) return decode_utf32_lossy(b.substr(4), false);
  if (starts("\xFF\xFE"sv)) return decode_utf16_lossy(b.substr(2), false);
  if (starts("\xFE\xFF"sv)) return decode_utf16_lossy(b.substr(2), true);
  if (starts("\x00\x00\xFE\xFF"sv)) return decode_utf32_lossy(b.substr(4), true);
  if (is_valid_utf8(b)) return bytes;
  if (legacy != nullptr) return legacy->decode(b);
  return decode_utf8_lossy(b);
}

// ---------------------------------------------------------------------------
// Legacy code pages through ICU.

namespace {

struct CodePageRow {
  int code_page;
  const char* icu_name;
  // The Windows single-byte family: WHATWG maps their unassigned 0x80-0x9F
  // bytes to C1 controls and has no private-use characters in them.
  bool single_byte_c1;
};

// The Windows code pages with a WHATWG encoding. ISO-8859-1 and US-ASCII are
// windows-1252 there.
constexpr CodePageRow kCodePages[] = {
    {866, "ibm-866_P100-1995", false},
    {874, "windows-874-2000", true},
    {932, "windows-31j", false},
    {936, "windows-936-2000", false},
    {949, "windows-949-2000", false},
    {950, "windows-950-2000", false},
    {951, "windows-950-2000", false},
    {1250, "windows-1250", true},
    {1251, "windows-1251", true},
    {1252, "windows-1252", true},
    {1253, "windows-1253", true},
    {1254, "windows-1254", true},
    {1255, "windows-1255", true},
    {1256, "windows-1256", true},
    {1257, "windows-1257", true},
    {1258, "windows-1258", true},
    {10000, "macos-0_2-10.2", false},
    {10007, "x-mac-cyrillic", false},
    {10017, "x-mac-cyrillic", false},
    {20127, "windows-1252", true},
    {20866, "KOI8-R", false},
    {20932, "EUC-JP", false},
    {20936, "windows-936-2000", false},
    {20949, "windows-949-2000", false},
    {21866, "KOI8-U", false},
    {28591, "windows-1252", true},
    {28592, "ISO-8859-2", false},
    {28593, "ISO-8859-3", false},
    {28594, "ISO-8859-4", false},
    {28595, "ISO-8859-5", false},
    {28596, "ISO-8859-6", false},
    {28597, "ISO-8859-7", false},
    {28598, "ISO-8859-8", false},
    {28599, "windows-1254", true},
    {28600, "ISO-8859-10", false},
    {28601, "windows-874-2000", true},
    {28603, "ISO-8859-13", false},
    {28604, "ISO-8859-14", false},
    {28605, "ISO-8859-15", false},
    {38598, "ISO-8859-8-I", false},
    {50220, "ISO-2022-JP", false},
    {50221, "ISO-2022-JP", false},
    {50222, "ISO-2022-JP", false},
    {51932, "EUC-JP", false},
    {51936, "windows-936-2000", false},
    {51949, "windows-949-2000", false},
    {54936, "gb18030", false},
};

// ISO-8859-16 (28606), which the ICU data of the distribution does not
// carry: bytes 0xA0 to 0xFF; the bytes below map to the same code points.
constexpr int kIso8859_16 = 28606;
constexpr char16_t kIso8859_16HighHalf[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7,
    0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B,
    0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C,
    0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
    0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// ISO-2022-KR, ISO-2022-CN and HZ: the replacement encoding, which decodes
// any input to one U+FFFD rather than read a stateful encoding that can hide
// text behind its escapes.
constexpr int kReplacementCodePages[] = {50225, 50227, 52936};

struct ToUnicodeContext {
  bool single_byte_c1;
};

// Every unmapped or malformed sequence becomes U+FFFD; in the windows-125x
// family an unassigned byte 0x80-0x9F becomes the C1 control of that value.
void to_unicode_callback(const void* context, UConverterToUnicodeArgs* args, const char* units,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  auto* ctx = static_cast<const ToUnicodeContext*>(context);
  UChar out = 0xFFFD;
  if (ctx->single_byte_c1 && reason == UCNV_UNASSIGNED && length == 1) {
    auto b = static_cast<unsigned char>(units[0]);
    if (b >= 0x80 && b <= 0x9F) out = b;
  }
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &out, 1, 0, err);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr open_converter(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr c(ucnv_open(name, &err));
  if (U_FAILURE(err)) return nullptr;
  return c;
}

// `pua_unmapped`: ICU maps a few holes of the Windows single-byte tables to
// private-use characters where the WHATWG tables have none.
void append_unit_pairs(std::string& out, std::vector<char16_t>::const_iterator begin,
                       std::vector<char16_t>::const_iterator end, bool pua_unmapped) {
  for (auto it = begin; it != end; ++it) {
    char16_t u = *it;
    if (u >= 0xD800 && u <= 0xDBFF && it + 1 != end && it[1] >= 0xDC00 && it[1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (it[1] - 0xDC00));
      ++it;
    } else if ((u >= 0xD800 && u <= 0xDFFF) || (pua_unmapped && u >= 0xE000 && u <= 0xF8FF)) {
      out += kReplacement;
    } else {
      append_utf8(out, u);
    }
  }
}

}  // namespace

std::optional<LegacyDecoder> LegacyDecoder::for_code_page(int code_page) {
  switch (code_page) {
    case 65001: return LegacyDecoder(code_page, Kind::Utf8, nullptr, false);
    case 1200: return LegacyDecoder(code_page, Kind::Utf16Le, nullptr, false);
    case 1201: return LegacyDecoder(code_page, Kind::Utf16Be, nullptr, false);
    default: break;
  }
  for (int replaced : kReplacementCodePages)
    if (replaced == code_page) return LegacyDecoder(code_page, Kind::Replacement, nullptr, false);
  if (code_page == kIso8859_16) return LegacyDecoder(code_page, Kind::Iso8859_16, nullptr, false);
  for (const CodePageRow& row : kCodePages) {
    if (row.code_page != code_page) continue;
    if (!open_converter(row.icu_name)) return std::nullopt;
    return LegacyDecoder(code_page, Kind::Icu, row.icu_name, row.single_byte_c1);
  }
  return std::nullopt;
}

std::string LegacyDecoder::decode(std::string_view bytes) const {
  switch (kind_) {
    case Kind::Utf8: return decode_utf8_lossy(bytes);
    case Kind::Utf16Le: return decode_utf16_lossy(bytes, false);
    case Kind::Utf16Be: return decode_utf16_lossy(bytes, true);
    case Kind::Replacement: return bytes.empty() ? std::string() : std::string(kReplacement);
    case Kind::Iso8859_16: {
      std::string out;
      out.reserve(bytes.size() + bytes.size() / 2);
      for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        append_utf8(out, b < 0xA0 ? char32_t(b) : char32_t(kIso8859_16HighHalf[b - 0xA0]));
      }
      return out;
    }
    case Kind::Icu: break;
  }
  // ICU converters are not shared between threads: one per call (opening
  // is cheap, the tables are cached by ICU).
  ConverterPtr conv = open_converter(icu_name_);
  if (!conv) return decode_utf8_lossy(bytes);
  ToUnicodeContext ctx{c1_for_unmapped_};
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv.get(), to_unicode_callback, &ctx, nullptr, nullptr, &err);

  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::vector<char16_t> buffer(std::max<std::size_t>(1024, std::min<std::size_t>(bytes.size() + 16, 1 << 16)));
  const char* source = bytes.data();
  const char* source_end = bytes.data() + bytes.size();
  char16_t carry = 0;  // a lead surrogate at the end of one chunk
  bool flushed = false;
  while (!flushed) {
    UChar* target = reinterpret_cast<UChar*>(buffer.data());
    UChar* target_start = target;
    if (carry) *target++ = carry;
    carry = 0;
    err = U_ZERO_ERROR;
    ucnv_toUnicode(conv.get(), &target, reinterpret_cast<UChar*>(buffer.data() + buffer.size()),
                   &source, source_end, nullptr, true, &err);
    auto produced = static_cast<std::size_t>(target - target_start);
    auto end = buffer.begin() + static_cast<std::ptrdiff_t>(produced);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      if (produced > 0 && end[-1] >= 0xD800 && end[-1] <= 0xDBFF) {
        carry = end[-1];
        --end;
      }
    } else {
      flushed = true;
      if (U_FAILURE(err)) {
        // Unexpected converter failure: what is left still decodes, lossily.
        append_unit_pairs(out, buffer.begin(), end, c1_for_unmapped_);
        out += decode_utf8_lossy(std::string_view(source, static_cast<std::size_t>(source_end - source)));
        return out;
      }
    }
    append_unit_pairs(out, buffer.begin(), end, c1_for_unmapped_);
  }
  return out;
}

}  // namespace utils::text_encoding
