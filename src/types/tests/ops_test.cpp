/*
 * Checks how tokens become binary or unary operators, how tightly the binary ones bind, which of
 * them count as relational, and how they map to the operators used for constants. The same token
 * can appear in both the binary and the unary mapping, so each mapping is tested by itself.
 */
#include <gtest/gtest.h>

#include "types/ops.h"

namespace types::ops {
namespace {

using lexer::TokenKind;

TEST(Operators, BindingPowersAndTokens) {
  struct Case {
    TokenKind token;
    BinaryOp op;
    std::uint8_t power;
  };
  // A higher power binds tighter: comparisons have 2, additive operators with or and xor 3,
  // multiplicative ones with and, shifts and as 4. So a + b * c groups as a + (b * c), and a = b
  // and c as a = (b and c).
  const Case cases[] = {
      {TokenKind::Plus, BinaryOp::Add, 3},          {TokenKind::Minus, BinaryOp::Subtract, 3},
      {TokenKind::Or, BinaryOp::Or, 3},             {TokenKind::Xor, BinaryOp::Xor, 3},
      {TokenKind::Multiply, BinaryOp::Multiply, 4}, {TokenKind::Divide, BinaryOp::Divide, 4},
      {TokenKind::Div, BinaryOp::IntDivide, 4},     {TokenKind::Mod, BinaryOp::Modulus, 4},
      {TokenKind::And, BinaryOp::And, 4},           {TokenKind::Shl, BinaryOp::Shl, 4},
      {TokenKind::Shr, BinaryOp::Shr, 4},           {TokenKind::As, BinaryOp::As, 4},
      {TokenKind::Equal, BinaryOp::Equal, 2},       {TokenKind::NotEqual, BinaryOp::NotEqual, 2},
      {TokenKind::LessThan, BinaryOp::LessThan, 2}, {TokenKind::GreaterThanOrEqual, BinaryOp::GreaterThanOrEqual, 2},
      {TokenKind::Is, BinaryOp::Is, 2},             {TokenKind::In, BinaryOp::In, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(binary_operator_of_token(c.token), c.op) << lexer::token_kind_name(c.token);
    EXPECT_EQ(binding_power(c.op), c.power) << lexer::token_kind_name(c.token);
  }
  // No single token in the table yields these two, so only their power is checked; it matches that
  // of Is and In.
  EXPECT_EQ(binding_power(BinaryOp::IsNot), 2);
  EXPECT_EQ(binding_power(BinaryOp::NotIn), 2);
  EXPECT_EQ(binary_operator_of_token(TokenKind::Not), BinaryOp::None);
  EXPECT_EQ(binary_operator_of_token(TokenKind::Assign), BinaryOp::None);
  EXPECT_EQ(static_cast<int>(BinaryOp::None), 22);
  // The bound is strict, so a prefix operand ends before a following binary operator: not a and b
  // groups as (not a) and b.
  for (std::uint8_t power : binary_operator_precedence) EXPECT_LT(power, kPrefixOperandPower);
}

TEST(Operators, PrefixOperators) {
  struct Case {
    TokenKind token;
    UnaryOp op;
  };
  // Plus and Minus are binary operators too, so the caller's position picks the mapping. Multiply
  // and Caret must give None here.
  const Case cases[] = {{TokenKind::Plus, UnaryOp::Plus},
                        {TokenKind::Minus, UnaryOp::Minus},
                        {TokenKind::At, UnaryOp::AddressOf},
                        {TokenKind::Not, UnaryOp::Not},
                        {TokenKind::Multiply, UnaryOp::None},
                        {TokenKind::Caret, UnaryOp::None}};
  for (const Case& c : cases) EXPECT_EQ(unary_operator_of_token(c.token), c.op) << lexer::token_kind_name(c.token);
}

TEST(Operators, RelationalOperatorsAndTheirFolding) {
  for (std::uint8_t v = 0; v < kBinaryOpCount; ++v) {
    auto op = static_cast<BinaryOp>(v);
    // The range relies on the enumeration order, so moving operators around breaks it. In and
    // NotIn lie outside that run and are named separately.
    bool relational = (v >= 6 && v <= 13) || op == BinaryOp::In || op == BinaryOp::NotIn;
    // Without the int conversion the message would print the byte as a character.
    EXPECT_EQ(is_relational(op), relational) << int(v);
  }
  EXPECT_EQ(const_binary_op(BinaryOp::Subtract), ConstBinaryOp::Sub);
  EXPECT_EQ(const_binary_op(BinaryOp::IntDivide), ConstBinaryOp::IntDiv);
  EXPECT_EQ(const_binary_op(BinaryOp::LessThanOrEqual), ConstBinaryOp::LessEqual);
  EXPECT_EQ(const_binary_op(BinaryOp::NotIn), ConstBinaryOp::NotIn);
}

}  // namespace
}  // namespace types::ops
