/*
 * Maps lexer tokens to expression operators, and binary operators to the ones used for constant
 * folding. Plus and minus appear in both token mappings, so the caller has to choose the function
 * by the token's position in the expression. A token that fits neither role gives None.
 */
#include "types/ops.h"

namespace types::ops {

BinaryOp binary_operator_of_token(lexer::TokenKind kind) {
  using lexer::TokenKind;
  switch (kind) {
    case TokenKind::Plus: return BinaryOp::Add;
    case TokenKind::Minus: return BinaryOp::Subtract;
    case TokenKind::Multiply: return BinaryOp::Multiply;
    // Divide later folds as RealDiv and Div as IntDiv, so the two must stay apart from here on.
    case TokenKind::Divide: return BinaryOp::Divide;
    case TokenKind::Div: return BinaryOp::IntDivide;
    case TokenKind::Mod: return BinaryOp::Modulus;
    case TokenKind::Equal: return BinaryOp::Equal;
    case TokenKind::NotEqual: return BinaryOp::NotEqual;
    case TokenKind::LessThan: return BinaryOp::LessThan;
    case TokenKind::LessThanOrEqual: return BinaryOp::LessThanOrEqual;
    case TokenKind::GreaterThan: return BinaryOp::GreaterThan;
    case TokenKind::GreaterThanOrEqual: return BinaryOp::GreaterThanOrEqual;
    case TokenKind::Is: return BinaryOp::Is;
    case TokenKind::As: return BinaryOp::As;
    case TokenKind::In: return BinaryOp::In;
    case TokenKind::And: return BinaryOp::And;
    case TokenKind::Or: return BinaryOp::Or;
    case TokenKind::Xor: return BinaryOp::Xor;
    case TokenKind::Shl: return BinaryOp::Shl;
    case TokenKind::Shr: return BinaryOp::Shr;
    // None is one past the last row of the precedence table, so callers must test for it before
    // asking binding_power.
    default: return BinaryOp::None;
  }
}

UnaryOp unary_operator_of_token(lexer::TokenKind kind) {
  using lexer::TokenKind;
  switch (kind) {
    case TokenKind::Plus: return UnaryOp::Plus;
    case TokenKind::Minus: return UnaryOp::Minus;
    case TokenKind::At: return UnaryOp::AddressOf;
    case TokenKind::Not: return UnaryOp::Not;
    default: return UnaryOp::None;
  }
}

ConstBinaryOp const_binary_op(BinaryOp op) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point at a
  // new operator without a mapping.
  switch (op) {
    case BinaryOp::Add: return ConstBinaryOp::Add;
    case BinaryOp::Subtract: return ConstBinaryOp::Sub;
    case BinaryOp::Multiply: return ConstBinaryOp::Mul;
    case BinaryOp::Divide: return ConstBinaryOp::RealDiv;
    case BinaryOp::IntDivide: return ConstBinaryOp::IntDiv;
    case BinaryOp::Modulus: return ConstBinaryOp::Mod;
    case BinaryOp::Equal: return ConstBinaryOp::Equal;
    case BinaryOp::NotEqual: return ConstBinaryOp::NotEqual;
    case BinaryOp::LessThan: return ConstBinaryOp::Less;
    case BinaryOp::LessThanOrEqual: return ConstBinaryOp::LessEqual;
    case BinaryOp::GreaterThan: return ConstBinaryOp::Greater;
    case BinaryOp::GreaterThanOrEqual: return ConstBinaryOp::GreaterEqual;
    case BinaryOp::Is: return ConstBinaryOp::Is;
    // IsNot and NotIn come from no single token, yet they need their own folding operators once
    // the parser has joined the two words.
    case BinaryOp::IsNot: return ConstBinaryOp::IsNot;
    case BinaryOp::As: return ConstBinaryOp::As;
    case BinaryOp::In: return ConstBinaryOp::In;
    case BinaryOp::NotIn: return ConstBinaryOp::NotIn;
    case BinaryOp::And: return ConstBinaryOp::And;
    case BinaryOp::Or: return ConstBinaryOp::Or;
    case BinaryOp::Xor: return ConstBinaryOp::Xor;
    case BinaryOp::Shl: return ConstBinaryOp::Shl;
    case BinaryOp::Shr: return ConstBinaryOp::Shr;
    case BinaryOp::None: break;
  }
  // Reached for None, which has no folding counterpart. The result is indistinguishable from a
  // real Add, so None has to be ruled out before the call.
  return ConstBinaryOp::Add;
}

}  // namespace types::ops
