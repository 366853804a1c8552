/*
 * Tests the conversion of source bytes to UTF-8. decode_source_text looks for a byte order mark
 * first, then keeps valid UTF-8, then tries the legacy decoder if one is given, and at last
 * decodes lossily with U+FFFD for what is malformed. The UTF-8, UTF-16 and UTF-32 decoders and
 * LegacyDecoder, which it hands the work to, are also tested on their own. Results are mostly
 * compared as hex text, so that control bytes and broken sequences can be read in a failure.
 */
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "utils/text_encoding.h"

namespace utils::text_encoding {
namespace {

using namespace std::string_literals;

// The loop variable is unsigned because a plain char may be negative from 0x80 up and would then
// not print as two hex digits.
std::string hex(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:02X}", c);
  }
  return out;
}

// Opened once, on first use, and shared by the tests. The dereference relies on page 1252 being
// available.
const LegacyDecoder& cp1252() {
  static const std::optional<LegacyDecoder> d = LegacyDecoder::for_code_page(1252);
  return *d;
}

TEST(DecodeSourceText, ByMarkAndFallback) {
  struct Case {
    std::string bytes;
    bool with_1252;
    std::string_view expected_hex;
  };
  // The s suffix keeps a literal's full length, NUL bytes included. The UTF-32 LE mark begins with
  // the UTF-16 LE mark, so the longer one has to be tried first. In the case with caf, 0xE9 makes
  // the text invalid as UTF-8, so the decoder reads all of it: E9 becomes C3 A9 and 80 becomes the
  // euro sign, E2 82 AC.
  const Case cases[] = {
      {"", false, ""},
      {"\xFF\xFE\x41\x00"s, false, "41"},
      {"\xEF\xBB\xBF"s, false, ""},
      {"\xEF\xBB\xBF\x41\xFF"s, false, "41 EF BF BD"},  // after a UTF-8 mark, no code page
      {"\xEF\xBB\xBF\xE9"s, true, "EF BF BD"},
      {"\xFF\xFE\x00"s, false, "EF BF BD"},
      {"\xFF\xFE\x00\x00\x41\x00\x00\x00"s, false, "41"},  // UTF-32 LE, not UTF-16 LE with U+0000
      {"\xFF\xFE\x00\x00"s, false, ""},
      {"\x00\x00\xFE\xFF\x00\x00\x00\x41\x00"s, false, "41 EF BF BD"},
      {"\xFE\xFF\x00\x41\x00"s, false, "41 EF BF BD"},  // UTF-16 BE with an odd trailing byte
      {"\xE9"s, true, "C3 A9"},
      {"\xE9"s, false, "EF BF BD"},
      {"\xFF"s, false, "EF BF BD"},
      {"\xFE"s, false, "EF BF BD"},
      {"\xFF\xFE"s, false, ""},
      {"caf\xC3\xA9"s, true, "63 61 66 C3 A9"},  // valid UTF-8 is kept, decoder or not
      {"caf\xE9 \x80"s, true, "63 61 66 C3 A9 20 E2 82 AC"},
      {"\x81"s, true, "C2 81"},  // the unassigned bytes of windows-1252 map too
  };
  for (const Case& c : cases) {
    std::string out = decode_source_text(c.bytes, c.with_1252 ? &cp1252() : nullptr);
    EXPECT_EQ(hex(out), c.expected_hex) << hex(c.bytes) << (c.with_1252 ? " cp1252" : "");
  }
}

TEST(DecodeSourceText, ValidUtf8KeepsItsBuffer) {
  // The text must be too long for the string's inline buffer: a short string is copied on a move,
  // and its address would change even without a conversion.
  std::string text = "unit Main;\r\ninterface\r\n// \xC3\xA9t\xC3\xA9\r\nimplementation\r\nend.\r\n";
  const char* before = text.data();
  std::string out = decode_source_text(std::move(text), &cp1252());
  EXPECT_EQ(out.data(), before);
  std::string marked = "\xEF\xBB\xBF" "unit Main; interface implementation end.";
  before = marked.data();
  out = decode_source_text(std::move(marked), nullptr);
  EXPECT_EQ(out.data(), before);  // the mark is cut off in place
  EXPECT_EQ(out, "unit Main; interface implementation end.");
}

TEST(DecodeUtf8Lossy, MaximalSubpartsBecomeOneReplacementEach) {
  struct Case {
    std::string bytes;
    std::string_view expected_hex;
  };
  // A subpart ends at the first byte that cannot continue the sequence. After F0 the second byte
  // must be at least 90, so in F0 80 80 the lead is replaced alone and each stray 80 after it too,
  // three in all. E2 82 is a proper beginning cut short and gives one. In the last case eight
  // ASCII bytes fill one step of the word-wise scan, which leaves the lead byte right behind it.
  const Case cases[] = {
      {"\xF0\x80\x80"s, "EF BF BD EF BF BD EF BF BD"},
      {"\xE2\x82"s, "EF BF BD"},
      {"\xE2\x82\x41"s, "EF BF BD 41"},
      {"\xED\xA0\x80"s, "EF BF BD EF BF BD EF BF BD"},  // surrogate
      {"\xC0\xAF"s, "EF BF BD EF BF BD"},
      {"\xF4\x90\x80\x80"s, "EF BF BD EF BF BD EF BF BD EF BF BD"},
      {"\xF4\x8F\xBF\xBF"s, "F4 8F BF BF"},
      {"\xF0\x9F\x98\x80\x80"s, "F0 9F 98 80 EF BF BD"},
      {"abcdefgh\xC3"s, "61 62 63 64 65 66 67 68 EF BF BD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(decode_utf8_lossy(c.bytes)), c.expected_hex) << hex(c.bytes);
    // A text is valid exactly when lossy decoding changes nothing.
    EXPECT_EQ(is_valid_utf8(c.bytes), hex(c.bytes) == c.expected_hex) << hex(c.bytes);
  }
}

TEST(DecodeUtf16Lossy, SurrogatesAndOddBytes) {
  struct Case {
    std::string bytes;
    bool big_endian;
    std::string_view expected_hex;
  };
  // The first two cases hold the pair D83D DE00 in either byte order: 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600.
  const Case cases[] = {
      {"\x3D\xD8\x00\xDE"s, false, "F0 9F 98 80"},
      {"\xD8\x3D\xDE\x00"s, true, "F0 9F 98 80"},
      {"\x3D\xD8\x41\x00"s, false, "EF BF BD 41"},  // lead without trail: the unit is kept
      {"\x00\xDE\x41\x00"s, false, "EF BF BD 41"},  // trail alone
      {"\x3D\xD8"s, false, "EF BF BD"},
      {"\x3D\xD8\x41"s, false, "EF BF BD"},  // pending lead and odd byte: one replacement
      {"\xE9\x00"s, false, "C3 A9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(decode_utf16_lossy(c.bytes, c.big_endian)), c.expected_hex) << hex(c.bytes);
  }
}

TEST(DecodeUtf32Lossy, InvalidValues) {
  // In turn: a surrogate value, 0x110000 as the first value past the Unicode range, a valid
  // big-endian character, and three leftover bytes that share one replacement.
  EXPECT_EQ(hex(decode_utf32_lossy("\x00\xD8\x00\x00"s, false)), "EF BF BD");
  EXPECT_EQ(hex(decode_utf32_lossy("\x00\x00\x11\x00"s, false)), "EF BF BD");
  EXPECT_EQ(hex(decode_utf32_lossy("\x00\x01\xF6\x00"s, true)), "F0 9F 98 80");
  EXPECT_EQ(hex(decode_utf32_lossy("\x41\x00\x00\x00\x01\x02\x03"s, false)), "41 EF BF BD");
}

TEST(LegacyDecoder, CodePages) {
  struct Case {
    int code_page;
    std::string bytes;
    std::string_view expected_hex;
  };
  const Case cases[] = {
      {1252, "\x80\x9F\xFF"s, "E2 82 AC C5 B8 C3 BF"},
      {1251, "\xC0\xFF"s, "D0 90 D1 8F"},
      {1250, "\x8A"s, "C5 A0"},
      {932, "\x82\xA0"s, "E3 81 82"},
      {932, "\x82"s, "EF BF BD"},  // a cut double-byte sequence
      {936, "\xC4\xE3"s, "E4 BD A0"},
      {949, "\xB0\xA1"s, "EA B0 80"},
      {950, "\xA4\x40"s, "E4 B8 80"},
      {65001, "\xC3\xA9\xFF"s, "C3 A9 EF BF BD"},
      {1200, "\xE9\x00"s, "C3 A9"},
      {28591, "\x80"s, "E2 82 AC"},  // ISO-8859-1 is windows-1252 here
      {874, "\xDB"s, "EF BF BD"},  // unmapped in windows-874
  };
  for (const Case& c : cases) {
    std::optional<LegacyDecoder> d = LegacyDecoder::for_code_page(c.code_page);
    ASSERT_TRUE(d.has_value()) << c.code_page;
    // The decoder reports the number it was asked for, even where several pages share one
    // encoding.
    EXPECT_EQ(d->code_page(), c.code_page);
    EXPECT_EQ(hex(d->decode(c.bytes)), c.expected_hex) << c.code_page << ": " << hex(c.bytes);
  }
  // A page that is not in the table gives no decoder, even a real one such as 437.
  for (int unknown : {0, 1, 437, 12345, -1}) {
    EXPECT_FALSE(LegacyDecoder::for_code_page(unknown).has_value()) << unknown;
  }
}

// Long inputs are converted in chunks; a surrogate pair split by a chunk end
// must still come out as one character.
TEST(LegacyDecoder, LongInputsAcrossChunks) {
  std::optional<LegacyDecoder> gb18030 = LegacyDecoder::for_code_page(54936);
  ASSERT_TRUE(gb18030.has_value());
  // The leading "a" puts a lead surrogate at the end of the first 65536-unit chunk.
  std::string bytes = "a", expected = "a";
  // Each character takes two UTF-16 units, and three rounds with their one extra a take 7. As 1 +
  // 7 * 9362 = 65535, the unit that fills the chunk is the lead of a pair, and decode has to carry
  // it over to the next chunk.
  for (int i = 0; i < 50000; ++i) {
    bytes += "\x90\x30\x81\x30";  // U+10000
    expected += "\xF0\x90\x80\x80";
    if (i % 3 == 0) {
      bytes += 'a';  // shifts where the chunk ends fall
      expected += 'a';
    }
  }
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of some 200000 bytes.
  EXPECT_TRUE(gb18030->decode(bytes) == expected);

  std::string latin(300000, '\xE9');
  std::string out = cp1252().decode(latin);
  EXPECT_EQ(out.size(), 600000u);
  // Checks that no other byte occurs; with the size above, each 0xE9 has become two bytes.
  EXPECT_EQ(out.find_first_not_of("\xC3\xA9"), std::string::npos);
}

TEST(LegacyDecoder, EveryListedCodePageOpens) {
  // For a page converted by ICU, for_code_page opens the converter once as a trial, so a name that
  // the installed ICU data lacks fails here. Otherwise it would show up as a missing decoder for
  // that page.
  for (int cp : {866, 874, 932, 936, 949, 950, 951, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258,
                 10000, 10007, 10017, 20127, 20866, 20932, 20936, 20949, 21866, 28591, 28592, 28593, 28594,
                 28595, 28596, 28597, 28598, 28599, 28600, 28601, 28603, 28604, 28605, 28606, 38598, 50220,
                 50221, 50222, 50225, 50227, 51932, 51936, 51949, 52936, 54936, 65001, 1200, 1201}) {
    EXPECT_TRUE(LegacyDecoder::for_code_page(cp).has_value()) << cp;
  }
}

// The pages that share another page's encoding decode as that encoding does;
// the pages of the replacement encoding give one U+FFFD for any input.
TEST(LegacyDecoder, PagesSharingAnEncoding) {
  struct Case {
    int code_page;
    std::string bytes;
    std::string_view expected_hex;
  };
  // In the ISO-2022-JP cases one escape switches to two-byte characters and the other back to
  // ASCII, so the final ! must come out as 21. For page 28606, bytes below 0xA0 map to the same
  // code point, which turns 9F into C2 9F. The replacement pages lose even plain ASCII, but empty
  // input stays empty.
  const Case cases[] = {
      {28601, "\xA1\xDB"s, "E0 B8 81 EF BF BD"},       // windows-874
      {28599, "\x80\xD0"s, "E2 82 AC C4 9E"},          // windows-1254
      {50221, "\x1B$B\x24\x22\x1B(B!"s, "E3 81 82 21"},  // ISO-2022-JP
      {50222, "\x1B$B\x24\x22\x1B(B!"s, "E3 81 82 21"},
      {20936, "\xC4\xE3"s, "E4 BD A0"},                // GBK
      {51936, "\xC4\xE3"s, "E4 BD A0"},
      {20949, "\xB0\xA1"s, "EA B0 80"},                // EUC-KR
      {951, "\xA4\x40"s, "E4 B8 80"},                  // Big5
      {10017, "\x80\xDF"s, "D0 90 D1 8F"},             // x-mac-cyrillic
      {28600, "\xA1"s, "C4 84"},                        // ISO-8859-10
      {28604, "\xA1"s, "E1 B8 82"},                     // ISO-8859-14
      {28606, "\xA3\xAA\xDE\x41\x9F\xFF"s, "C5 81 C8 98 C8 9A 41 C2 9F C3 BF"},  // ISO-8859-16
      {50225, "\x1B$)C\x0E\x30\x21"s, "EF BF BD"},     // replacement
      {50227, "abc\xFF"s, "EF BF BD"},
      {52936, "~{\x3C\x4B~}"s, "EF BF BD"},
      {52936, ""s, ""},
  };
  for (const Case& c : cases) {
    std::optional<LegacyDecoder> d = LegacyDecoder::for_code_page(c.code_page);
    ASSERT_TRUE(d.has_value()) << c.code_page;
    EXPECT_EQ(d->code_page(), c.code_page);
    EXPECT_EQ(hex(d->decode(c.bytes)), c.expected_hex) << c.code_page << ": " << hex(c.bytes);
  }
  // A source file that is valid UTF-8 is kept whatever the page.
  std::optional<LegacyDecoder> replacement = LegacyDecoder::for_code_page(50225);
  EXPECT_EQ(decode_source_text("unit A;", replacement), "unit A;");
  // One invalid byte sends the whole text to the replacement decoder, so the readable part is lost
  // as well.
  EXPECT_EQ(hex(decode_source_text("unit \xC4;", replacement)), "EF BF BD");
}

TEST(DecodeSourceText, RandomBuffersAlwaysGiveValidUtf8) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(20261215);
  const std::optional<LegacyDecoder> decoders[] = {std::nullopt, LegacyDecoder::for_code_page(1252),
                                                   LegacyDecoder::for_code_page(932)};
  // The UTF-32 marks need the s suffix: without it the first would shrink to the UTF-16 LE mark
  // and the second to nothing.
  const std::string marks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xFF\xFE\x00\x00"s,
                               "\x00\x00\xFE\xFF"s};
  for (int round = 0; round < 10000; ++round) {
    std::string bytes = marks[rng() % std::size(marks)];
    std::size_t n = rng() % 40;
    for (std::size_t i = 0; i < n; ++i) {
      // Bias towards bytes that start or continue sequences and towards the marks' bytes.
      unsigned r = rng();
      // When the two low bits of r are zero, one time in four, the byte is 0x80 plus six random
      // bits, a continuation byte from 80 to BF. Otherwise it is bits 8 to 15 of r as they are.
      bytes += static_cast<char>((r & 3) == 0 ? 0x80 | (r >> 8 & 0x3F) : r >> 8);
    }
    // Rounds take turns between no decoder, page 1252 and page 932.
    const auto& d = decoders[round % std::size(decoders)];
    std::string out = decode_source_text(bytes, d);
    ASSERT_TRUE(is_valid_utf8(out)) << hex(bytes);
  }
}

// A fault holds the offset of the bad sequence, its length, and whether the text merely ended too
// early. E2 82 at the end is incomplete, since a further byte could finish it; the same bytes
// before a parenthesis are not. The last case puts the fault at 16, just behind two eight-byte
// steps of the ASCII scan.
TEST(FirstUtf8Fault, FindsTheFirstInvalidSequence) {
  struct Case {
    std::string_view bytes;
    std::optional<Utf8Fault> fault;
  } cases[] = {
      {"plain ascii", std::nullopt},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", std::nullopt},
      {"Caf\xE9.dpr", Utf8Fault{3, 1, false}},
      {"ab\xE2\x82", Utf8Fault{2, 2, true}},
      {"\xE2\x82(", Utf8Fault{0, 2, false}},
      {"ok\xC0\xAF", Utf8Fault{2, 1, false}},
      {"\xED\xA0\x80", Utf8Fault{0, 1, false}},
      {"0123456789abcdef\xFF", Utf8Fault{16, 1, false}},
  };
  for (const Case& c : cases) {
    std::optional<Utf8Fault> got = first_utf8_fault(c.bytes);
    // Must stop the test on a mismatch, because both optionals are dereferenced below.
    ASSERT_EQ(got.has_value(), c.fault.has_value()) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), !c.fault) << c.bytes;
    if (!got) continue;
    EXPECT_EQ(got->index, c.fault->index) << c.bytes;
    EXPECT_EQ(got->length, c.fault->length) << c.bytes;
    EXPECT_EQ(got->incomplete, c.fault->incomplete) << c.bytes;
  }
}

}  // namespace
}  // namespace utils::text_encoding
