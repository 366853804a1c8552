#include "lexer/lexer.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>

#include "lexer/byte_classes.h"
#include "lexer/keyword_lookup.h"
#include "lexer/significant_scan.h"
#include "utils/ascii.h"
#include "utils/panic.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The skims' wider classifications, chosen at run time.
#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define CORVANE_SKIM_WIDE 1
#include <immintrin.h>
#else
#define CORVANE_SKIM_WIDE 0
#endif

namespace lexer {
namespace {

using u8 = unsigned char;

using namespace byte_class;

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

void Lexer::advance_outside_range() { utils::panic("Lexer::advance_to outside the range"); }

std::uint32_t Lexer::blanks_end(std::uint32_t from) const {
  return static_cast<std::uint32_t>(detail::blank_run_end(text_ + from, text_ + end_) - text_);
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
  for (const detail::DepthWord& d : detail::kDepthWords) {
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

// The end of the number whose digit run starts at p. Out of line: the skims
// meet few numbers that need reading, and scan_token, the rule's other
// caller, keeps it inline.
[[gnu::noinline]] const char* number_end(const char* p, const char* e) { return decimal_number(p, e).end; }

// The depth words start with six different letters: a word is a depth word
// only as the one its first letter names.
struct DepthInitial {
  std::uint64_t folded;
  std::uint32_t len;  // 0: no depth word starts with the letter
  TokenKind kind;
};
constexpr std::array<DepthInitial, 32> kDepthByInitial = [] {
  std::array<DepthInitial, 32> t{};
  for (const detail::DepthWord& d : detail::kDepthWords) {
    DepthInitial& slot = t[d.folded & 0x1F];
    if (slot.len != 0) throw "two depth words with one first letter";
    slot = {d.folded, static_cast<std::uint32_t>(d.len), d.kind};
  }
  return t;
}();

// The depth word that the word of `len` bytes at p is, else Ident; p starts
// with a letter and the eight bytes from p lie in the text. A byte 0x80-0xFF
// never folds to a letter, so a word holding one is a name.
inline TokenKind depth_word_at(const char* p, std::uint32_t len) {
  const DepthInitial& d = kDepthByInitial[u8(*p) & 0x1F];
  if (d.len != len) return TokenKind::Ident;
  const std::uint64_t bytes = utils::ascii::load8(p) | (0x20 * utils::ascii::kByteOnes);
  return (bytes & ((std::uint64_t(1) << (8 * len)) - 1)) == d.folded ? d.kind : TokenKind::Ident;
}

// Bit i of a mask stands for byte i of a block of 64.
constexpr std::uint32_t kBlockBytes = 64;
constexpr std::uint64_t kLastByte = std::uint64_t(1) << 63;
// Bytes that must lie in the range for one block: the block, the byte after
// it that the pair tests read, and the eight bytes that depth_word_at may
// load from the block's last word.
constexpr std::ptrdiff_t kBlockReach = kBlockBytes + 8;

inline std::uint64_t low_bits(std::uint32_t n) { return (std::uint64_t(1) << n) - 1; }

// The byte classes of a block that the skims read; the tests of the byte
// after the block read the first byte of the next.
struct BlockClasses {
  std::uint64_t word;     // identifier bytes: letters, digits, "_", 0x80-0xFF
  std::uint64_t letter;   // ASCII letters
  std::uint64_t digit;
  std::uint64_t high;     // 0x80-0xFF
  std::uint64_t blank;    // 0x00-0x20
  std::uint64_t dot;
  std::uint64_t semicolon;
  std::uint64_t initial;  // first letters of the depth words: a, b, c, e, r, t
  std::uint64_t assign;   // the ":" of ":="
  // Bytes of tokens in which no other token hides and that leave the skims'
  // state alone but for the last token not being ".": words, blanks, the
  // punctuation ")*+,-", ":", "<=>", "[", "]", and "(" and "/" unless they
  // start "(*", "(." or "//".
  std::uint64_t plain;
};

// The bytes b with (b | fold) - lo <= count, unsigned.
struct ByteRange {
  char lo;
  char count = 0;
  char fold = 0;
};
// The bytes `first` followed by `second`.
struct BytePair {
  char first;
  char second;
};

// Classes of bytes looked up by nibble: byte b is in the classes whose bits
// are set in both lo[b & 0xF] and hi[b >> 4] of a table, so that each bit
// stands for the bytes of a rectangle of high and low nibbles. Bytes
// 0x80-0xFF are in none.
struct NibbleTable {
  std::array<std::uint8_t, 16> lo{};
  std::array<std::uint8_t, 16> hi{};
};
enum class NibbleTableId : std::uint8_t { Shapes, Pairs };
struct NibbleClass {
  NibbleTableId table;
  std::uint8_t bit;
  std::string_view bytes;  // ASCII
};

// The shapes of words, and the punctuation that leaves the skims' state
// alone (the classes without a name). The depth words' first letters take
// two rectangles: a, b, c and e here, r and t among the pairs' classes.
enum : std::uint8_t {
  kNibbleInitialABCE = 0x80,
  kNibbleDigit = 0x40,
  kNibbleLetterAO = 0x20,
  kNibbleLetterPZ = 0x10,
  kNibbleUnderscore = 0x08,
};
constexpr std::uint8_t kNibbleLetter = kNibbleLetterAO | kNibbleLetterPZ;
constexpr std::uint8_t kNibbleWord = kNibbleLetter | kNibbleDigit | kNibbleUnderscore;
// The bytes of the pairs that the skims tell apart: "(*", "(." and "//"
// open a comment or a bracket, ":=" assigns. A pair's bytes are tested
// apart, so "(/", "/*", "/.", "::", "==" and "=:" count as pairs too: their
// first bytes start tokens that the skims read without harm. The initials r
// and t, for which the shapes have no bit left, are here too, and ";".
enum : std::uint8_t {
  kNibbleDot = 0x80,
  kNibbleOpener = 0x40,
  kNibbleOpened = 0x20,
  kNibbleColonEqual = 0x10,
  kNibbleInitialRT = 0x08,
  kNibbleSemicolon = 0x04,
};

constexpr NibbleClass kNibbleClasses[] = {
    {NibbleTableId::Shapes, kNibbleInitialABCE, "ABCEabce"},
    {NibbleTableId::Shapes, kNibbleDigit, "0123456789"},
    {NibbleTableId::Shapes, kNibbleLetterAO, "ABCDEFGHIJKLMNOabcdefghijklmno"},
    {NibbleTableId::Shapes, kNibbleLetterPZ, "PQRSTUVWXYZpqrstuvwxyz"},
    {NibbleTableId::Shapes, kNibbleUnderscore, "_"},
    {NibbleTableId::Shapes, 0x04, "[]"},
    {NibbleTableId::Shapes, 0x02, " ()*+,-/"},
    {NibbleTableId::Shapes, 0x01, ":<=>"},
    {NibbleTableId::Pairs, kNibbleDot, "."},
    {NibbleTableId::Pairs, kNibbleOpener, "(/"},
    {NibbleTableId::Pairs, kNibbleOpened, "*./"},
    {NibbleTableId::Pairs, kNibbleColonEqual, ":="},
    {NibbleTableId::Pairs, kNibbleInitialRT, "RTrt"},
    {NibbleTableId::Pairs, kNibbleSemicolon, ";"},
};

// Fails to compile when a class is not a rectangle.
constexpr NibbleTable nibble_table(NibbleTableId id) {
  NibbleTable t;
  for (const NibbleClass& c : kNibbleClasses) {
    if (c.table != id) continue;
    for (char b : c.bytes) {
      t.lo[u8(b) & 0xF] |= c.bit;
      t.hi[u8(b) >> 4] |= c.bit;
    }
  }
  for (const NibbleClass& c : kNibbleClasses) {
    if (c.table != id) continue;
    for (int b = 0; b < 0x80; ++b) {
      const bool in = (t.lo[b & 0xF] & t.hi[b >> 4] & c.bit) != 0;
      if (in != (c.bytes.find(char(b)) != std::string_view::npos)) throw "a nibble class is not a rectangle";
    }
  }
  return t;
}
constexpr NibbleTable kShapeTable = nibble_table(NibbleTableId::Shapes);
constexpr NibbleTable kPairTable = nibble_table(NibbleTableId::Pairs);

// A table of 16 bytes repeated for each 16-byte lane of a vector.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> repeated(const std::array<std::uint8_t, 16>& t) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = t[i % 16];
  return out;
}

// The bytes of pairs whose second byte `second` has: the one after the block
// is not known, so a first byte at the block's end counts as a pair.
inline std::uint64_t pairs_of(std::uint64_t first, std::uint64_t second) {
  return first & ((second >> 1) | kLastByte);
}

// A path tests the 64 bytes from p for bytes in any of the ranges (`any`)
// and for bytes 0x80-0xFF (`high`). One with nibble lookups (kNibbles) gives
// for each set of a table's classes the bytes in any of them (`with`); the
// others test for bytes that start any of the pairs (`pairs`, reading p[64]).
template <class Path>
[[gnu::always_inline]] inline BlockClasses classify(const char* p) {
  using R = ByteRange;
  const std::uint64_t high = Path::high(p);
  const std::uint64_t blank = Path::template any<R{0, 0x20}>(p);
  if constexpr (Path::kNibbles) {
    const auto [word, letter, digit, initial, shaped] =
        Path::template with<kShapeTable, kNibbleWord, kNibbleLetter, kNibbleDigit, kNibbleInitialABCE, 0xFF>(p);
    const auto [dot, opener, opened, colon_equal, initial_rt, semicolon] =
        Path::template with<kPairTable, kNibbleDot, kNibbleOpener, kNibbleOpened, kNibbleColonEqual,
                            kNibbleInitialRT, kNibbleSemicolon>(p);
    return {
        .word = word | high,
        .letter = letter,
        .digit = digit,
        .high = high,
        .blank = blank,
        .dot = dot,
        .semicolon = semicolon,
        .initial = initial | initial_rt,
        .assign = pairs_of(colon_equal, colon_equal),
        .plain = (shaped | blank | high) & ~pairs_of(opener, opened),
    };
  } else {
    using B = BytePair;
    const std::uint64_t letter = Path::template any<R{'a', 25, 0x20}>(p);
    const std::uint64_t digit = Path::template any<R{'0', 9}>(p);
    const std::uint64_t word = letter | digit | high | Path::template any<R{'_'}>(p);
    const std::uint64_t punct =
        Path::template any<R{')', 4}, R{':'}, R{'<', 2}>(p) | Path::template any<R{'['}, R{']'}, R{'('}, R{'/'}>(p);
    const std::uint64_t openers = Path::template pairs<B{'(', '*'}, B{'(', '.'}, B{'/', '/'}>(p);
    return {
        .word = word,
        .letter = letter,
        .digit = digit,
        .high = high,
        .blank = blank,
        .dot = Path::template any<R{'.'}>(p),
        .semicolon = Path::template any<R{';'}>(p),
        .initial = letter & Path::template any<R{'a', 2, 0x20}, R{'e', 0, 0x20}, R{'r', 0, 0x20}, R{'t', 0, 0x20}>(p),
        .assign = Path::template pairs<B{':', '='}>(p),
        .plain = (word | blank | punct) & ~openers,
    };
  }
}

// The path of a byte at a time: no blocks.
struct BytePath {
  static constexpr bool kBlocks = false;
};

#if defined(__SSE2__)
struct Sse2Path {
  static constexpr bool kBlocks = true;
  static constexpr bool kNibbles = false;
  static __m128i at(const char* p, int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)); }
  static std::uint64_t bits(__m128i m, int k) { return std::uint64_t(unsigned(_mm_movemask_epi8(m))) << (16 * k); }
  static __m128i in(__m128i v, ByteRange r) {
    if (r.count == 0 && r.fold == 0) return _mm_cmpeq_epi8(v, _mm_set1_epi8(r.lo));
    __m128i t = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(r.fold)), _mm_set1_epi8(r.lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(r.count)), t);
  }
  static __m128i starts(__m128i v, __m128i next, BytePair b) {
    return _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(b.first)), _mm_cmpeq_epi8(next, _mm_set1_epi8(b.second)));
  }
  template <ByteRange... Ranges>
  static std::uint64_t any(const char* p) {
    std::uint64_t out = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const __m128i v = at(p, k);
      __m128i m = _mm_setzero_si128();
      ((m = _mm_or_si128(m, in(v, Ranges))), ...);
      out |= bits(m, k);
    }
    return out;
  }
  template <BytePair... Pairs>
  static std::uint64_t pairs(const char* p) {
    std::uint64_t out = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const __m128i v = at(p, k), next = at(p + 1, k);
      __m128i m = _mm_setzero_si128();
      ((m = _mm_or_si128(m, starts(v, next, Pairs))), ...);
      out |= bits(m, k);
    }
    return out;
  }
  static std::uint64_t high(const char* p) {
    std::uint64_t out = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) out |= bits(at(p, k), k);
    return out;
  }
};
#endif

#if CORVANE_SKIM_WIDE
#define CORVANE_AVX2 "avx2,bmi,bmi2"
#define CORVANE_AVX512 "avx512f,avx512bw,bmi,bmi2"

struct Avx2Path {
  static constexpr bool kBlocks = true;
  static constexpr bool kNibbles = true;
  [[gnu::target(CORVANE_AVX2)]] static __m256i at(const char* p, int k) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
  }
  [[gnu::target(CORVANE_AVX2)]] static std::uint64_t bits(__m256i m, int k) {
    return std::uint64_t(unsigned(_mm256_movemask_epi8(m))) << (32 * k);
  }
  [[gnu::target(CORVANE_AVX2)]] static __m256i in(__m256i v, ByteRange r) {
    if (r.count == 0 && r.fold == 0) return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(r.lo));
    __m256i t = _mm256_sub_epi8(_mm256_or_si256(v, _mm256_set1_epi8(r.fold)), _mm256_set1_epi8(r.lo));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(r.count)), t);
  }
  template <ByteRange... Ranges>
  [[gnu::target(CORVANE_AVX2)]] static std::uint64_t any(const char* p) {
    std::uint64_t out = 0;
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
      const __m256i v = at(p, k);
      __m256i m = _mm256_setzero_si256();
      ((m = _mm256_or_si256(m, in(v, Ranges))), ...);
      out |= bits(m, k);
    }
    return out;
  }
  // For each of `kBits`, the bytes in any of its classes of the table.
  template <NibbleTable kTable, std::uint8_t... kBits>
  [[gnu::target(CORVANE_AVX2)]] static std::array<std::uint64_t, sizeof...(kBits)> with(const char* p) {
    static constexpr auto kLo = repeated<32>(kTable.lo), kHi = repeated<32>(kTable.hi);
    const __m256i lo = at(reinterpret_cast<const char*>(kLo.data()), 0);
    const __m256i hi = at(reinterpret_cast<const char*>(kHi.data()), 0);
    std::array<std::uint64_t, sizeof...(kBits)> out{};
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
      const __m256i v = at(p, k);
      // A byte 0x80-0xFF looks up 0 in `lo`.
      const __m256i nibbles = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
      const __m256i c = _mm256_and_si256(_mm256_shuffle_epi8(lo, v), _mm256_shuffle_epi8(hi, nibbles));
      std::size_t i = 0;
      ((out[i++] |= in_classes<kBits>(c, k)), ...);
    }
    std::size_t i = 0;
    ((out[i] = std::has_single_bit(kBits) ? out[i] : ~out[i], ++i), ...);
    return out;
  }
  // A single class is tested with its bit moved to the top of each byte;
  // several give the bytes in none of them.
  template <std::uint8_t kBits>
  [[gnu::target(CORVANE_AVX2)]] static std::uint64_t in_classes(__m256i c, int k) {
    if constexpr (std::has_single_bit(kBits)) return bits(_mm256_slli_epi16(c, 7 - std::countr_zero(kBits)), k);
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(c, _mm256_set1_epi8(char(kBits))), _mm256_setzero_si256());
    return bits(none, k);
  }
  [[gnu::target(CORVANE_AVX2)]] static std::uint64_t high(const char* p) { return bits(at(p, 0), 0) | bits(at(p, 1), 1); }
};

struct Avx512Path {
  static constexpr bool kBlocks = true;
  static constexpr bool kNibbles = true;
  [[gnu::target(CORVANE_AVX512)]] static __mmask64 in(__m512i v, ByteRange r) {
    if (r.count == 0 && r.fold == 0) return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(r.lo));
    __m512i t = _mm512_sub_epi8(_mm512_or_si512(v, _mm512_set1_epi8(r.fold)), _mm512_set1_epi8(r.lo));
    return _mm512_cmple_epu8_mask(t, _mm512_set1_epi8(r.count));
  }
  template <ByteRange... Ranges>
  [[gnu::target(CORVANE_AVX512)]] static std::uint64_t any(const char* p) {
    const __m512i v = _mm512_loadu_si512(p);
    return (in(v, Ranges) | ...);
  }
  template <NibbleTable kTable, std::uint8_t... kBits>
  [[gnu::target(CORVANE_AVX512)]] static std::array<std::uint64_t, sizeof...(kBits)> with(const char* p) {
    static constexpr auto kLo = repeated<64>(kTable.lo), kHi = repeated<64>(kTable.hi);
    const __m512i v = _mm512_loadu_si512(p);
    // A byte 0x80-0xFF looks up 0 in `lo`.
    const __m512i nibbles = _mm512_and_si512(_mm512_srli_epi16(v, 4), _mm512_set1_epi8(0x0F));
    const __m512i c = _mm512_and_si512(_mm512_shuffle_epi8(_mm512_loadu_si512(kLo.data()), v),
                                       _mm512_shuffle_epi8(_mm512_loadu_si512(kHi.data()), nibbles));
    return {_mm512_test_epi8_mask(c, _mm512_set1_epi8(char(kBits)))...};
  }
  [[gnu::target(CORVANE_AVX512)]] static std::uint64_t high(const char* p) { return _mm512_movepi8_mask(_mm512_loadu_si512(p)); }
};
#endif

}  // namespace

// The lexer's text from its cursor to its range end.
struct detail::SkimText {
  Lexer& lexer;
  const char* text;
  const char* end;
  explicit SkimText(Lexer& l) : lexer(l), text(l.text_), end(l.text_ + l.end_) {}
  const char* cursor() const { return text + lexer.cursor_; }
  void move_to(const char* p) const { lexer.cursor_ = static_cast<std::uint32_t>(p - text); }
  // Reads the token at p with the lexer and moves p past it.
  TokenKind scan(const char*& p) const {
    move_to(p);
    auto k = static_cast<TokenKind>(detail::scan_token(lexer, LexMode::Normal) & 0xFF);
    p = cursor();
    return k;
  }
};

namespace {

using detail::SkimText;

// A block's reading stopped before a token.
constexpr std::uint32_t kBlockStop = ~std::uint32_t(0);

// Passes blocks of 64 bytes from p while the range holds them, and then the
// rest of a word that the last one passed; true when a block's reading
// stopped. `read(base, classes, starts)` reads the tokens of the block at
// base that need reading (`starts`: the bytes that start a word) and gives
// the end of the last one when it reaches the block's end (p is there too),
// else a smaller offset, or kBlockStop with p before the token.
template <class Wide, class Read>
[[gnu::always_inline]] inline bool pass_blocks(const char*& p, const char* e, Read read) {
  bool carry = false;  // the byte before p is part of a word that continues at p
  while (e - p >= kBlockReach) {
    const char* const base = p;
    const BlockClasses c = classify<Wide>(base);
    const std::uint32_t done = read(base, c, c.word & ~((c.word << 1) | std::uint64_t(carry)));
    if (done == kBlockStop) return true;
    carry = done < kBlockBytes && (c.word >> 63);
    p = done < kBlockBytes ? base + kBlockBytes : base + done;
  }
  if (carry) {
    u8 high = 0;
    p = word_run(p, e, high);
  }
  return false;
}

// The passes of the skims: a block, local declarations, or local
// declarations and, when they end at "begin", the block after it.
enum class SkimPass : std::uint8_t { Block, Locals, LocalsThenBlock };

// A block's reading passed "begin" at the offset `kSwitched ^ offset`.
constexpr std::uint32_t kSwitched = std::uint32_t(1) << 31;

template <class Path, SkimPass kPass>
[[gnu::always_inline]] inline SkimStop skim_with(Lexer& lexer, const SkimStops& stops, BlockSkim& state,
                                                 const SemicolonHook& on_semicolon, bool& in_block) {
  const SkimText t(lexer);
  const char* const e = t.end;
  const char* const text_end = t.text + lexer.text_len();
  const char* p = t.cursor();
  bool locals = kPass != SkimPass::Block;
  std::uint32_t depth = state.depth;
  bool after_dot = state.after_dot;
  // With after_dot: just past the "." (null when the caller does not know
  // where it ends). A word after it is a name unless a line end lies between.
  const char* dot_end = state.after_dot && state.dot_end ? t.text + state.dot_end : nullptr;
  auto name_after_dot = [&](const char* word) __attribute__((always_inline)) {
    return after_dot && (!dot_end || word <= dot_end || !std::memchr(dot_end, '\n', std::size_t(word - dot_end)));
  };
  // The ";"s passed that a hook with a count has yet to be told of.
  std::uint32_t semicolons = 0;
  const bool counted = on_semicolon.count != nullptr;
  // With a count, the ";"s of a classified block that stop nothing are
  // counted all at once, and the ones a token read holds are taken back.
  const std::uint64_t bulk = counted && !stops.kinds.has(TokenKind::Semicolon) ? ~std::uint64_t(0) : 0;
  // The ";"s of the block from byte `from` to the byte before `to` (or the
  // block's end) that no token of their own is.
  auto take_back = [&](const BlockClasses& c, std::uint32_t from, std::uint32_t to) __attribute__((always_inline)) {
    const std::uint64_t held = c.semicolon & bulk & (~std::uint64_t(0) << from);
    semicolons -= unsigned(std::popcount(to < kBlockBytes ? held & low_bits(to) : held));
  };

  // ---- The block: the depth rule.
  // The ";" at p.
  auto semicolon = [&]() __attribute__((always_inline)) {
    ++p;
    if (!after_dot) {
      if (counted) {
        ++semicolons;
      } else {
        t.move_to(p);
        state.depth = depth;
        state.after_dot = false;
        state.dot_end = 0;
        on_semicolon.call(on_semicolon.context);
      }
    }
    after_dot = false;
  };
  bool closed = false;  // the skim stops before the "end" that closes the last level
  // A word of kind k, not right after ".": counts its level; false when the
  // skim stops before it.
  auto count = [&](TokenKind k) __attribute__((always_inline)) -> bool {
    if (k == TokenKind::Asm || (k == TokenKind::End && depth == 1)) {
      closed = k == TokenKind::End;
      return false;
    }
    if (k == TokenKind::End) --depth;
    else if (k != TokenKind::Ident) ++depth;
    return true;
  };
  // Reads the token at p, which starts one; false when the skim stops before it.
  auto block_token = [&]() __attribute__((always_inline)) -> bool {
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
        if (!name_after_dot(p) && !(high & 0x80) && !count(detail::depth_word(p, std::size_t(q - p)))) return false;
        after_dot = false;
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
          dot_end = p;
        }
        return true;
      case kSkimDigit:
        p = number_end(p + 1, e);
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
        const char* q = p;
        TokenKind k = t.scan(q);
        if (is_pump_token(k)) return false;
        p = q;
        if (!is_trivia(k)) after_dot = k == TokenKind::Dot;
        if (after_dot) dot_end = p;
        return true;
      }
    }
  };
  // Blocks of plain text are passed whole; only the tokens that the depth
  // rule or the lexer's state needs are read, from byte `from` on.
  auto block_read = [&](const char* base, const BlockClasses& c, std::uint64_t starts, std::uint32_t from)
                        __attribute__((always_inline)) -> std::uint32_t {
    // Words of three to six bytes, and words that may run on past the block.
    const std::uint64_t pairs = c.word & (c.word >> 1);  // word bytes followed by one
    const std::uint64_t fours = pairs & (pairs >> 2);
    const std::uint64_t sized = ((pairs >> 1) & ~(fours >> 3)) | ~low_bits(kBlockBytes - 6);
    const std::uint64_t depth_starts = c.initial & sized;
    // A lone digit before a byte that is neither a word byte nor "." is a
    // number of one byte, which reads as a name would.
    const std::uint64_t numbers = c.digit & (((c.word | c.dot) >> 1) | kLastByte);
    const std::uint64_t startable = c.digit | depth_starts;
    const std::uint64_t nonblank = ~c.blank;
    std::uint64_t todo = (~(c.plain | (c.semicolon & bulk)) | (starts & (numbers | depth_starts))) &
                         (~std::uint64_t(0) << from);
    std::uint32_t done = from;  // bytes of the block passed
    // Past the bytes from `done` in `ahead`, unread: a ";" first after "."
    // counts for nothing.
    auto pass_unread = [&](std::uint64_t ahead) __attribute__((always_inline)) {
      if (!after_dot) return;
      const std::uint64_t seen = nonblank & ahead & (~std::uint64_t(0) << done);
      if (!seen) return;
      after_dot = false;
      if (((c.semicolon & bulk) >> std::countr_zero(seen)) & 1) --semicolons;
    };
    while (todo) {
      auto i = static_cast<std::uint32_t>(__builtin_ctzll(todo));
      pass_unread(low_bits(i));
      p = base + i;
      const u8 b = u8(*p);
      std::uint32_t len = 0;
      // A word that ends in the block and a ";" end before a byte that is
      // no word byte: the next token there is in `todo` if it needs reading.
      // Words first: with a hook that counts, no ";" is in `todo`.
      if (is(b, kLetter) && i + (len = unsigned(std::countr_zero(~(c.word >> i)))) < kBlockBytes) {
        // A word that ends in the block has eight bytes of text from p.
        if (!name_after_dot(p) && !count(depth_word_at(p, len))) {
          take_back(c, i, kBlockBytes);
          return kBlockStop;
        }
        after_dot = false;
        done = i + len;
        todo &= todo - 1;
        continue;
      }
      if (b == ';') {
        semicolon();
        done = i + 1;
        todo &= todo - 1;
        continue;
      }
      if (!block_token()) {
        take_back(c, i, kBlockBytes);
        return kBlockStop;
      }
      done = static_cast<std::uint32_t>(p - base);
      take_back(c, i, done);
      if (done >= kBlockBytes) return done;
      // A word right after the token starts a token of its own.
      todo = (todo | (startable & (std::uint64_t(1) << done))) & (~std::uint64_t(0) << done);
    }
    if (done < kBlockBytes) pass_unread(~std::uint64_t(0));
    return done;
  };

  // ---- The local declarations: stops.
  // The token at p, of kind k, ending at q: false when the skim stops before
  // it. The pass into the block passes "begin" and goes on in the block.
  auto pass = [&](TokenKind k, const char* q) __attribute__((always_inline)) -> bool {
    if (is_pump_token(k) || (!is_trivia(k) && stops.kinds.has(k))) {
      if (kPass != SkimPass::LocalsThenBlock || k != TokenKind::Begin) return false;
      p = q;
      locals = false;
      depth = 1;
      after_dot = false;
      return true;
    }
    p = q;
    if (k == TokenKind::Semicolon) {
      if (counted) {
        ++semicolons;
      } else {
        t.move_to(p);
        on_semicolon.call(on_semicolon.context);
      }
    }
    return true;
  };
  // The kind of the word [p, q) of ASCII letters and digits; only a word of
  // a stop's shape needs it.
  auto word_kind = [&](const char* q) __attribute__((always_inline)) -> TokenKind {
    if (!stops.may_stop(*p, std::size_t(q - p))) return TokenKind::Ident;
    return static_cast<TokenKind>(word_token(p, q, text_end) & 0xFF);
  };
  // Reads the token at p, which starts one; false when the skim stops before it.
  auto locals_token = [&]() __attribute__((always_inline)) -> bool {
    const u8 b = u8(*p);
    if (b <= 0x20) {
      ++p;
      return true;
    }
    if (is(b, kLetter)) {
      u8 high = 0;
      const char* q = word_run(p + 1, e, high);
      return pass((high & 0x80) ? TokenKind::Ident : word_kind(q), q);
    }
    if (b == ';' || b == ',' || b == '=' || (b == ':' && !at(p + 1, e, '='))) {
      TokenKind k = b == ';' ? TokenKind::Semicolon : b == ',' ? TokenKind::Comma : b == '=' ? TokenKind::Equal : TokenKind::Colon;
      return pass(k, p + 1);
    }
    const char* q = p;
    TokenKind k = t.scan(q);
    return pass(k, q);
  };
  // As the block's reading; only words and the tokens that may stop are
  // read. After "begin" into the block, kSwitched with the offset after it.
  auto locals_read = [&](const char* base, const BlockClasses& c, std::uint64_t starts)
                         __attribute__((always_inline)) -> std::uint32_t {
    // Words of two letters or more, and words that may run on past the block.
    const std::uint64_t keywords = c.letter & ((c.word >> 1) | kLastByte);
    const std::uint64_t numbers = c.digit & (((c.word | c.dot) >> 1) | kLastByte);
    const std::uint64_t startable = c.digit | keywords;
    // A "." stops nothing here.
    std::uint64_t todo = ~(c.plain | c.dot | (c.semicolon & bulk)) | c.assign | (starts & (numbers | keywords));
    while (todo) {
      auto i = static_cast<std::uint32_t>(__builtin_ctzll(todo));
      p = base + i;
      const u8 b = u8(*p);
      std::uint32_t len = 0;
      if (is(b, kLetter) && i + (len = unsigned(std::countr_zero(~(c.word >> i)))) < kBlockBytes) {
        todo &= todo - 1;
        // A name stops nothing in a classified block.
        if (!stops.may_stop(char(b), len) || ((c.high >> i) & low_bits(len))) continue;
        // The "begin" before a block is told apart as a depth word, without a keyword lookup.
        TokenKind k = kPass == SkimPass::LocalsThenBlock ? depth_word_at(p, len) : TokenKind::Ident;
        if (k != TokenKind::Begin) k = static_cast<TokenKind>(word_token(p, p + len, text_end) & 0xFF);
        if (!pass(k, p + len)) {
          take_back(c, i, kBlockBytes);
          return kBlockStop;
        }
        if (!locals) return kSwitched ^ (i + len);
        continue;
      }
      if (b == ';') {
        if (!pass(TokenKind::Semicolon, p + 1)) return kBlockStop;
        todo &= todo - 1;
        continue;
      }
      if (!locals_token()) {
        take_back(c, i, kBlockBytes);
        return kBlockStop;
      }
      const auto done = static_cast<std::uint32_t>(p - base);
      take_back(c, i, done);
      if (!locals) return done >= kBlockBytes ? done : kSwitched ^ done;
      if (done >= kBlockBytes) return done;
      todo = (todo | (startable & (std::uint64_t(1) << done))) & (~std::uint64_t(0) << done);
    }
    return static_cast<std::uint32_t>(p - base);
  };

  auto read = [&](const char* base, const BlockClasses& c, std::uint64_t starts)
                  __attribute__((always_inline)) -> std::uint32_t {
    std::uint32_t from = 0;
    semicolons += unsigned(std::popcount(c.semicolon & bulk));
    if (kPass != SkimPass::Block && locals) {
      const std::uint32_t done = locals_read(base, c, starts);
      if (done == kBlockStop || !(done & kSwitched)) return done;
      from = done ^ kSwitched;
    }
    return block_read(base, c, starts, from);
  };
  bool stopped = false;
  if constexpr (Path::kBlocks) {
    if (!locals || stops.classified) stopped = pass_blocks<Path>(p, e, read);
  }
  while (!stopped && p < e) stopped = locals ? !locals_token() : !block_token();
  if (kPass == SkimPass::LocalsThenBlock && closed) {
    p += 3;  // past the "end"
    depth = 0;
  }
  t.move_to(p);
  if (!locals) {
    state.depth = depth;
    state.after_dot = after_dot;
    state.dot_end = after_dot && dot_end ? static_cast<std::uint32_t>(dot_end - t.text) : 0;
  }
  in_block = !locals;
  if (semicolons) on_semicolon.count(on_semicolon.context, semicolons);
  return stopped ? SkimStop::Token : SkimStop::RangeEnd;
}

// A path's skims, compiled for its instruction set.
template <class Path>
[[gnu::always_inline]] inline SkimStop skim_pass(SkimPass pass, Lexer& l, const SkimStops& stops, BlockSkim& s,
                                                 const SemicolonHook& h, bool& in_block) {
  switch (pass) {
    case SkimPass::Block: return skim_with<Path, SkimPass::Block>(l, stops, s, h, in_block);
    case SkimPass::Locals: return skim_with<Path, SkimPass::Locals>(l, stops, s, h, in_block);
    default: return skim_with<Path, SkimPass::LocalsThenBlock>(l, stops, s, h, in_block);
  }
}

SkimStop skim_bytes(SkimPass pass, Lexer& l, const SkimStops& stops, BlockSkim& s, const SemicolonHook& h,
                    bool& in_block) {
  return skim_pass<BytePath>(pass, l, stops, s, h, in_block);
}
#if defined(__SSE2__)
SkimStop skim_sse2(SkimPass pass, Lexer& l, const SkimStops& stops, BlockSkim& s, const SemicolonHook& h,
                   bool& in_block) {
  return skim_pass<Sse2Path>(pass, l, stops, s, h, in_block);
}
#endif
#if CORVANE_SKIM_WIDE
[[gnu::target(CORVANE_AVX2)]] SkimStop skim_avx2(SkimPass pass, Lexer& l, const SkimStops& stops, BlockSkim& s,
                                                 const SemicolonHook& h, bool& in_block) {
  return skim_pass<Avx2Path>(pass, l, stops, s, h, in_block);
}
[[gnu::target(CORVANE_AVX512)]] SkimStop skim_avx512(SkimPass pass, Lexer& l, const SkimStops& stops, BlockSkim& s,
                                                     const SemicolonHook& h, bool& in_block) {
  return skim_pass<Avx512Path>(pass, l, stops, s, h, in_block);
}
#endif

SkimPath widest_skim_path() {
#if CORVANE_SKIM_WIDE
  __builtin_cpu_init();
  const bool bmi = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  if (bmi && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return SkimPath::Avx512;
  if (bmi && __builtin_cpu_supports("avx2")) return SkimPath::Avx2;
#endif
#if defined(__SSE2__)
  return SkimPath::Sse2;
#else
  return SkimPath::Bytes;
#endif
}

const SkimPath kWidestSkimPath = widest_skim_path();
std::atomic<SkimPath> g_skim_path{kWidestSkimPath};

}  // namespace

namespace detail {

SkimPath skim_path() { return g_skim_path.load(std::memory_order_relaxed); }

bool set_skim_path(SkimPath path) {
  if (path > kWidestSkimPath) return false;
  g_skim_path.store(path, std::memory_order_relaxed);
  return true;
}

}  // namespace detail

namespace {

SkimStop skim_on_path(SkimPass pass, Lexer& l, const SkimStops& stops, BlockSkim& s, const SemicolonHook& h,
                      bool& in_block) {
  switch (detail::skim_path()) {
#if CORVANE_SKIM_WIDE
    case SkimPath::Avx512: return skim_avx512(pass, l, stops, s, h, in_block);
    case SkimPath::Avx2: return skim_avx2(pass, l, stops, s, h, in_block);
#endif
#if defined(__SSE2__)
    case SkimPath::Sse2: return skim_sse2(pass, l, stops, s, h, in_block);
#endif
    default: return skim_bytes(pass, l, stops, s, h, in_block);
  }
}

}  // namespace

SkimStop skim_block_tokens(Lexer& lexer, BlockSkim& state, const SemicolonHook& on_semicolon) {
  static const SkimStops kNoStops{TokenKindSet{}};
  bool in_block = true;
  return skim_on_path(SkimPass::Block, lexer, kNoStops, state, on_semicolon, in_block);
}

SkimStop skim_tokens_until(Lexer& lexer, const SkimStops& stops, const SemicolonHook& on_semicolon) {
  BlockSkim unused;
  bool in_block = false;
  return skim_on_path(SkimPass::Locals, lexer, stops, unused, on_semicolon, in_block);
}

SkimStop skim_tokens_then_block(Lexer& lexer, const SkimStops& stops, BlockSkim& state,
                                const SemicolonHook& on_semicolon, bool& in_block) {
  return skim_on_path(SkimPass::LocalsThenBlock, lexer, stops, state, on_semicolon, in_block);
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

std::uint32_t pass_doc_line(Lexer& lexer) {
  const char* const start = lexer.text_ + lexer.cursor_;
  const char* const e = lexer.text_ + lexer.end_;
  if (start == e || (*start != '\n' && *start != '\r')) return 0;
  const char* p = run(start + (*start == '\r' && at(start + 1, e, '\n') ? 2 : 1), e, kBlank);
  // "///" without a fourth "/", as line_comment reads it.
  if (e - p < 3 || p[0] != '/' || p[1] != '/' || p[2] != '/' || at(p + 3, e, '/')) return 0;
  p = find_line_end(p + 3, e);
  lexer.cursor_ = static_cast<std::uint32_t>(p - lexer.text_);
  return static_cast<std::uint32_t>(p - start);
}

SkimStops::SkimStops(const TokenKindSet& set) : kinds(set) {
  const bool names = set.has(TokenKind::Ident);
  for (std::uint32_t& bits : shapes) bits = names ? ~std::uint32_t(0) : 0;
  for (const KeywordEntry& e : detail::kKeywordEntries) {
    if (set.has(e.kind)) shapes[e.text.size()] |= std::uint32_t(1) << (e.text[0] & 0x1F);
  }
  // The kinds of the tokens that a classified block passes unread.
  using K = TokenKind;
  classified = !names;
  for (K k : {K::Comma, K::Colon, K::OpenParen, K::CloseParen, K::OpenBracket, K::CloseBracket, K::Dot, K::DotDot,
              K::Plus, K::Minus, K::Multiply, K::Divide, K::Equal, K::NotEqual, K::GreaterThan,
              K::GreaterThanOrEqual, K::LessThan, K::LessThanOrEqual, K::IntegerLiteral}) {
    if (set.has(k)) classified = false;
  }
}

}  // namespace lexer
