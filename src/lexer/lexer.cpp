#include "lexer/lexer.h"

#include <array>
#include <cstring>
#include <limits>

#include "lexer/keyword_lookup.h"
#include "lexer/significant_scan.h"
#include "utils/ascii.h"
#include "utils/panic.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lexer {
namespace {

using u8 = unsigned char;

// Byte classes of the scanning loops, one bit each.
enum : std::uint8_t {
  kBlank = 1,      // 0x00-0x20 except LF and CR
  kWord = 2,       // letters, digits, "_", 0x80-0xFF: the rest of an identifier
  kDigitRun = 4,   // digits and "_"
  kHexRun = 8,     // hexadecimal digits and "_"
  kBinRun = 16,    // "0", "1" and "_"
  kIdentStart = 32,  // letters, "_", 0x80-0xFF
  kLetter = 64,    // ASCII letters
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
constexpr std::array<std::uint8_t, 256> kClass = make_classes();

inline bool is(u8 c, std::uint8_t cls) { return (kClass[c] & cls) != 0; }

// Scanning helpers work on [p, e) and return the new p.
inline const char* run(const char* p, const char* e, std::uint8_t cls) {
  while (p < e && is(u8(*p), cls)) ++p;
  return p;
}

inline const char* find_line_end(const char* p, const char* e) {
#if defined(__SSE2__)
  while (e - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned hits = unsigned(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
    if (hits) return p + __builtin_ctz(hits);
    p += 16;
  }
#endif
  while (p < e && *p != '\n' && *p != '\r') ++p;
  return p;
}

inline bool at(const char* p, const char* e, char c) { return p < e && *p == c; }

// Kind and payload packed in one register-sized value: building the token
// byte by byte on the stack costs a store-forwarding stall per token.
using Packed = std::uint32_t;
constexpr Packed pack(TokenKind kind, std::uint8_t payload = 0) {
  return Packed(kind) | (Packed(payload) << 8);
}
constexpr Packed pack(Token t) { return pack(t.kind, t.payload); }

using detail::Scan;

// The end of a run of word bytes from q; `high` gets bit 7 set when a byte
// 0x80-0xFF occurs in it.
inline const char* word_run(const char* q, const char* e, u8& high) {
#if defined(__SSE2__)
  // Sixteen bytes at a time while the range holds them.
  while (e - q >= 16) {
    const detail::WordBytes w = detail::word_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
    if (w.word != 0xFFFF) {
      unsigned n = unsigned(__builtin_ctz(~w.word));
      if (w.high & ((1u << n) - 1)) high = 0x80;
      return q + n;
    }
    if (w.high) high = 0x80;
    q += 16;
  }
#endif
  while (q < e && is(u8(*q), kWord)) high |= u8(*q++);
  return q;
}

// The kind of the word [start, q) of ASCII bytes: a keyword's, else Ident.
inline Packed word_token(const char* start, const char* q, const char* text_end) {
  std::size_t len = std::size_t(q - start);
  if (len >= 2 && len <= detail::kLongestKeyword && detail::may_be_keyword(start[0], start[1], len)) {
    detail::FoldedWord<2> k;
    if (text_end - start >= 16) {
      // Enough text behind the word for two plain loads; mask off the tail.
      std::uint64_t w0, w1;
      std::memcpy(&w0, start, 8);
      std::memcpy(&w1, start + 8, 8);
      if (len < 8) {
        w0 &= (std::uint64_t(1) << (8 * len)) - 1;
        w1 = 0;
      } else if (len < 16) {
        w1 &= (std::uint64_t(1) << (8 * (len - 8))) - 1;
      }
      k.w[0] = detail::fold8(w0);
      k.w[1] = detail::fold8(w1);
      k.len = static_cast<std::uint8_t>(len);
    } else {
      detail::fold_word_fast<2>(start, len, k);
    }
    if (std::uint16_t token = detail::kKeywordSlots.find(k)) return token;
  }
  return pack(TokenKind::Ident);
}

// The word rule: kind from the keyword table unless a byte 0x80-0xFF occurs.
inline Scan scan_word(const char* start, const char* p, const char* e, const char* text_end,
                      bool lookup) {
  u8 high = 0;
  const char* q = word_run(p, e, high);
  if (lookup && !(high & 0x80)) return {q, word_token(start, q, text_end)};
  return {q, pack(TokenKind::Ident)};
}

// A word from the ASCII letter at `start`.
[[gnu::always_inline]] inline Scan letter_word(const char* start, const char* e, const char* text_end) {
#if defined(__SSE2__)
  if (e - start >= 16) {
    const Scan s = detail::letter_word16(start);
    if (s.end) return s;
    u8 high = 0;
    return {word_run(start + 16, e, high), pack(TokenKind::Ident)};
  }
#endif
  return scan_word(start, start + 1, e, text_end, true);
}

inline Scan decimal_number(const char* p, const char* e) {
  TokenKind kind = TokenKind::IntegerLiteral;
  p = run(p, e, kDigitRun);
  if (at(p, e, '.')) {
    const char* n = p + 1;
    if (n < e && (*n == ')' || *n == '.' || is(u8(*n), kIdentStart))) {
      return {p, pack(TokenKind::IntegerLiteral, 0)};
    }
    p = run(n, e, kDigitRun);
    kind = TokenKind::FloatLiteral;
  }
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < e && (*p == '+' || *p == '-')) ++p;
    p = run(p, e, kDigitRun);
    kind = TokenKind::FloatLiteral;
  }
  return {p, pack(kind, 0)};
}

inline bool is_hex_letter(u8 c) { return utils::ascii::hex_value(char(c)) >= 10; }

inline const char* take_h(const char* p, const char* e) {
  return (p < e && (*p == 'H' || *p == 'h')) ? p + 1 : p;
}

inline Scan assembler_number(const char* p, const char* e) {
  p = run(p, e, kDigitRun);
  if (p < e) {
    char c = *p;
    if (c == 'H' || c == 'h' || c == 'O' || c == 'o') {
      ++p;
    } else if (c == 'B' || c == 'b') {
      ++p;
      if (p < e && is(u8(*p), kHexRun) && *p != '_') p = take_h(run(p, e, kHexRun), e);
      else p = take_h(p, e);
    } else if (is_hex_letter(u8(c))) {
      p = take_h(run(p, e, kHexRun), e);
    }
  }
  return {p, pack(TokenKind::IntegerLiteral, 0)};
}

// A string chain starting at p, which holds "#", "'" or "^".
inline Scan string_chain(const char* p, const char* e) {
  for (;;) {
    char c = *p;
    if (c == '#') {
      ++p;
      if (at(p, e, '$')) p = run(p + 1, e, kHexRun);
      else p = run(p, e, kDigitRun);
    } else if (c == '\'') {
      ++p;
      for (;;) {
        while (p < e && *p != '\'' && *p != '\n' && *p != '\r') ++p;
        if (p == e || *p != '\'') return {p, pack(string_literal_token(0))};
        ++p;  // the closing quote, or the first of a doubled one
        if (!at(p, e, '\'')) break;
        ++p;
      }
    } else {  // '^'
      ++p;
      if (p == e || *p == '\n' || *p == '\r') return {p, pack(string_literal_token(kClosedFlag))};
      ++p;
    }
    if (p == e || (*p != '#' && *p != '\'' && *p != '^')) {
      return {p, pack(string_literal_token(kClosedFlag))};
    }
  }
}

// Text block (three or more quotes, an odd run, then a line end) or chain.
// q counts the quotes after the opening one.
// Runs longer than the closing delimiter can hold fall back to a chain.
constexpr std::size_t kMaxTextBlockQuotes = 63;
constexpr std::array<char, kMaxTextBlockQuotes> kQuoteRun = [] {
  std::array<char, kMaxTextBlockQuotes> a{};
  a.fill('\'');
  return a;
}();

inline Scan quote(const char* p, const char* e) {
  const char* r = p + 1;
  while (r < e && *r == '\'') ++r;
  std::size_t q = std::size_t(r - p - 1);
  if (q >= 2 && q % 2 == 0 && q + 1 <= kMaxTextBlockQuotes && r < e &&
      (*r == '\n' || *r == '\r')) {
    const char* body = r + ((*r == '\r' && r + 1 < e && r[1] == '\n') ? 2 : 1);
    std::string_view rest(body, std::size_t(e - body));
    std::size_t hit = rest.find(std::string_view(kQuoteRun.data(), q + 1));
    if (hit == std::string_view::npos) return {e, pack(string_literal_token(kFormFlag))};
    return {body + hit + q + 1, pack(string_literal_token(kFormFlag | kClosedFlag))};
  }
  return string_chain(p, e);
}

inline Scan assembler_string(const char* p, const char* e) {
  ++p;
  for (;;) {
    while (p < e && *p != '"' && *p != '\n' && *p != '\r') ++p;
    if (p == e || *p != '"') return {p, pack(string_literal_token(0))};
    ++p;
    if (!at(p, e, '"')) return {p, pack(string_literal_token(kClosedFlag))};
    ++p;
  }
}

inline Scan line_comment(const char* p, const char* e) {
  // p is just past "//".
  TokenKind kind = TokenKind::LineComment;
  if (at(p, e, '/')) {
    ++p;
    if (!at(p, e, '/')) kind = TokenKind::DocComment;
  }
  return {find_line_end(p, e), pack(kind)};
}

inline const char* find_byte(const char* p, const char* e, char c) {
  const void* hit = std::memchr(p, c, std::size_t(e - p));
  return hit ? static_cast<const char*>(hit) : nullptr;
}

// p is just past the opener; paren is the "(*" form.
inline Scan block_comment(const char* p, const char* e, bool paren) {
  TokenKind kind = at(p, e, '$') ? TokenKind::CompilerDirective : TokenKind::BlockComment;
  if (!paren) {
    const char* close = find_byte(p, e, '}');
    if (!close) return {e, pack(kind, token_flags(false, false))};
    return {close + 1, pack(kind, token_flags(false, true))};
  }
  for (;;) {
    const char* star = find_byte(p, e, '*');
    if (!star || star + 1 >= e) return {e, pack(kind, token_flags(true, false))};
    if (star[1] == ')') return {star + 2, pack(kind, token_flags(true, true))};
    p = star + 1;
  }
}

inline Packed one(const char*& p, TokenKind kind, int len = 1, std::uint8_t payload = 0) {
  p += len;
  return pack(kind, payload);
}

}  // namespace

Lexer::Lexer(std::string_view text)
    : text_(text.data()), len_(0), cursor_(0), end_(0) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
    utils::panic("source text longer than 4 GiB");
  }
  len_ = static_cast<std::uint32_t>(text.size());
  end_ = len_;
}

void Lexer::set_range(std::uint32_t start, std::uint32_t end) {
  if (start > end || end > len_) utils::panic("Lexer::set_range outside the text");
  cursor_ = start;
  end_ = end;
}

void Lexer::advance_to(std::uint32_t offset) {
  if (offset < cursor_ || offset > end_) utils::panic("Lexer::advance_to outside the range");
  cursor_ = offset;
}

std::uint32_t Lexer::blanks_end(std::uint32_t from) const {
  const char* p = text_ + from;
  const char* const e = text_ + end_;
#if defined(__SSE2__)
  while (e - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned blank = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v)));
    if (blank != 0xFFFF) return static_cast<std::uint32_t>(p - text_) + unsigned(__builtin_ctz(~blank));
    p += 16;
  }
#endif
  while (p < e && u8(*p) <= 0x20) ++p;
  return static_cast<std::uint32_t>(p - text_);
}

bool Lexer::skip_past(std::string_view closing) {
  std::size_t hit = rest().find(closing);
  if (hit == std::string_view::npos) {
    cursor_ = end_;
    return false;
  }
  cursor_ += static_cast<std::uint32_t>(hit + closing.size());
  return true;
}

namespace {

// The token at `start`, before the range end `e`; `text_end` is the end of
// the whole text.
[[gnu::always_inline]] inline Scan scan_at(const char* const start, const char* const e, const char* const text_end,
                                           LexMode mode) {
  const char* p = start;
  Packed token;
  auto take = [&](Scan s) {
    p = s.end;
    token = s.token;
  };
  const u8 b = u8(*p);
  switch (b) {
    case '\n':
      token = one(p, TokenKind::EndOfLine, 1, static_cast<std::uint8_t>(LineEnding::Lf));
      break;
    case '\r':
      if (at(p + 1, e, '\n')) {
        token = one(p, TokenKind::EndOfLine, 2, static_cast<std::uint8_t>(LineEnding::CrLf));
      } else {
        token = one(p, TokenKind::EndOfLine, 1, static_cast<std::uint8_t>(LineEnding::Cr));
      }
      break;
    case 'A' ... 'Z':
    case 'a' ... 'z':
      take(letter_word(start, e, text_end));
      break;
    case '_':
    case 0x80 ... 0xFF:
      take(scan_word(start, p + 1, e, text_end, false));
      break;
    case '0' ... '9':
      take(mode == LexMode::Assembler ? assembler_number(p + 1, e) : decimal_number(p + 1, e));
      break;
    case '&':
      if (p + 1 < e && unsigned(u8(p[1]) - '0') < 10) {
        // Octal literals keep the "&".
        take(mode == LexMode::Assembler ? assembler_number(p + 2, e) : decimal_number(p + 2, e));
      } else {
        ++p;
        while (p < e && *p == '&') ++p;
        if (p < e && is(u8(*p), kIdentStart)) p = run(p + 1, e, kWord);
        token = pack(TokenKind::EscapedIdent);
      }
      break;
    case '$':
      p = run(p + 1, e, kHexRun);
      token = pack(TokenKind::IntegerLiteral);
      break;
    case '%':
      p = run(p + 1, e, kBinRun);
      token = pack(TokenKind::IntegerLiteral);
      break;
    case '#':
      take(string_chain(p, e));
      break;
    case '\'':
      take(quote(p, e));
      break;
    case '^':
      if (mode == LexMode::ControlCharacter) {
        take(string_chain(p, e));
      } else {
        token = one(p, TokenKind::Caret);
      }
      break;
    case '"':
      if (mode == LexMode::Assembler) {
        take(assembler_string(p, e));
      } else {
        token = one(p, TokenKind::Illegal);
      }
      break;
    case '@':
      if (mode == LexMode::Assembler) {
        p = p + 1;
        while (p < e && (is(u8(*p), kLetter | kDigitRun) || *p == '@')) ++p;
        token = pack(TokenKind::LabelId);
      } else {
        token = one(p, TokenKind::At);
      }
      break;
    case '{':
      if (mode == LexMode::DirectiveBody) {
        token = one(p, TokenKind::Illegal);
      } else {
        take(block_comment(p + 1, e, false));
      }
      break;
    case '(':
      if (at(p + 1, e, '.')) {
        token = one(p, TokenKind::OpenBracket, 2);
      } else if (at(p + 1, e, '*') && mode != LexMode::DirectiveBody) {
        take(block_comment(p + 2, e, true));
      } else {
        token = one(p, TokenKind::OpenParen);
      }
      break;
    case '.':
      if (at(p + 1, e, ')')) token = one(p, TokenKind::CloseBracket, 2);
      else if (at(p + 1, e, '.')) token = one(p, TokenKind::DotDot, 2);
      else token = one(p, TokenKind::Dot);
      break;
    case '/':
      if (at(p + 1, e, '/') && mode != LexMode::DirectiveBody) {
        take(line_comment(p + 2, e));
      } else {
        token = one(p, TokenKind::Divide);
      }
      break;
    case ':':
      token = at(p + 1, e, '=') ? one(p, TokenKind::Assign, 2) : one(p, TokenKind::Colon);
      break;
    case '<':
      if (at(p + 1, e, '=')) token = one(p, TokenKind::LessThanOrEqual, 2);
      else if (at(p + 1, e, '>')) token = one(p, TokenKind::NotEqual, 2);
      else token = one(p, TokenKind::LessThan);
      break;
    case '>':
      if (mode != LexMode::TypeArguments && at(p + 1, e, '=')) {
        token = one(p, TokenKind::GreaterThanOrEqual, 2);
      } else {
        token = one(p, TokenKind::GreaterThan);
      }
      break;
    case ';': token = one(p, TokenKind::Semicolon); break;
    case ',': token = one(p, TokenKind::Comma); break;
    case ')': token = one(p, TokenKind::CloseParen); break;
    case '[': token = one(p, TokenKind::OpenBracket); break;
    case ']': token = one(p, TokenKind::CloseBracket); break;
    case '=': token = one(p, TokenKind::Equal); break;
    case '+': token = one(p, TokenKind::Plus); break;
    case '-': token = one(p, TokenKind::Minus); break;
    case '*': token = one(p, TokenKind::Multiply); break;
    case 0x00 ... 0x09:
    case 0x0B ... 0x0C:
    case 0x0E ... 0x20:
      p = run(p + 1, e, kBlank);
      token = pack(TokenKind::Whitespace);
      break;
    default:  // ! ? \ ` | } ~ and 0x7F
      token = one(p, TokenKind::Illegal);
      break;
  }
  return {p, token};
}

}  // namespace

namespace detail {

std::uint64_t scan_placed(const char* text, const char* p, const char* e, LexMode mode, std::uint32_t& cursor) {
  // The range end stands for the text's: it only tells how far a word may be loaded.
  const Scan s = scan_at(p, e, e, mode);
  cursor = static_cast<std::uint32_t>(s.end - text);
  return s.token | std::uint64_t(p - text) << 32;
}

std::uint32_t scan_token(Lexer& lexer, LexMode mode) {
  const Scan s = scan_at(lexer.text_ + lexer.cursor_, lexer.text_ + lexer.end_, lexer.text_ + lexer.len_, mode);
  lexer.cursor_ = static_cast<std::uint32_t>(s.end - lexer.text_);
  return s.token;
}

namespace {

// The depth words (lower case) as little-endian words, with their lengths.
constexpr std::uint64_t folded_word(std::string_view w) {
  std::uint64_t v = 0;
  for (std::size_t i = w.size(); i-- > 0;) v = (v << 8) | u8(w[i]);
  return v;
}

struct DepthWord {
  std::uint64_t folded;
  std::size_t len;
  TokenKind kind;
};
constexpr DepthWord kDepthWords[] = {
    {folded_word("begin"), 5, TokenKind::Begin}, {folded_word("end"), 3, TokenKind::End},
    {folded_word("case"), 4, TokenKind::Case},   {folded_word("record"), 6, TokenKind::Record},
    {folded_word("try"), 3, TokenKind::Try},     {folded_word("asm"), 3, TokenKind::Asm},
};

// The depth word that a word of ASCII bytes is, else Ident.
inline TokenKind depth_word(const char* start, std::size_t len) {
  if (len < 3 || len > 6) return TokenKind::Ident;
  const std::uint64_t w = utils::ascii::fold8(utils::ascii::load_padded(start, len));
  for (const DepthWord& d : kDepthWords) {
    if (d.len == len && d.folded == w) return d.kind;
  }
  return TokenKind::Ident;
}

}  // namespace

std::uint32_t scan_depth_token(Lexer& lexer) {
  const char* const start = lexer.text_ + lexer.cursor_;
  const char* const e = lexer.text_ + lexer.end_;
  if (!is(u8(*start), kLetter)) return scan_token(lexer, LexMode::Normal);
  u8 high = 0;
  const char* q = word_run(start + 1, e, high);
  lexer.cursor_ = static_cast<std::uint32_t>(q - lexer.text_);
  if (high & 0x80) return pack(TokenKind::Ident);
  return pack(depth_word(start, std::size_t(q - start)));
}

}  // namespace detail

namespace {

// How the block skim reads a byte: what the token it starts needs.
enum SkimClass : std::uint8_t {
  kSkimOther,      // read by scan_token
  kSkimBlank,      // 0x00-0x20: whitespace and line ends
  kSkimLetter,     // a word, possibly a depth word
  kSkimName,       // "_" or 0x80-0xFF: a word that is a name
  kSkimPunct,      // a token of one or two bytes that is neither "." nor ";"
  kSkimSemicolon,
  kSkimDot,
  kSkimDigit,
  kSkimQuote,
  kSkimBrace,
  kSkimParen,
  kSkimSlash,
};

constexpr std::array<std::uint8_t, 256> make_skim_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c <= 0x20) t[c] = kSkimBlank;
    else if (utils::ascii::is_letter(char(c))) t[c] = kSkimLetter;
    else if (c == '_' || c >= 0x80) t[c] = kSkimName;
    else if (utils::ascii::is_digit(char(c))) t[c] = kSkimDigit;
  }
  // In normal mode each of these starts a token that ends before the next
  // byte or takes one more byte of punctuation (":=", "<=", "<>", ">=").
  for (char c : std::string_view(",:=+-*<>)[]")) t[u8(c)] = kSkimPunct;
  t[u8(';')] = kSkimSemicolon;
  t[u8('.')] = kSkimDot;
  t[u8('\'')] = kSkimQuote;
  t[u8('{')] = kSkimBrace;
  t[u8('(')] = kSkimParen;
  t[u8('/')] = kSkimSlash;
  return t;
}
constexpr std::array<std::uint8_t, 256> kSkimClass = make_skim_classes();

inline bool is_pump_token(TokenKind k) { return k == TokenKind::CompilerDirective || k == TokenKind::DocComment; }

}  // namespace

#if defined(__SSE2__)
namespace {

// Which of 56 bytes need the block skim's attention, from 64 classified
// bytes (the last 8 are look-ahead: a token start at byte i needs the
// classes of bytes i + 1 to i + 6). Bit i stands for byte i.
struct SkimBlock {
  std::uint64_t word;      // identifier bytes
  std::uint64_t nonblank;  // bytes above 0x20
  std::uint64_t special;   // token starts that are read one by one
  std::uint64_t startable;  // word bytes that need reading when a token starts there
  std::uint64_t high;      // bytes 0x80-0xFF
};
constexpr std::uint32_t kSkimBlockBytes = 56;
// Bytes that must lie in the range for one block: 64 and one of look-ahead.
constexpr std::ptrdiff_t kSkimBlockReach = 65;

inline __m128i bytes_in(__m128i v, char lo, char count) {
  __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(count)), t);
}
inline __m128i bytes_eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }

// `carry`: the byte before p is part of a word that continues at p.
inline SkimBlock classify_block(const char* p, bool carry) {
  std::uint64_t word = 0, blank = 0, plain = 0, digit = 0, dot = 0, initial = 0, high = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
    __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20));
    __m128i d = bytes_in(v, '0', 9);
    __m128i w = _mm_or_si128(_mm_or_si128(bytes_in(folded, 'a', 25), d),
                             _mm_or_si128(bytes_eq(v, '_'), _mm_cmplt_epi8(v, _mm_setzero_si128())));
    __m128i b = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
    // One-byte tokens and the two-byte ":=", "<=", "<>", ">=": ")*+,-", ":", "<=>", "[", "]";
    // "(" and "/" unless they start "(*", "(." or "//".
    __m128i punct = _mm_or_si128(_mm_or_si128(bytes_in(v, ')', 4), bytes_eq(v, ':')),
                                 _mm_or_si128(bytes_in(v, '<', 2), _mm_or_si128(bytes_eq(v, '['), bytes_eq(v, ']'))));
    __m128i paren = _mm_andnot_si128(_mm_or_si128(bytes_eq(next, '*'), bytes_eq(next, '.')), bytes_eq(v, '('));
    __m128i slash = _mm_andnot_si128(bytes_eq(next, '/'), bytes_eq(v, '/'));
    __m128i p_all = _mm_or_si128(_mm_or_si128(w, b), _mm_or_si128(punct, _mm_or_si128(paren, slash)));
    // First letters of the depth words: a, b, c, e, r, t.
    __m128i first = _mm_or_si128(bytes_in(folded, 'a', 2),
                                 _mm_or_si128(bytes_eq(folded, 'e'), _mm_or_si128(bytes_eq(folded, 'r'), bytes_eq(folded, 't'))));
    first = _mm_and_si128(first, w);
    const int at = 16 * k;
    word |= std::uint64_t(unsigned(_mm_movemask_epi8(w))) << at;
    blank |= std::uint64_t(unsigned(_mm_movemask_epi8(b))) << at;
    plain |= std::uint64_t(unsigned(_mm_movemask_epi8(p_all))) << at;
    digit |= std::uint64_t(unsigned(_mm_movemask_epi8(d))) << at;
    initial |= std::uint64_t(unsigned(_mm_movemask_epi8(first))) << at;
    dot |= std::uint64_t(unsigned(_mm_movemask_epi8(bytes_eq(v, '.')))) << at;
    high |= std::uint64_t(unsigned(_mm_movemask_epi8(v))) << at;
  }
  constexpr std::uint64_t kBlockMask = (std::uint64_t(1) << kSkimBlockBytes) - 1;
  // Words of three to six bytes.
  std::uint64_t sized = (word >> 1) & (word >> 2) & ~((word >> 3) & (word >> 4) & (word >> 5) & (word >> 6));
  std::uint64_t startable = digit | (initial & sized);
  // A lone digit before a byte that is neither a word byte nor "." is a
  // number of one byte, which reads as a name would.
  std::uint64_t numbers = digit & ((word | dot) >> 1);
  std::uint64_t starts = word & ~((word << 1) | std::uint64_t(carry));
  return {word, ~blank, (~plain | (starts & (numbers | (initial & sized)))) & kBlockMask, startable, high};
}

// Bits [from, to) of a block.
inline std::uint64_t bit_span(std::uint32_t from, std::uint32_t to) {
  return ((std::uint64_t(1) << to) - 1) & ~((std::uint64_t(1) << from) - 1);
}

}  // namespace
#endif

SkimStop skim_block_tokens(Lexer& lexer, BlockSkim& state, SemicolonHook on_semicolon) {
  const char* const text = lexer.text_;
  const char* const e = text + lexer.end_;
  const char* p = text + lexer.cursor_;
  std::uint32_t depth = state.depth;
  bool after_dot = state.after_dot;
  // The ";" at p.
  auto semicolon = [&]() __attribute__((always_inline)) {
    ++p;
    if (!after_dot) {
      lexer.cursor_ = static_cast<std::uint32_t>(p - text);
      state.depth = depth;
      state.after_dot = false;
      on_semicolon.call(on_semicolon.context);
    }
    after_dot = false;
  };
  // The word [p, q), `high` when a byte 0x80-0xFF occurs in it: counts its
  // level; false when the skim stops before it.
  auto depth_word = [&](const char* q, bool high) __attribute__((always_inline)) -> bool {
    if (!after_dot && !high) {
      TokenKind k = detail::depth_word(p, std::size_t(q - p));
      if (k == TokenKind::Asm || (k == TokenKind::End && depth == 1)) return false;
      if (k == TokenKind::End) --depth;
      else if (k != TokenKind::Ident) ++depth;
    }
    after_dot = false;
    return true;
  };
  // Reads the token at p, which starts one; false when the skim stops before it.
  auto token = [&]() __attribute__((always_inline)) -> bool {
    switch (kSkimClass[u8(*p)]) {
      case kSkimBlank:
        ++p;
        while (p < e && u8(*p) <= 0x20) ++p;
        return true;
      case kSkimPunct:
        ++p;
        after_dot = false;
        return true;
      case kSkimSemicolon:
        semicolon();
        return true;
      case kSkimLetter: {
        u8 high = 0;
        const char* q = word_run(p + 1, e, high);
        if (!depth_word(q, high & 0x80)) return false;
        p = q;
        return true;
      }
      case kSkimName: {
        u8 high = 0;
        p = word_run(p + 1, e, high);
        after_dot = false;
        return true;
      }
      case kSkimDot:
        if (p + 1 < e && (p[1] == ')' || p[1] == '.')) {
          p += 2;
          after_dot = false;
        } else {
          ++p;
          after_dot = true;
        }
        return true;
      case kSkimDigit:
        p = decimal_number(p + 1, e).end;
        after_dot = false;
        return true;
      case kSkimQuote:
        p = quote(p, e).end;
        after_dot = false;
        return true;
      case kSkimBrace:
        if (at(p + 1, e, '$')) return false;
        p = block_comment(p + 1, e, false).end;
        return true;
      case kSkimParen:
        if (at(p + 1, e, '*')) {
          if (at(p + 2, e, '$')) return false;
          p = block_comment(p + 2, e, true).end;
        } else {
          p += at(p + 1, e, '.') ? 2 : 1;
          after_dot = false;
        }
        return true;
      case kSkimSlash:
        if (at(p + 1, e, '/')) {
          Scan s = line_comment(p + 2, e);
          if (TokenKind(s.token & 0xFF) == TokenKind::DocComment) return false;
          p = s.end;
        } else {
          ++p;
          after_dot = false;
        }
        return true;
      default: {
        lexer.cursor_ = static_cast<std::uint32_t>(p - text);
        auto k = static_cast<TokenKind>(detail::scan_token(lexer, LexMode::Normal) & 0xFF);
        if (is_pump_token(k)) return false;
        p = text + lexer.cursor_;
        if (!is_trivia(k)) after_dot = k == TokenKind::Dot;
        return true;
      }
    }
  };
  SkimStop stop = SkimStop::RangeEnd;
#if defined(__SSE2__)
  // Blocks of plain text (blanks, names, one-byte punctuation) are passed
  // whole; only the tokens that the depth rule or the lexer's state needs
  // are read.
  bool in_word = false;
  while (e - p >= kSkimBlockReach) {
    const char* const base = p;
    SkimBlock block = classify_block(base, in_word);
    std::uint64_t todo = block.special;
    std::uint32_t done = 0;  // bytes of the block passed
    while (todo) {
      auto i = static_cast<std::uint32_t>(__builtin_ctzll(todo));
      if (block.nonblank & bit_span(done, i)) after_dot = false;
      p = base + i;
      // The usual tokens, ";" and a word that ends in the block, are read
      // here from the block's classes.
      const u8 b = u8(*p);
      std::uint32_t len = 0;
      if (b == ';') {
        semicolon();
      } else if (is(b, kLetter) && i + (len = unsigned(__builtin_ctzll(~(block.word >> i)))) < 64) {
        if (!depth_word(p + len, (block.high >> i) & ((std::uint64_t(1) << len) - 1))) {
          stop = SkimStop::Token;
          goto out;
        }
        p += len;
      } else if (!token()) {
        stop = SkimStop::Token;
        goto out;
      }
      done = static_cast<std::uint32_t>(p - base);
      if (done >= kSkimBlockBytes) break;
      // A word right after the token starts a token of its own.
      todo = (todo | (block.startable & (std::uint64_t(1) << done))) & (~std::uint64_t(0) << done);
    }
    if (done >= kSkimBlockBytes) {
      in_word = false;
      continue;
    }
    if (block.nonblank & bit_span(done, kSkimBlockBytes)) after_dot = false;
    p = base + kSkimBlockBytes;
    in_word = (block.word >> (kSkimBlockBytes - 1)) & 1;
  }
  // The rest of a word that the last block passed.
  if (in_word) {
    u8 high = 0;
    p = word_run(p, e, high);
  }
#endif
  while (p < e) {
    if (!token()) {
      stop = SkimStop::Token;
      break;
    }
  }
#if defined(__SSE2__)
out:
#endif
  lexer.cursor_ = static_cast<std::uint32_t>(p - text);
  state.depth = depth;
  state.after_dot = after_dot;
  return stop;
}

bool pass_word(Lexer& lexer, std::string_view lower) {
  const std::size_t n = lower.size();
  const char* const p = lexer.text_ + lexer.cursor_;
  const std::size_t left = lexer.end_ - lexer.cursor_;
  if (left < n || (left > n && is(u8(p[n]), kWord))) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if ((p[i] | 0x20) != lower[i]) return false;
  }
  lexer.cursor_ += static_cast<std::uint32_t>(n);
  return true;
}

SkimStops::SkimStops(const TokenKindSet& set) : kinds(set) {
  const bool names = set.has(TokenKind::Ident);
  for (std::uint32_t& bits : shapes) bits = names ? ~std::uint32_t(0) : 0;
  for (const KeywordEntry& e : detail::kKeywordEntries) {
    if (set.has(e.kind)) shapes[e.text.size()] |= std::uint32_t(1) << (e.text[0] & 0x1F);
  }
}

SkimStop skim_tokens_until(Lexer& lexer, const SkimStops& stops, SemicolonHook on_semicolon) {
  const char* const text = lexer.text_;
  const char* const e = text + lexer.end_;
  const char* p = text + lexer.cursor_;
  SkimStop stop = SkimStop::RangeEnd;
  while (p < e) {
    const u8 b = u8(*p);
    if (b <= 0x20) {
      ++p;
      continue;
    }
    TokenKind k;
    const char* q;
    if (is(b, kLetter)) {
      u8 high = 0;
      q = word_run(p + 1, e, high);
      k = TokenKind::Ident;
      // Only a word of a stop's shape needs its kind.
      if (!(high & 0x80) && stops.may_stop(char(b), std::size_t(q - p))) {
        k = static_cast<TokenKind>(word_token(p, q, text + lexer.len_) & 0xFF);
      }
    } else if (b == ';' || b == ',' || b == '=' || (b == ':' && !at(p + 1, e, '='))) {
      k = b == ';' ? TokenKind::Semicolon : b == ',' ? TokenKind::Comma : b == '=' ? TokenKind::Equal : TokenKind::Colon;
      q = p + 1;
    } else {
      lexer.cursor_ = static_cast<std::uint32_t>(p - text);
      k = static_cast<TokenKind>(detail::scan_token(lexer, LexMode::Normal) & 0xFF);
      q = text + lexer.cursor_;
    }
    if (is_pump_token(k) || (!is_trivia(k) && stops.kinds.has(k))) {
      stop = SkimStop::Token;
      break;
    }
    p = q;
    if (k == TokenKind::Semicolon) {
      lexer.cursor_ = static_cast<std::uint32_t>(p - text);
      on_semicolon.call(on_semicolon.context);
    }
  }
  lexer.cursor_ = static_cast<std::uint32_t>(p - text);
  return stop;
}

}  // namespace lexer
