// ASCII text helpers and the one case-folding rule of the code base: the
// letters A-Z and a-z fold to each other and every other byte (UTF-8 included)
// compares exactly. Comparison, hashing, trimming and hex digit values.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace utils::ascii {

constexpr bool is_upper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_letter(char c) noexcept { return is_upper(c) || is_lower(c); }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr char lower(char c) noexcept { return is_upper(c) ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char upper(char c) noexcept { return is_lower(c) ? static_cast<char>(c - ('a' - 'A')) : c; }

// 0..35 for a digit or a letter of either case (a digit in bases up to 36),
// else -1.
constexpr int digit_value(char c) noexcept {
  if (is_digit(c)) return c - '0';
  return is_letter(c) ? lower(c) - 'a' + 10 : -1;
}
// 0..15 for a hex digit of either case, else -1.
constexpr int hex_value(char c) noexcept {
  const int v = digit_value(c);
  return v < 16 ? v : -1;
}
constexpr bool is_hex_digit(char c) noexcept { return hex_value(c) >= 0; }

inline std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}
inline std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

// ---- Eight bytes at a time (little-endian words) ----

static_assert(std::endian::native == std::endian::little, "word loads assume a little-endian host");

inline constexpr std::uint64_t kByteOnes = 0x0101010101010101ull;

// Lowers the ASCII letters among eight bytes at once; every other byte,
// 0x80 and above included, keeps its value.
constexpr std::uint64_t fold8(std::uint64_t x) noexcept {
  const std::uint64_t low7 = x & (0x7F * kByteOnes);
  const std::uint64_t from_a = low7 + (0x80 - 'A') * kByteOnes;       // high bit where low7 >= 'A'
  const std::uint64_t above_z = low7 + (0x80 - 'Z' - 1) * kByteOnes;  // high bit where low7 > 'Z'
  const std::uint64_t upper = from_a & ~above_z & ~x & (0x80 * kByteOnes);
  return x | (upper >> 2);
}

inline std::uint64_t load8(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The bytes [p, p + n), n <= 8, as a zero-padded word, from at most two
// fixed-size loads that stay inside those bytes.
inline std::uint64_t load_padded(const char* p, std::size_t n) noexcept {
  if (n >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return std::uint64_t(lo) | (std::uint64_t(hi) << (8 * (n - 4)));  // the overlap holds the same bytes
  }
  if (n == 0) return 0;
  const std::uint64_t b0 = static_cast<unsigned char>(p[0]);
  const std::uint64_t b1 = static_cast<unsigned char>(p[n / 2]);
  const std::uint64_t b2 = static_cast<unsigned char>(p[n - 1]);
  return b0 | (b1 << (8 * (n / 2))) | (b2 << (8 * (n - 1)));
}

// The last `n` (0..7) bytes of `text` as a zero-padded word; one load when
// the text has eight bytes or more.
inline std::uint64_t tail_word(std::string_view text, std::size_t n) noexcept {
  if (n == 0) return 0;
  const char* end = text.data() + text.size();
  if (text.size() >= 8) return load8(end - 8) >> (8 * (8 - n));
  return load_padded(end - n, n);
}

// A text of at most 8 * kWords bytes held as words, zero past its length,
// and compared word by word, reading the other text only inside its bytes.
template <std::size_t kWords>
struct PackedText {
  static constexpr std::size_t kMaxLength = 8 * kWords;
  std::array<std::uint64_t, kWords> words{};
  std::uint32_t length = 0;

  // `text` has at most kMaxLength bytes.
  void assign(std::string_view text) noexcept {
    words = {};
    const std::size_t whole = text.size() & ~std::size_t(7);
    for (std::size_t i = 0; i < whole; i += 8) words[i / 8] = load8(text.data() + i);
    if (const std::size_t n = text.size() - whole) words[whole / 8] = tail_word(text, n);
    length = static_cast<std::uint32_t>(text.size());
  }
  bool equals(std::string_view text) const noexcept {
    if (length != text.size()) return false;
    const std::size_t whole = text.size() & ~std::size_t(7);
    for (std::size_t i = 0; i < whole; i += 8)
      if (words[i / 8] != load8(text.data() + i)) return false;
    const std::size_t n = text.size() - whole;
    return n == 0 || words[whole / 8] == tail_word(text, n);
  }
};

// Hash of the bytes, eight at a time; with `Fold`, of the bytes lowered, so
// that texts equal under eq_ignore_case hash alike.
template <bool Fold>
std::size_t hash_words(std::string_view text) noexcept {
  constexpr auto mix = [](std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  };
  const std::size_t whole = text.size() & ~std::size_t(7);
  std::uint64_t h = 0x2545F4914F6CDD1Dull ^ text.size();
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t w = load8(text.data() + i);
    h = mix(h, Fold ? fold8(w) : w);
  }
  if (const std::size_t n = text.size() - whole) {
    const std::uint64_t w = tail_word(text, n);
    h = mix(h, Fold ? fold8(w) : w);
  }
  return static_cast<std::size_t>(h ^ (h >> 32));
}

// ---- Comparison and hashing ignoring ASCII case ----

// The bytes [p, p + n), 0 < n < 8, in one word that two texts of length n
// share exactly when their bytes are equal; fold8 of it folds each byte.
// Not load_padded's word (the halves overlap): for comparing only.
inline std::uint64_t pack_short(const char* p, std::size_t n) noexcept {
  if (n >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return std::uint64_t(lo) | (std::uint64_t(hi) << 32);
  }
  return std::uint64_t(static_cast<unsigned char>(p[0])) | (std::uint64_t(static_cast<unsigned char>(p[n / 2])) << 8) |
         (std::uint64_t(static_cast<unsigned char>(p[n - 1])) << 16);
}

// Words equal as bytes skip the folding: most names compared are spelled alike.
inline bool eq_ignore_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  const std::size_t size = a.size();
  const auto same = [](std::uint64_t x, std::uint64_t y) { return x == y || fold8(x) == fold8(y); };
  if (size < 8) return size == 0 || same(pack_short(a.data(), size), pack_short(b.data(), size));
  const std::size_t whole = size & ~std::size_t(7);
  for (std::size_t i = 0; i < whole; i += 8) {
    if (!same(load8(a.data() + i), load8(b.data() + i))) return false;
  }
  // The last eight bytes, overlapping the words already compared.
  return whole == size || same(load8(a.data() + size - 8), load8(b.data() + size - 8));
}

inline bool starts_with_ignore_case(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && eq_ignore_case(text.substr(0, prefix.size()), prefix);
}
inline bool ends_with_ignore_case(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() && eq_ignore_case(text.substr(text.size() - suffix.size()), suffix);
}

// Three-way comparison of the bytes after `fold` (unsigned byte order).
template <char (*Fold)(char) noexcept>
constexpr int compare_folded(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(Fold(a[i]));
    const auto y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
// The order of lowered names: '_' sorts before the letters.
constexpr int compare_ignore_case(std::string_view a, std::string_view b) noexcept {
  return compare_folded<lower>(a, b);
}
// Windows' order of names (upper-cased): '_' sorts after the letters.
constexpr int compare_upper_ignore_case(std::string_view a, std::string_view b) noexcept {
  return compare_folded<upper>(a, b);
}

inline std::size_t hash_ignore_case(std::string_view text) noexcept { return hash_words<true>(text); }

// ---- Trimming ----

// Space, tab, line feed, carriage return, form feed and vertical tab.
inline constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";
// Space and tab.
inline constexpr std::string_view kBlanks = " \t";

constexpr std::string_view trim_start(std::string_view s, std::string_view chars = kWhiteSpace) noexcept {
  const std::size_t b = s.find_first_not_of(chars);
  return b == std::string_view::npos ? s.substr(s.size()) : s.substr(b);
}
constexpr std::string_view trim_end(std::string_view s, std::string_view chars = kWhiteSpace) noexcept {
  const std::size_t e = s.find_last_not_of(chars);
  return s.substr(0, e == std::string_view::npos ? 0 : e + 1);
}
constexpr std::string_view trim(std::string_view s, std::string_view chars = kWhiteSpace) noexcept {
  return trim_end(trim_start(s, chars), chars);
}
// Trims the bytes for which `drop` holds from both ends.
template <class Pred>
constexpr std::string_view trim_if(std::string_view s, Pred drop) {
  std::size_t b = 0, e = s.size();
  while (b < e && drop(s[b])) ++b;
  while (e > b && drop(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace utils::ascii
