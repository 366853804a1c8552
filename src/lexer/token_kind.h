// The token vocabulary shared by the lexer, the token pump, the parser and the
// syntax tree: a one-byte kind with a one-byte payload, and the contextual
// directive words that Object Pascal does not reserve.
#pragma once

#include <cstdint>
#include <string_view>

namespace lexer {

enum class TokenKind : std::uint8_t {
#define CORVANE_TOKEN_ALL(Name) Name,
#include "lexer/token_kinds.def"
};

inline constexpr int kTokenKindCount = 105;
inline constexpr std::uint8_t kFirstReservedWord = 33;
inline constexpr int kReservedWordCount = 64;
static_assert(static_cast<int>(TokenKind::EndOfFile) + 1 == kTokenKindCount);
static_assert(static_cast<int>(TokenKind::And) == kFirstReservedWord);
static_assert(static_cast<int>(TokenKind::Xor) == kFirstReservedWord + kReservedWordCount - 1);

enum class DirectiveKind : std::uint8_t {
#define CORVANE_DIRECTIVE(Name) Name,
#include "lexer/directive_kinds.def"
  None,  // 62: no directive word
};
inline constexpr int kDirectiveKindCount = 62;
static_assert(static_cast<int>(DirectiveKind::None) == kDirectiveKindCount);

// Payload of EndOfLine.
enum class LineEnding : std::uint8_t { Lf = 0, CrLf = 1, Cr = 2 };

// A raw token as the lexer hands it out; its extent is the lexer's cursor
// before and after the call.
struct Token {
  TokenKind kind;
  std::uint8_t payload;  // meaningful only for the kinds of `has_payload`
  friend constexpr bool operator==(Token, Token) = default;
};

// A set of token kinds, one bit each.
class TokenKindSet {
 public:
  constexpr TokenKindSet() = default;
  constexpr void add(TokenKind kind) { bits_[unsigned(kind) / 64] |= std::uint64_t(1) << (unsigned(kind) % 64); }
  // Inline even in the skims' large loops, where a call would spill vector registers.
  [[gnu::always_inline]] constexpr bool has(TokenKind kind) const {
    return (bits_[unsigned(kind) / 64] >> (unsigned(kind) % 64)) & 1;
  }

 private:
  std::uint64_t bits_[2] = {0, 0};
};
static_assert(kTokenKindCount <= 128);

std::string_view token_kind_name(TokenKind kind);
std::string_view directive_kind_name(DirectiveKind kind);

// The five kinds whose payload byte carries meaning.
constexpr bool has_payload(TokenKind kind) {
  return kind == TokenKind::EndOfLine || kind == TokenKind::BlockComment ||
         kind == TokenKind::CompilerDirective || kind == TokenKind::StringLiteral ||
         kind == TokenKind::Directive;
}

// Whitespace, line ends, comments, directives, disabled text and skipped
// tokens: the kinds numbered below 8.
constexpr bool is_trivia(TokenKind kind) { return static_cast<std::uint8_t>(kind) < 8; }

constexpr bool is_reserved_word(TokenKind kind) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) - kFirstReservedWord) <
         kReservedWordCount;
}

constexpr DirectiveKind token_directive_kind(TokenKind kind, std::uint8_t payload) {
  return kind == TokenKind::Directive ? static_cast<DirectiveKind>(payload) : DirectiveKind::None;
}

constexpr bool token_is_directive(TokenKind kind, std::uint8_t payload, DirectiveKind wanted) {
  return kind == TokenKind::Directive && payload == static_cast<std::uint8_t>(wanted);
}

constexpr bool is_visibility_directive(TokenKind kind, std::uint8_t payload) {
  if (kind != TokenKind::Directive) return false;
  switch (static_cast<DirectiveKind>(payload)) {
    case DirectiveKind::Automated:
    case DirectiveKind::Private:
    case DirectiveKind::Protected:
    case DirectiveKind::Public:
    case DirectiveKind::Published:
    case DirectiveKind::Strict:
      return true;
    default:
      return false;
  }
}

constexpr bool is_string_literal(TokenKind kind) { return kind == TokenKind::StringLiteral; }
constexpr Token string_literal_token(std::uint8_t payload) {
  return {TokenKind::StringLiteral, payload};
}

// Payload of comments, compiler directives and string literals: bit 0 is the
// form (the "(*" comment form, or a multi-line text block), bit 7 that the
// token was closed.
inline constexpr std::uint8_t kFormFlag = 0x01;
inline constexpr std::uint8_t kClosedFlag = 0x80;
constexpr std::uint8_t token_flags(bool form, bool closed) {
  return static_cast<std::uint8_t>((form ? 1 : 0) + (closed ? 128 : 0));
}
constexpr bool flag_form(std::uint8_t payload) { return (payload & kFormFlag) != 0; }
constexpr bool flag_closed(std::uint8_t payload) { return (payload & kClosedFlag) != 0; }

}  // namespace lexer
