// Operators of expressions: the binary operators with their binding powers
// (precedence climbing reads them from one byte table) and the prefix
// operators, both numbered as the parser and the typing pass share them.
#pragma once

#include <array>
#include <cstdint>

#include "lexer/token_kind.h"
#include "types/const_ops.h"

namespace types::ops {

enum class BinaryOp : std::uint8_t {
#define CORVANE_BINARY_OP(name, token, power) name,
#include "types/binary_ops.def"
  None,  // 22: not a binary operator
};
inline constexpr std::uint8_t kBinaryOpCount = static_cast<std::uint8_t>(BinaryOp::None);

enum class UnaryOp : std::uint8_t { Plus, Minus, AddressOf, Not, None };

// Indexed by BinaryOp; higher binds tighter.
inline constexpr std::array<std::uint8_t, kBinaryOpCount> binary_operator_precedence = {
#define CORVANE_BINARY_OP(name, token, power) power,
#include "types/binary_ops.def"
};

// A prefix operator's operand binds tighter than every binary operator.
inline constexpr std::uint8_t kPrefixOperandPower = 5;

constexpr std::uint8_t binding_power(BinaryOp op) {
  return binary_operator_precedence[static_cast<std::uint8_t>(op)];
}

// The operator a single token spells; "is" gives Is and "not" gives None
// (the two-word forms are decided by the token after them).
BinaryOp binary_operator_of_token(lexer::TokenKind kind);
UnaryOp unary_operator_of_token(lexer::TokenKind kind);

// The folding operator of a binary operator.
ConstBinaryOp const_binary_op(BinaryOp op);
// Equal up to IsNot, In and NotIn.
constexpr bool is_relational(BinaryOp op) {
  auto v = static_cast<std::uint8_t>(op);
  return (v >= 6 && v <= 13) || op == BinaryOp::In || op == BinaryOp::NotIn;
}

}  // namespace types::ops
