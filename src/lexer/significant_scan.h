// The token pump's reading of one token past its blanks, inline in its
// caller: words and the common punctuation here, the rest in scan_placed.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "lexer/keyword_lookup.h"
#include "lexer/lexer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lexer::detail {

struct Scan {
  const char* end;      // where the token ends
  std::uint32_t token;  // kind, then payload
};

// The token at p, which lies before the range end e, with the cursor set
// past it and its offset in the high 32 bits.
std::uint64_t scan_placed(const char* text, const char* p, const char* e, LexMode mode, std::uint32_t& cursor);

// Letters, digits, "_" and 0x80-0xFF: the bytes of a name after its first.
inline constexpr auto kWordByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
  }
  return t;
}();

#if defined(__SSE2__)
// Sixteen bytes read as words: a bit per word byte (letters, digits, "_",
// 0x80-0xFF), a bit per byte 0x80-0xFF, and the letters as a byte mask.
struct WordBytes {
  unsigned word;
  unsigned high;
  __m128i letter;
};
inline WordBytes word_bytes(__m128i v) {
  // A range of n bytes from `low` moved to the bottom of the signed bytes is
  // what compares below -128 + n.
  const auto below = [](__m128i x, char low, char n) {
    return _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(-128 - low))),
                          _mm_set1_epi8(static_cast<char>(-128 + n)));
  };
  const __m128i letter = below(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26);
  const __m128i digit = below(v, '0', 10);
  __m128i under = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
  unsigned high = unsigned(_mm_movemask_epi8(v));
  unsigned word = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), under))) | high;
  return {word, high, letter};
}

// Sixteen bytes from kFirstBytes + 16 - n keep the first n bytes of a load.
inline constexpr std::array<std::uint8_t, 32> kFirstBytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A word from the ASCII letter at `start`, with at least sixteen bytes left
// in the range: the load that finds its end also gives its folded text for
// the keyword lookup. The end is null for sixteen word bytes or more, a name
// too long for a keyword.
[[gnu::always_inline]] inline Scan letter_word16(const char* start) {
  constexpr auto kIdent = static_cast<std::uint32_t>(TokenKind::Ident);
  // A name of one letter is common and never a keyword.
  if (!kWordByte[static_cast<unsigned char>(start[1])]) return {start + 1, kIdent};
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
  const WordBytes w = word_bytes(v);
  if (w.word == 0xFFFF) return {nullptr, kIdent};
  const unsigned n = unsigned(__builtin_ctz(~w.word));
  const char* q = start + n;
  // A byte 0x80-0xFF in the word fails the compare with every keyword.
  if (!may_be_keyword(start[0], start[1], n)) return {q, kIdent};
  // Letters get bit 5 (fold8's folding); the bytes past the word are cleared.
  const __m128i inside = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstBytes.data() + 16 - n));
  const __m128i folded = _mm_and_si128(_mm_or_si128(v, _mm_and_si128(w.letter, _mm_set1_epi8(0x20))), inside);
  FoldedWord<2> k;
  k.w[0] = std::uint64_t(_mm_cvtsi128_si64(folded));
  k.w[1] = std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(folded, folded)));
  k.len = static_cast<std::uint8_t>(n);
  const auto last = static_cast<std::uint8_t>(static_cast<unsigned char>(q[-1]) | 0x20);
  if (std::uint16_t token = kKeywordSlots.find_shaped(k, keyword_shape(k, last))) return {q, token};
  return {q, kIdent};
}
#endif

// Bytes that are a token of one byte in every mode unless the next byte is
// one of the two that join them: its kind and those bytes (NUL for none,
// which a NUL byte next only sends to the full scan). Kind 0 (Whitespace,
// never one byte's here) for the rest. Four bytes apart, the entries are
// read by scaled loads.
struct alignas(4) OneByteToken {
  std::uint8_t kind = 0;
  char join[2] = {};
};
inline constexpr std::array<OneByteToken, 256> kOneByteToken = [] {
  std::array<OneByteToken, 256> t{};
  const std::pair<char, OneByteToken> ones[] = {
      {';', {std::uint8_t(TokenKind::Semicolon)}},          {',', {std::uint8_t(TokenKind::Comma)}},
      {')', {std::uint8_t(TokenKind::CloseParen)}},         {'[', {std::uint8_t(TokenKind::OpenBracket)}},
      {']', {std::uint8_t(TokenKind::CloseBracket)}},       {'=', {std::uint8_t(TokenKind::Equal)}},
      {'+', {std::uint8_t(TokenKind::Plus)}},               {'-', {std::uint8_t(TokenKind::Minus)}},
      {'*', {std::uint8_t(TokenKind::Multiply)}},           {':', {std::uint8_t(TokenKind::Colon), {'=', '='}}},
      {'(', {std::uint8_t(TokenKind::OpenParen), {'.', '*'}}}, {'.', {std::uint8_t(TokenKind::Dot), {')', '.'}}},
      {'<', {std::uint8_t(TokenKind::LessThan), {'=', '>'}}},  {'/', {std::uint8_t(TokenKind::Divide), {'/', '/'}}},
      // ">=" is one token or two by the mode.
      {'>', {std::uint8_t(TokenKind::GreaterThan), {'=', '='}}},
  };
  for (auto [c, token] : ones) t[static_cast<unsigned char>(c)] = token;
  return t;
}();

// The end of the run of bytes 0x00 to 0x20 from p, sixteen at a time.
[[gnu::always_inline]] inline const char* blank_run_end(const char* p, const char* e) {
#if defined(__SSE2__)
  while (e - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned blank = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v)));
    if (blank != 0xFFFF) return p + __builtin_ctz(~blank);
    p += 16;
  }
#endif
  while (p < e && static_cast<unsigned char>(*p) <= 0x20) ++p;
  return p;
}

// Past the bytes 0x00 to 0x20 from p: most runs are a byte or two, longer
// ones (indentation) go to blank_run_end.
[[gnu::always_inline]] inline const char* pass_blanks(const char* p, const char* e) {
  if (p == e || static_cast<unsigned char>(*p) > 0x20) return p;
  ++p;
  if (p == e || static_cast<unsigned char>(*p) > 0x20) return p;
  return blank_run_end(p, e);
}

// A token read by scan_common.
struct CommonToken {
  std::uint32_t offset;  // its start
  std::uint32_t length;
  std::uint32_t token;   // kind, then payload; 0 for none
};

// Passes the blanks at the cursor and reads a word from an ASCII letter or
// a plain integer with sixteen bytes left in the range, a one-byte token or
// ":=" before the last byte of the range, moving the cursor past it; at any other token, or at the
// range end, gives token 0 and leaves the cursor past the blanks.
[[gnu::always_inline]] inline CommonToken scan_common(Lexer& lexer) {
  const char* const text = lexer.text_;
  const char* const e = text + lexer.end_;
  const char* p = text + lexer.cursor_;
  // Most tokens have sixteen bytes of the range from their start: one test
  // of the end serves the blanks before them, words and punctuation alike.
  // Seventeen bytes from the cursor leave sixteen past one blank; past a
  // longer run the end is tested again.
  bool wide = e - p >= 17;
  if (!wide) {
    p = pass_blanks(p, e);
    wide = e - p >= 16;
  } else if (static_cast<unsigned char>(*p) <= 0x20) {
    ++p;
    if (static_cast<unsigned char>(*p) <= 0x20) {
      p = blank_run_end(p + 1, e);
      wide = e - p >= 16;
    }
  }
  const auto offset = static_cast<std::uint32_t>(p - text);
  auto take = [&](std::uint32_t length, std::uint32_t token) __attribute__((always_inline)) {
    lexer.cursor_ = offset + length;
    return CommonToken{offset, length, token};
  };
  // The byte at p and the one after it, which lies in the range.
  auto one_byte = [&](unsigned char b) __attribute__((always_inline)) {
    const OneByteToken& one = kOneByteToken[b];
    if (one.kind) {
      if (p[1] != one.join[0] && p[1] != one.join[1]) return take(1, one.kind);
      // ":" joins only "=": the one joined token of statements, read here too.
      if (b == ':') return take(2, static_cast<std::uint32_t>(TokenKind::Assign));
    }
    return take(0, 0);
  };
  if (wide) {
    const auto b = static_cast<unsigned char>(*p);
#if defined(__SSE2__)
    if (static_cast<unsigned char>((b | 0x20) - 'a') < 26) {
      const Scan s = letter_word16(p);
      return s.end ? take(static_cast<std::uint32_t>(s.end - p), s.token) : take(0, 0);
    }
#endif
    // Digits and "_" before a byte that no number reads on are an integer in
    // every mode: neither a word byte nor a "." that a fraction may follow
    // (one before ")", "." or a name's first byte ends the number).
    if (static_cast<unsigned char>(b - '0') < 10) {
      const char* q = p + 1;
      const char* const last = p + 15;
      while (q != last && (static_cast<unsigned char>(*q - '0') < 10 || *q == '_')) ++q;
      if (q == last || kWordByte[static_cast<unsigned char>(*q)]) return take(0, 0);
      if (*q == '.') {
        const auto next = static_cast<unsigned char>(q[1]);
        if (next != ')' && next != '.' && !(kWordByte[next] && static_cast<unsigned char>(next - '0') >= 10)) {
          return take(0, 0);
        }
      }
      return take(static_cast<std::uint32_t>(q - p), static_cast<std::uint32_t>(TokenKind::IntegerLiteral));
    }
    return one_byte(b);
  }
  if (e - p >= 2) return one_byte(static_cast<unsigned char>(*p));
  return take(0, 0);
}

[[gnu::always_inline]] inline std::uint64_t scan_significant(Lexer& lexer, LexMode mode) {
  const CommonToken c = scan_common(lexer);
  const std::uint64_t at = std::uint64_t(c.offset) << 32;
  if (c.token) return c.token | at;
  if (c.offset == lexer.end_) return static_cast<std::uint32_t>(TokenKind::EndOfFile) | at;
  return scan_placed(lexer.text_, lexer.text_ + c.offset, lexer.text_ + lexer.end_, mode, lexer.cursor_);
}

}  // namespace lexer::detail
