/*
 * Checks the ASCII helpers against a plain byte rule and tables of edge cases. The compile-time
 * asserts cover constant evaluation, and the tests then go from single bytes and padded words up
 * to whole-text equality, hashing, ordering, affixes, case conversion and trimming. Many inputs
 * sit just outside the letter and digit ranges or have the top bit set, where word-wide bit tricks
 * tend to go wrong.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "utils/ascii.h"

namespace utils::ascii {
namespace {

// The rule spelled out byte by byte, to hold the word-at-a-time code to it.
char reference_lower(unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); }

static_assert(lower('Q') == 'q' && lower('q') == 'q' && upper('q') == 'Q' && upper('@') == '@');
static_assert(hex_value('f') == 15 && hex_value('F') == 15 && hex_value('g') == -1);
// Only 5A and 41 change, to 7A and 61. The bytes 5B, 40, 60 and 7B border the letter ranges and
// must stay, as must the small letters 7A and 61.
static_assert(fold8(0x5A41'5B40'607A'7B61ull) == 0x7A61'5B40'607A'7B61ull);
static_assert(compare_ignore_case("Abc", "aBD") < 0 && compare_ignore_case("ab", "AB") == 0);

TEST(Ascii, EveryByteFoldsOnlyWhenItIsALetter) {
  for (int i = 0; i < 256; ++i) {
    const char c = char(i);
    const bool upper_letter = i >= 'A' && i <= 'Z';
    const bool lower_letter = i >= 'a' && i <= 'z';
    EXPECT_EQ(lower(c), reference_lower(uint8_t(i))) << i;
    EXPECT_EQ(upper(c), lower_letter ? char(i - 32) : c) << i;
    EXPECT_EQ(is_letter(c), upper_letter || lower_letter) << i;
    // Eight copies of the byte fold like the byte itself.
    uint64_t word = uint64_t(uint8_t(i)) * kByteOnes;
    EXPECT_EQ(fold8(word), uint64_t(uint8_t(reference_lower(uint8_t(i)))) * kByteOnes) << i;
  }
}

TEST(Ascii, HexValues) {
  struct Case {
    char c;
    int value;
  };
  // '/' and ':' enclose the digits, '@' and '`' come just before the letters. 0xC1 and 0xE6 are
  // 'A' and 'f' with the top bit set, so a lookup that drops that bit fails here.
  const Case cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15},
                        {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1},
                        {' ', -1}, {'\0', -1}, {char(0xC1), -1}, {char(0xE6), -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(hex_value(c.c), c.value) << int(c.c);
    EXPECT_EQ(is_hex_digit(c.c), c.value >= 0) << int(c.c);
  }
  // Here letters go on past 'f' up to 35 for 'z', in either case; 0xDA is 'Z' with the top bit
  // set.
  const Case digits[] = {{'0', 0}, {'7', 7}, {'f', 15}, {'G', 16}, {'z', 35}, {'Z', 35},
                         {'_', -1}, {'[', -1}, {'{', -1}, {'@', -1}, {char(0xDA), -1}};
  for (const Case& c : digits) EXPECT_EQ(digit_value(c.c), c.value) << int(c.c);
}

TEST(Ascii, LoadPaddedReadsExactlyTheBytes) {
  const char text[] = "abcdefghij";
  for (std::size_t n = 0; n <= 8; ++n) {
    uint64_t want = 0;
    // Copying into a zeroed word leaves the unread bytes zero and gives the expected value in the
    // machine's own byte order.
    std::memcpy(&want, text + 1, n);
    EXPECT_EQ(load_padded(text + 1, n), want) << n;
  }
  for (std::size_t size = 0; size <= 10; ++size) {
    const std::string_view s(text, size);
    // The tail is what remains after whole 8-byte words: size 10 leaves the two bytes "ij", and
    // size 8 leaves none, so the word is 0.
    const std::size_t n = size % 8;
    uint64_t want = 0;
    std::memcpy(&want, text + size - n, n);
    EXPECT_EQ(tail_word(s, n), want) << size;
  }
}

TEST(Ascii, EqualityIgnoresOnlyAsciiCase) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // The unequal pairs of neighbours and high bytes differ only in bit 0x20, the one that separates
  // the cases of a letter. Literals are split after \x9F because a following 'e' would be read as
  // part of the hex escape, and the explicit length 3 keeps the embedded NUL in the view.
  const Case cases[] = {
      {"", "", true},
      {"Begin", "bEGIN", true},
      {"SysUtils.TStringList", "sysutils.tstringlist", true},  // crosses a word boundary
      {"abcdefgh", "ABCDEFGH", true},
      {"abcdefghi", "ABCDEFGHJ", false},  // only the tail differs
      {"abc", "abcd", false},
      {"@[`{", "`{@[", false},  // the neighbours of the letters never fold
      {"\xC1", "\xE1", false},  // nor do bytes from 0x80 (UTF-8)
      {"Stra\xC3\x9F" "e", "STRA\xC3\x9F" "E", true},
      {"\xC3\x84pfel", "\xC3\xA4pfel", false},
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eq_ignore_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(eq_ignore_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
    // Equal texts must share a hash, but nothing is asked of the hashes of unequal ones, since
    // collisions are allowed.
    if (c.equal) {
      EXPECT_EQ(hash_ignore_case(c.a), hash_ignore_case(c.b)) << c.a;
      EXPECT_EQ(compare_ignore_case(c.a, c.b), 0) << c.a;
      EXPECT_EQ(compare_upper_ignore_case(c.a, c.b), 0) << c.a;
    } else {
      EXPECT_NE(compare_ignore_case(c.a, c.b), 0) << c.a;
    }
  }
}

// Every pair of bytes at every position of texts up to 17 bytes long, so each
// lane of the word loop and of the tail is exercised, the other bytes equal
// as bytes or only ignoring case.
TEST(Ascii, EqualityMatchesTheByteRuleAtEveryPosition) {
  std::string a, b;
  for (std::size_t len : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 15u, 16u, 17u}) {
    // With 'K' the surrounding bytes match only after folding; with 'k' they are identical.
    for (char other : {'K', 'k'}) {
      for (std::size_t pos = 0; pos < len; ++pos) {
        for (int x = 0; x < 256; ++x) {
          // The step depends on x: a multiple of 4 meets all 256 values of y, while x = 0x43 meets
          // only the 64 multiples of 4.
          for (int y = 0; y < 256; y += 1 + (x & 3)) {
            a.assign(len, 'k');
            b.assign(len, other);
            a[pos] = char(x);
            b[pos] = char(y);
            const bool want = reference_lower(uint8_t(x)) == reference_lower(uint8_t(y));
            ASSERT_EQ(eq_ignore_case(a, b), want) << len << " " << other << " " << pos << " " << x << " " << y;
            if (want) {
              ASSERT_EQ(hash_ignore_case(a), hash_ignore_case(b));
            }
          }
        }
      }
    }
  }
}

TEST(Ascii, HashKeepsCaseOnlyWhenAsked) {
  EXPECT_NE(hash_words<false>("TStringList"), hash_words<false>("tstringlist"));
  EXPECT_EQ(hash_words<true>("TStringList"), hash_words<true>("tstringlist"));
  // Zero padding alone would make the tails of these two texts the same word, so the length has to
  // enter the hash.
  EXPECT_NE(hash_ignore_case("ab"), hash_ignore_case(std::string_view("ab\0", 3)));  // length counts
  EXPECT_NE(hash_ignore_case("Classes"), hash_ignore_case("Classez"));
}

TEST(Ascii, OrdersFoldLowerOrUpper) {
  struct Case {
    std::string_view a, b;
    int lower_order, upper_order;
  };
  // For "A_" and "AB", folding to lower compares 0x5F with 0x62, folding to upper compares it with
  // 0x42, hence the opposite signs. Bytes compared as signed would put 0xC3 before 'z'.
  const Case cases[] = {
      {"a", "B", -1, -1},
      {"b", "A", 1, 1},
      {"A_", "AB", -1, 1},  // '_' lies between the upper and the lower letters
      {"ab", "AB", 0, 0},
      {"ab", "abc", -1, -1},
      {"abc", "AB", 1, 1},
      {"\xC3\xA4", "z", 1, 1},  // unsigned bytes
      {"", "", 0, 0},
  };
  // Only the sign of a comparison is checked, not its size.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(compare_ignore_case(c.a, c.b)), c.lower_order) << c.a << " / " << c.b;
    EXPECT_EQ(sign(compare_ignore_case(c.b, c.a)), -c.lower_order) << c.b << " / " << c.a;
    EXPECT_EQ(sign(compare_upper_ignore_case(c.a, c.b)), c.upper_order) << c.a << " / " << c.b;
  }
}

TEST(Ascii, PrefixesAndSuffixes) {
  EXPECT_TRUE(starts_with_ignore_case("HKEY_Current_User\\Software", "hkey_current_user"));
  // The prefix is longer than the text, so the length must be checked before the bytes.
  EXPECT_FALSE(starts_with_ignore_case("HKEY", "hkey_"));
  EXPECT_TRUE(ends_with_ignore_case("TestAttribute", "attribute"));
  EXPECT_FALSE(ends_with_ignore_case("Attributes", "attribute"));
  EXPECT_TRUE(starts_with_ignore_case("x", ""));
}

TEST(Ascii, CaseConversionOfTexts) {
  // The bytes C3 84 and C3 A4 are the two cases of one non-ASCII letter in UTF-8; neither
  // conversion may touch them.
  EXPECT_EQ(to_lower("Content-LENGTH: \xC3\x84"), "content-length: \xC3\x84");
  EXPECT_EQ(to_upper("rsvars.bat \xC3\xA4"), "RSVARS.BAT \xC3\xA4");
}

TEST(Ascii, Trims) {
  struct Case {
    std::string_view text, chars, want;
  };
  // The set passed in decides what goes: kBlanks leaves the '\r', and a lone space leaves the tab.
  // A text made up wholly of trimmed characters must end up empty.
  const Case cases[] = {
      {"  a b \t", kWhiteSpace, "a b"},
      {"\r\n\f\va\v", kWhiteSpace, "a"},
      {" \t ", kWhiteSpace, ""},
      {"", kWhiteSpace, ""},
      {"\ta\r", kBlanks, "a\r"},
      {" \ta b\t ", kBlanks, "a b"},
      {"  x\t", " ", "x\t"},
      {"\xC2\xA0x", kWhiteSpace, "\xC2\xA0x"},  // only ASCII white space
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.text, c.chars), c.want) << c.text;
  EXPECT_EQ(trim_start("  a  "), "a  ");
  EXPECT_EQ(trim_end("  a  "), "  a");
  EXPECT_EQ(trim_end("   "), "");
  EXPECT_EQ(trim_if("\x01 x\x1f", [](char c) { return uint8_t(c) <= 0x20; }), "x");
  EXPECT_EQ(trim_if("\x01\x02", [](char c) { return uint8_t(c) <= 0x20; }), "");
}

}  // namespace
}  // namespace utils::ascii
