// The MSBuild condition language: Condition attributes such as
// '$(Config)'=='Debug' and Exists('$(BDS)\bin'). Text is lexed into tokens,
// parsed by precedence climbing into a flat expression tree and evaluated
// against the properties of an EvalContext. A condition that does not parse
// or evaluate is false, with one warning in the log.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "msbuild/property_map.h"

namespace msbuild {

// Where condition and property evaluation log.
inline constexpr std::string_view kEvalLogTarget = "tessit_msbuild::property::eval";

namespace condition {

enum class TokenKind : uint8_t {
  Ident,     // text
  Property,  // text: the name, trimmed
  Str,       // text between the quotes; `closed` when the closing quote was found
  Number,    // number
  Not,
  And,
  Or,
  Eq,
  NotEq,
  Greater,
  GreaterEq,
  Less,
  LessEq,
  LParen,
  RParen,
  Comma,
  Other,  // text: the character (or an unreadable number literal)
};

// Texts are views into the lexed condition.
struct ConditionToken {
  TokenKind kind;
  bool closed = false;
  int64_t number = 0;
  std::string_view text;

  friend bool operator==(const ConditionToken& a, const ConditionToken& b);
};

std::vector<ConditionToken> lex(std::string_view text);
void lex_into(std::string_view text, std::vector<ConditionToken>& out);

}  // namespace condition

enum class BinaryOp : uint8_t { Eq, NotEq, Less, LessEq, Greater, GreaterEq, And, Or };

enum class ExprKind : uint8_t { Text, Number, Property, Binary, Not, Call };

// Index of a node in its ConditionExpr.
struct ExprId {
  uint32_t value;
};

// Binary: `first`/`second` are the left and right operands. Not: `first` is
// the operand. Call: `text` is the name as written, the arguments are
// args[first, first + second). Text and Property carry `text`, Number `number`.
struct ExprNode {
  ExprKind kind;
  BinaryOp op = BinaryOp::Eq;
  uint16_t depth = 1;
  uint32_t first = 0;
  uint32_t second = 0;
  int64_t number = 0;
  std::string_view text;
};

// A parsed condition; its texts are views into the condition text, which must
// outlive it.
struct ConditionExpr {
  std::vector<ExprNode> nodes;
  std::vector<ExprId> args;
  ExprId root{0};

  const ExprNode& operator[](ExprId id) const { return nodes[id.value]; }
  void clear() { nodes.clear(); args.clear(); root = ExprId{0}; }
};

namespace condition {

// A read position over tokens, shared by every level of the parse.
struct TokenCursor {
  std::span<const ConditionToken> tokens;
  size_t pos = 0;
  uint32_t nesting = 0;
};

// Parses one expression whose binary operators bind at least `min_power`,
// adding its nodes to `out`; nothing when the tokens do not form one.
std::optional<ExprId> parse(TokenCursor& cursor, uint8_t min_power, ConditionExpr& out);

}  // namespace condition

// Lexes and parses the whole text; tokens after a complete expression are ignored.
std::optional<ConditionExpr> parse_condition(std::string_view text);

struct EvalError {
  enum class Kind : uint8_t { TypeError, UnknownFunction };
  Kind kind;
  std::string payload;  // the fixed message, or the function name as written

  friend bool operator==(const EvalError&, const EvalError&) = default;
};

// TypeError("expected numeric operand"), UnknownFunction("Contains").
std::string debug_text(const EvalError& error);

std::variant<bool, EvalError> eval_condition(const ConditionExpr& expr, ExprId node,
                                             const EvalContext& context);

// The text value of a scalar operand: a view into the expression, the map or
// `storage`.
std::variant<std::string_view, EvalError> eval_operand(const ConditionExpr& expr, ExprId node,
                                                       const EvalContext& context,
                                                       std::string& storage);

// Whether the condition text holds; false (after one warning) when it does not
// parse or evaluate.
bool condition_holds(std::string_view text, const EvalContext& context);

}  // namespace msbuild
