/*
 * Pins how constants are folded, compared, converted and printed, using tables of operands and
 * expected text. Folding has three outcomes that must stay apart: a value, an Error value where
 * the operation does not apply, and no value at all where an operand is not constant. The helpers
 * shown and shown_as put the tag before the value, so a right number under a wrong tag still
 * fails. Without kinds an integer is read as signed by its tag; with an IntKind the same bits are
 * read by size and signedness. The later tests cover string literals, printable code units and
 * character codes.
 */
#include "types/const_ops.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "types/literal_display.h"

namespace types {
namespace {

using Op = ConstBinaryOp;
using V = ConstValue;
using Tag = ConstValue::Tag;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// The lowest value has no positive counterpart in its width: negating -2147483648 needs
// 2147483648, one more than an Integer holds. Many edge rows below rest on this.
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int64_t kMinInt64 = std::numeric_limits<int64_t>::min();

V str(std::string_view s) { return V::string(runestr::RuneStr(s)); }

// Tag and display together, so an Integer 2 and an Int64 2 differ.
std::string shown(const std::optional<V>& v) {
  // A missing value gets its own word, so it can't be mistaken for an Error value, which reads
  // "Error ERROR".
  if (!v) return "absent";
  // Indexed by the tag's number, so the order must follow ConstValue::Tag, and a new tag needs an
  // entry here.
  static constexpr const char* kTags[] = {"Error", "Boolean", "Integer", "Int64", "Extended", "String"};
  return std::string(kTags[static_cast<int>(v->tag())]) + " " + const_value_text(*v);
}

// The expected text has the form that shown produces: the tag, a space, then the value.
struct FoldRow {
  V a;
  Op op;
  V b;
  std::string expected;
};

// Mixed operands take the wider type: Integer 3 plus Int64 4 is an Int64, and 3 * 0.5 is an
// Extended. Add and Mul wrap in the width of the result, so 65536 * 65536, which is 2^32, leaves
// Integer 0. Shift counts are masked by the width of the left operand: for an Integer, 33 and 31
// is 1, so 1 shl 33 is 2; an Int64 keeps 33 and gives 8589934592. A count of -1 becomes 31. Shr
// keeps the sign, so -8 shr 1 is -4.
TEST(ConstFold, BinaryTable) {
  // IntDiv truncates toward zero and Mod takes the sign of the left operand: 7 div -2 is -3, and
  // -7 mod 2 is -1. The lowest value divided by -1 is an Error, unless an Int64 divisor widens it
  // first. NaN equals itself and ranks above 1.0; on the right of an integer, however, Less,
  // Greater and LessEqual are all False. Booleans can be tested for equality but have no order, so
  // False < True folds to False.
  const FoldRow rows[] = {
      {str("abc"), Op::Add, str("def"), "String 'abcdef'"},
      {str("abc"), Op::Add, V::integer(1), "Error ERROR"},
      {V::integer(1), Op::Add, str("abc"), "Error ERROR"},
      {V::boolean(true), Op::Add, V::integer(1), "Error ERROR"},
      {V::integer(2147483647), Op::Add, V::integer(1), "Integer -2147483648"},
      {V::int64(std::numeric_limits<int64_t>::max()), Op::Add, V::integer(1),
       "Int64 -9223372036854775808"},
      {V::integer(3), Op::Add, V::int64(4), "Int64 7"},
      {V::integer(3), Op::Mul, V::extended(0.5), "Extended 1.5"},
      {V::integer(65536), Op::Mul, V::integer(65536), "Integer 0"},
      {V::int64(10), Op::Sub, V::integer(12), "Int64 -2"},
      {str("a"), Op::Sub, str("a"), "Error ERROR"},
      {V::integer(5), Op::IntDiv, V::integer(0), "Error ERROR"},
      {V::integer(5), Op::Mod, V::integer(0), "Error ERROR"},
      {V::integer(5), Op::IntDiv, V::int64(0), "Error ERROR"},
      {V::integer(5), Op::RealDiv, V::integer(0), "Extended inf"},
      {V::integer(-5), Op::RealDiv, V::integer(0), "Extended -inf"},
      {V::integer(0), Op::RealDiv, V::integer(0), "Extended NaN"},
      {V::integer(1), Op::RealDiv, V::integer(4), "Extended 0.25"},
      {str("1"), Op::RealDiv, V::integer(4), "Error ERROR"},
      {V::integer(7), Op::IntDiv, V::integer(-2), "Integer -3"},
      {V::integer(-7), Op::Mod, V::integer(2), "Integer -1"},
      {V::integer(7), Op::Mod, V::integer(-2), "Integer 1"},
      {V::int64(7), Op::IntDiv, V::integer(2), "Int64 3"},
      {V::integer(kMinInt), Op::IntDiv, V::integer(-1), "Error ERROR"},
      {V::integer(kMinInt), Op::Mod, V::integer(-1), "Error ERROR"},
      {V::integer(kMinInt), Op::IntDiv, V::int64(-1), "Int64 2147483648"},
      {V::int64(kMinInt64), Op::IntDiv, V::integer(-1), "Error ERROR"},
      {V::int64(kMinInt64), Op::Mod, V::int64(-1), "Error ERROR"},
      {V::extended(6), Op::IntDiv, V::integer(2), "Error ERROR"},
      {V::integer(1), Op::Shl, V::integer(33), "Integer 2"},
      {V::int64(1), Op::Shl, V::integer(33), "Int64 8589934592"},
      {V::integer(1), Op::Shl, V::integer(-1), "Integer -2147483648"},
      {V::integer(-8), Op::Shr, V::integer(1), "Integer -4"},
      {V::int64(-8), Op::Shr, V::int64(65), "Int64 -4"},
      {V::integer(1), Op::Shl, V::extended(1), "Error ERROR"},
      {V::integer(12), Op::And, V::integer(10), "Integer 8"},
      {V::integer(-1), Op::And, V::int64(0x100000000), "Int64 4294967296"},
      {V::integer(12), Op::Or, V::integer(3), "Integer 15"},
      {V::integer(12), Op::Xor, V::integer(10), "Integer 6"},
      {V::boolean(true), Op::Xor, V::boolean(true), "Boolean False"},
      {V::boolean(true), Op::Or, V::boolean(false), "Boolean True"},
      {V::boolean(true), Op::And, V::integer(1), "Error ERROR"},
      {V::integer(3), Op::Equal, V::int64(3), "Boolean True"},
      {V::integer(3), Op::Equal, V::extended(3.0), "Boolean True"},
      {V::boolean(true), Op::Equal, V::integer(1), "Boolean False"},
      {V::extended(kNaN), Op::Equal, V::extended(kNaN), "Boolean True"},
      {V::integer(1), Op::Equal, V::extended(kNaN), "Boolean False"},
      {str("abc"), Op::Equal, str("ABC"), "Boolean False"},
      {str("abc"), Op::NotEqual, str("ABC"), "Boolean True"},
      {V::error(), Op::Equal, V::error(), "Error ERROR"},
      {V::error(), Op::NotEqual, V::integer(1), "Error ERROR"},
      {str("a"), Op::Less, str("ab"), "Boolean True"},
      {str("B"), Op::Less, str("a"), "Boolean True"},
      {str("b"), Op::GreaterEqual, str("b"), "Boolean True"},
      {V::extended(kNaN), Op::Greater, V::extended(1.0), "Boolean True"},
      {V::extended(kNaN), Op::Greater, V::integer(1), "Boolean True"},
      {V::extended(kNaN), Op::GreaterEqual, V::extended(kNaN), "Boolean True"},
      {V::integer(1), Op::Less, V::extended(kNaN), "Boolean False"},
      {V::integer(1), Op::Greater, V::extended(kNaN), "Boolean False"},
      {V::integer(1), Op::LessEqual, V::extended(kNaN), "Boolean False"},
      {V::integer(-1), Op::Less, V::int64(0), "Boolean True"},
      {V::integer(2), Op::LessEqual, V::extended(1.5), "Boolean False"},
      {V::boolean(false), Op::Less, V::boolean(true), "Boolean False"},
      {str("a"), Op::Less, V::integer(1), "Boolean False"},
      {V::integer(1), Op::In, V::integer(1), "Error ERROR"},
      {V::integer(1), Op::As, V::integer(1), "Error ERROR"},
  };
  for (const FoldRow& r : rows) {
    // The operator is shown by its number, so a failing row is found by its operands and that
    // number.
    std::string what = shown(r.a) + " op" + std::to_string(static_cast<int>(r.op)) + " " + shown(r.b);
    EXPECT_EQ(shown(const_value_fold_binary(r.op, r.a, r.b)), r.expected) << what;
  }
}

// Integer kinds of Integer, Cardinal, Int64, UInt64, ShortInt and Byte, and none.
constexpr IntKind kI{4, false}, kC{4, true}, kL{8, false}, kU{8, true}, kS{1, false}, kB{1, true}, k0{};

// Tag and the value as `kind` reads it (a Cardinal's bits as 4294967295).
std::string shown_as(const std::optional<V>& v, IntKind kind) {
  if (!v) return "absent";
  std::string out = shown(v);
  // Keeps the tag and the space and drops the signed text, so that the next call can append the
  // number as the kind reads it: "Integer -1" is cut to "Integer " and becomes "Integer
  // 4294967295" for a Cardinal.
  out.resize(out.find(' ') + 1);
  const_value_display_as_integer(*v, kind.size, kind.is_unsigned, out);
  return out;
}

// Each operand is read by its own kind, and the result is then cut to the result kind. The bits of
// Integer -1 read as a Cardinal are 4294967295, so dividing by 2 gives 2147483647, where a signed
// reading would give 0.
TEST(ConstFold, ByTheKindsOfOperandsAndResult) {
  struct Row {
    V a;
    IntKind ka;
    Op op;
    V b;
    IntKind kb;
    IntKind result;
    std::string expected;  // read as the result kind
  };
  const V max_cardinal = V::integer(-1);  // $FFFFFFFF
  const V max_uint64 = V::int64(-1);      // $FFFFFFFFFFFFFFFF
  // The result kind decides whether a sum overflows: $FFFFFFFF + 1 is 4294967296 as an Int64 but 0
  // as a Cardinal. Operands are cut to their kind first, so a Byte of 300 counts as 300 - 256 =
  // 44. As Cardinals, the lowest Integer divided by -1 is 2147483648 div 4294967295, which is 0
  // and no Error. Comparisons go by number and not by bits: an Int64 -1 is less than the highest
  // UInt64, though both are stored alike. Their result is a Boolean, so they pass k0 as the result
  // kind.
  const Row rows[] = {
      {max_cardinal, kC, Op::IntDiv, V::integer(2), kS, kC, "Integer 2147483647"},
      {max_cardinal, kC, Op::IntDiv, V::integer(2), kS, kL, "Int64 2147483647"},
      {max_cardinal, kC, Op::Mod, V::integer(10), kS, kC, "Integer 5"},
      {max_cardinal, kC, Op::Shr, V::integer(4), kS, kC, "Integer 268435455"},
      {max_cardinal, kC, Op::Sub, V::integer(1), kS, kC, "Integer 4294967294"},
      {max_cardinal, kC, Op::Add, V::integer(1), kS, kL, "Int64 4294967296"},
      {max_cardinal, kC, Op::Add, V::integer(1), kS, kC, "Integer 0"},
      {max_cardinal, kC, Op::Add, V::integer(-1), kS, kL, "Int64 4294967294"},
      {V::integer(kMinInt), kC, Op::Or, V::integer(1), kS, kL, "Int64 2147483649"},
      {V::integer(kMinInt), kC, Op::Shl, V::integer(1), kS, kC, "Integer 0"},
      {max_cardinal, kC, Op::And, V::integer(-65536), kC, kC, "Integer 4294901760"},
      {max_cardinal, kC, Op::Mul, V::integer(2), kS, kL, "Int64 8589934590"},
      {max_uint64, kU, Op::IntDiv, V::integer(4), kS, kU, "Int64 4611686018427387903"},
      {max_uint64, kU, Op::Shr, V::integer(60), kS, kU, "Int64 15"},
      {max_uint64, kU, Op::Mod, V::integer(10), kS, kU, "Int64 5"},
      {max_uint64, kU, Op::Sub, max_cardinal, kC, kU, "Int64 18446744069414584320"},
      {max_uint64, kL, Op::IntDiv, V::integer(4), kS, kL, "Int64 0"},  // an Int64 -1
      {V::integer(300), kB, Op::Add, V::integer(0), kS, kI, "Integer 44"},  // Byte(300)
      {V::integer(-8), kI, Op::Shr, V::integer(1), kS, kI, "Integer -4"},
      {V::integer(kMinInt), kI, Op::IntDiv, V::integer(-1), kS, kI, "Error ERROR"},
      {V::integer(kMinInt), kC, Op::IntDiv, V::integer(-1), kC, kC, "Integer 0"},
      {max_cardinal, kC, Op::IntDiv, V::integer(0), kS, kC, "Error ERROR"},
      {max_uint64, kU, Op::Mod, V::int64(0), kL, kU, "Error ERROR"},
      {max_cardinal, kC, Op::Greater, V::integer(0), kS, k0, "Boolean True"},
      {max_cardinal, kC, Op::Equal, V::integer(-1), kS, k0, "Boolean False"},
      {max_cardinal, kC, Op::Equal, V::int64(4294967295), kL, k0, "Boolean True"},
      {max_uint64, kU, Op::Greater, max_cardinal, kC, k0, "Boolean True"},
      {max_uint64, kU, Op::Greater, V::int64(1), kL, k0, "Boolean True"},
      {V::int64(-1), kL, Op::Less, max_uint64, kU, k0, "Boolean True"},
      {V::int64(-2), kL, Op::Less, V::int64(-1), kL, k0, "Boolean True"},
      {max_uint64, kU, Op::LessEqual, max_uint64, kU, k0, "Boolean True"},
      {max_cardinal, kC, Op::RealDiv, V::integer(2), kS, k0, "Extended 2147483647.5"},
      {max_uint64, kU, Op::RealDiv, V::integer(1), kS, k0, "Extended 18446744073709551616"},
      {max_cardinal, kC, Op::Add, V::extended(0.5), k0, k0, "Extended 4294967295.5"},
      {V::extended(0.5), k0, Op::Less, max_cardinal, kC, k0, "Boolean True"},
      {max_cardinal, kC, Op::Add, str("a"), k0, kC, "Error ERROR"},
      {max_cardinal, kC, Op::In, V::integer(1), kS, k0, "Error ERROR"},
  };
  for (const Row& r : rows) {
    std::string what = shown(r.a) + " op" + std::to_string(static_cast<int>(r.op)) + " " + shown(r.b);
    // The kinds go in as left, right, result, and the same result kind then reads the answer, so a
    // wrong tag and a wrong number both show up.
    EXPECT_EQ(shown_as(const_value_fold_binary(r.op, r.a, r.b, {r.ka, r.kb, r.result}), r.result), r.expected)
        << what;
  }
}

// The value is first read by `from` and then cut to `to`. The bits of -1 become 4294967295 when
// they come from a Cardinal and go to Int64, but a signed -1 going to UInt64 is extended with its
// sign to 18446744073709551615.
TEST(ConstConvert, AnIntegerTakesItsNewKind) {
  struct Row {
    V v;
    IntKind from, to;
    std::string expected;  // read as `to`
  };
  // Narrowing keeps the low bits: 5000000000 - 4294967296 leaves 705032704, and 200 as a ShortInt
  // is 200 - 256 = -56. An empty target kind leaves the integer as it was, and a string passes
  // through unchanged.
  const Row rows[] = {
      {V::integer(-1), kC, kL, "Int64 4294967295"},  // Int64($FFFFFFFF)
      {V::integer(-1), kS, kC, "Integer 4294967295"},  // Cardinal(-1)
      {V::integer(-1), kI, kU, "Int64 18446744073709551615"},
      {V::int64(-1), kU, kL, "Int64 -1"},
      {V::integer(300), kI, kB, "Integer 44"},
      {V::integer(200), kI, kS, "Integer -56"},
      {V::int64(5000000000), kL, kI, "Integer 705032704"},
      {V::int64(4294967295), kL, kC, "Integer 4294967295"},
      {V::integer(5), kI, k0, "Integer 5"},
      {str("a"), k0, kI, "String 'a'"},
  };
  for (const Row& r : rows) EXPECT_EQ(shown_as(const_value_convert(r.v, r.from, r.to), r.to), r.expected) << r.expected;
  // The number itself, and its negation where Int64 holds it.
  EXPECT_EQ(const_value_integer_as(V::integer(-1), kC), 4294967295);
  EXPECT_EQ(const_value_integer_as(V::integer(200), kS), -56);
  // The answer is a signed 64-bit number, so the highest UInt64 comes back as -1; the caller has
  // to remember the kind to read it rightly.
  EXPECT_EQ(const_value_integer_as(V::int64(-1), kU), -1);
  // With no kind, the sign of the stored value stands.
  EXPECT_EQ(const_value_integer_as(V::integer(-1), k0), -1);
  EXPECT_FALSE(const_value_integer_as(V::extended(1), kI));
  EXPECT_EQ(const_value_negated(V::integer(-1), kC), -4294967295);
  // Read as a Cardinal this is 2147483648, whose negation happens to equal the lowest Integer.
  EXPECT_EQ(const_value_negated(V::integer(kMinInt), kC), kMinInt);
  // The negation is made in 64 bits, so it does not wrap, unlike the Negate fold of the same
  // Integer.
  EXPECT_EQ(const_value_negated(V::integer(kMinInt), kI), 2147483648);
  EXPECT_EQ(const_value_negated(V::int64(kMinInt64), kU), kMinInt64);  // -9223372036854775808
  // 9223372036854775808 is one more than Int64 holds, so there is no answer.
  EXPECT_FALSE(const_value_negated(V::int64(kMinInt64), kL));
  // Read as a UInt64 this is 18446744073709551615, and its negation lies far below the lowest
  // Int64.
  EXPECT_FALSE(const_value_negated(V::int64(-1), kU));
  EXPECT_FALSE(const_value_negated(V::boolean(true), kI));
}

// The absent operand is noticed before the operator is judged: In over two integers folds to
// Error, but with one side missing it gives no value.
TEST(ConstFold, NonConstantOperandHasNoValue) {
  const Op ops[] = {Op::Add, Op::IntDiv, Op::Equal, Op::NotEqual, Op::Less, Op::In};
  for (Op op : ops) {
    EXPECT_FALSE(const_value_fold_binary(op, std::nullopt, V::integer(1)));
    EXPECT_FALSE(const_value_fold_binary(op, V::integer(0), std::nullopt));
    EXPECT_FALSE(const_value_fold_binary(op, std::nullopt, std::nullopt));
  }
  EXPECT_FALSE(const_value_fold_unary(ConstUnaryOp::Negate, std::nullopt));
  // (x + 1) = (y + 1) over variables is not the constant True.
  auto left = const_value_fold_binary(Op::Add, std::nullopt, V::integer(1));
  auto right = const_value_fold_binary(Op::Add, std::nullopt, V::integer(1));
  // Both sides are absent here, so an equality that compared the two optionals directly would
  // wrongly say True.
  EXPECT_FALSE(const_value_fold_binary(Op::Equal, left, right));
  // Error operands flow on; equality keeps Error == Error for memo comparisons.
  EXPECT_EQ(shown(const_value_fold_binary(Op::Add, V::error(), V::integer(1))), "Error ERROR");
  // const_value_eq compares stored values, whereas folding Equal over two Errors gives an Error.
  EXPECT_TRUE(const_value_eq(V::error(), V::error()));
}

// Negating the lowest Integer wraps back to itself, while the lowest Int64 gives an Error. Not
// flips every bit of an integer, so 0 becomes -1, and inverts a Boolean. Plus hands its operand
// back unchanged, even a string.
TEST(ConstFold, UnaryTable) {
  struct Row {
    ConstUnaryOp op;
    V v;
    std::string expected;
  };
  const Row rows[] = {
      {ConstUnaryOp::Not, V::integer(0), "Integer -1"},
      {ConstUnaryOp::Not, V::int64(0), "Int64 -1"},
      {ConstUnaryOp::Not, V::boolean(false), "Boolean True"},
      {ConstUnaryOp::Not, V::extended(1), "Error ERROR"},
      {ConstUnaryOp::Negate, V::integer(kMinInt), "Integer -2147483648"},
      {ConstUnaryOp::Negate, V::integer(5), "Integer -5"},
      {ConstUnaryOp::Negate, V::int64(kMinInt64), "Error ERROR"},
      {ConstUnaryOp::Negate, V::int64(5), "Int64 -5"},
      {ConstUnaryOp::Negate, V::extended(0.0), "Extended -0"},
      {ConstUnaryOp::Negate, str("a"), "Error ERROR"},
      {ConstUnaryOp::Plus, str("a"), "String 'a'"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(shown(const_value_fold_unary(r.op, r.v)), r.expected) << shown(r.v);
  // A NaN is neither below nor above zero, so the sign is read from its bit.
  V nan = *const_value_fold_unary(ConstUnaryOp::Negate, V::extended(kNaN));
  EXPECT_TRUE(std::signbit(nan.as_extended()));
}

// Two Extended values have an order even with NaN, which equals itself and ranks above 1.0. An
// empty answer means that the pair has no order, which is not the same as being equal.
TEST(ConstValueCmp, Orderings) {
  using O = std::strong_ordering;
  EXPECT_EQ(const_value_cmp(V::integer(-1), V::int64(-1)), O::equal);
  // An integer and an Extended are compared as numbers, so the fraction counts: 5 is above 4.5.
  EXPECT_EQ(const_value_cmp(V::int64(5), V::extended(4.5)), O::greater);
  EXPECT_EQ(const_value_cmp(V::extended(kNaN), V::extended(kNaN)), O::equal);
  EXPECT_EQ(const_value_cmp(V::extended(1.0), V::extended(kNaN)), O::less);
  EXPECT_EQ(const_value_cmp(V::extended(-0.0), V::integer(0)), O::equal);
  EXPECT_EQ(const_value_cmp(str("ab"), str("a")), O::greater);
  // The first byte, $C3, is above 'z', which is $7A.
  EXPECT_EQ(const_value_cmp(str("\xC3\xA9"), str("z")), O::greater);  // bytewise
  // This agrees with the fold table, where an integer on the left of a NaN is neither less nor
  // greater.
  EXPECT_FALSE(const_value_cmp(V::integer(1), V::extended(kNaN)));
  EXPECT_FALSE(const_value_cmp(V::error(), V::error()));
  EXPECT_FALSE(const_value_cmp(V::boolean(true), V::boolean(true)));
  // A string that looks like a number is not converted for the comparison.
  EXPECT_FALSE(const_value_cmp(V::extended(1), str("1")));
}

// Extended values are written in plain digits without an exponent: 1.5e-7 becomes 0.00000015 and
// 1e21 gets its 21 zeros. A whole number has no decimal point, and negative zero keeps its sign.
// Quotes inside a string are doubled.
TEST(ConstValueDisplay, Forms) {
  struct Row {
    V v;
    const char* text;
  };
  const Row rows[] = {
      {V::error(), "ERROR"},
      {V::boolean(true), "True"},
      {V::boolean(false), "False"},
      {V::integer(kMinInt), "-2147483648"},
      {V::int64(kMinInt64), "-9223372036854775808"},
      {V::extended(1.5), "1.5"},
      {V::extended(100.0), "100"},
      {V::extended(2.0), "2"},
      {V::extended(0.1), "0.1"},
      {V::extended(-0.0), "-0"},
      {V::extended(kNaN), "NaN"},
      {V::extended(kInf), "inf"},
      {V::extended(-kInf), "-inf"},
      {V::extended(1e21), "1000000000000000000000"},
      {V::extended(1.5e-7), "0.00000015"},
      {str(""), "''"},
      {str("it's"), "'it''s'"},
  };
  for (const Row& r : rows) EXPECT_EQ(const_value_text(r.v), r.text);
  std::string huge = const_value_text(V::extended(std::numeric_limits<double>::max()));
  // The largest double is about 1.8 * 10^308, which has 309 digits before the point.
  EXPECT_EQ(huge.size(), 309u);
  EXPECT_EQ(huge.find_first_of(".e"), std::string::npos);
}

// The low bytes given by the size are kept and then read with or without a sign: -294967296 +
// 4294967296 is 4000000000 as a Cardinal, and -1 in two bytes is 65535. Booleans and strings
// ignore size and sign.
TEST(ConstValueDisplay, AsAnIntegerType) {
  struct Row {
    V v;
    uint8_t size;
    bool is_unsigned;
    const char* text;
  };
  const Row rows[] = {
      {V::integer(-1), 4, true, "4294967295"},             // $FFFFFFFF, a Cardinal
      {V::integer(-294967296), 4, true, "4000000000"},
      {V::integer(kMinInt), 4, true, "2147483648"},
      {V::int64(4294967295), 4, true, "4294967295"},       // High(Cardinal)
      {V::int64(-1), 8, true, "18446744073709551615"},     // a UInt64 with the top bit set
      {V::integer(-1), 8, true, "18446744073709551615"},   // UInt64(-1)
      {V::int64(5000000000), 8, false, "5000000000"},
      {V::integer(-5), 4, false, "-5"},
      {V::integer(kMinInt), 4, false, "-2147483648"},
      {V::int64(kMinInt64), 8, false, "-9223372036854775808"},
      {V::integer(300), 1, true, "44"},                    // Byte(300)
      {V::integer(200), 1, false, "-56"},                  // ShortInt(200)
      {V::integer(-1), 2, true, "65535"},                  // Word(-1)
      {V::boolean(true), 4, true, "True"},
      {str("a"), 4, true, "'a'"},
  };
  for (const Row& r : rows) {
    // The display function appends, which shown_as relies on, so each row starts with an empty
    // string.
    std::string out;
    const_value_display_as_integer(r.v, r.size, r.is_unsigned, out);
    EXPECT_EQ(out, r.text) << r.text;
  }
}

// The literal switches between quoted runs and # codes. For a, tab, quote it closes 'a', writes
// #$09, then opens a new run in which the quote is doubled, which gives four quotes in a row.
TEST(StringLiteral, Forms) {
  struct Row {
    std::string_view text;
    const char* literal;
  };
  // Codes are UTF-16 units in hex with at least two digits. U+1F600 minus $10000 is $F600; its
  // upper ten bits, $3D, give $D83D and its lower ten, $200, give $DE00. A byte that is not UTF-8
  // is written by its own value. Inputs such as "a\x7F" "b" are split in two because a hex escape
  // would otherwise take the b as another digit.
  const Row rows[] = {
      {"abc", "'abc'"},
      {"", "''"},
      {"a\t'", "'a'#$09''''"},
      {"'", "''''"},
      {"\x01", "#$01"},
      {"a\x7F" "b", "'a'#$7F'b'"},
      {"\xC3\xA9t\xC3\xA9", "'\xC3\xA9t\xC3\xA9'"},               // printable beyond ASCII
      {"\xC2\xA0", "#$A0"},                                       // no-break space: a separator
      {"\xE2\x80\xA8", "#$2028"},                                 // line separator
      {"\xE2\x80\x8B", "#$200B"},                                 // zero-width space: a format
      {"\xEE\x80\x80", "#$E000"},                                 // private use
      {"\xF0\x9F\x98\x80", "#$D83D#$DE00"},                         // beyond U+FFFF: a surrogate pair
      {"a\xF0\x9F\x98\x80", "'a'#$D83D#$DE00"},
      {"x\xF3\xA0\x80\x81", "'x'#$DB40#$DC01"},                   // U+E0001, a format
      {"\xED\xA0\x80", "#$D800"},                                 // a lone surrogate unit
      {"a\xFF" "b", "'a'#$FF'b'"},                                // not UTF-8
  };
  for (const Row& r : rows) {
    std::string out;
    fmt::write_string_literal(out, r.text);
    EXPECT_EQ(out, r.literal) << r.text;
  }
}

TEST(Printable, CodeUnits) {
  // The plain space counts as printable, while the ideographic space below does not.
  EXPECT_TRUE(fmt::printable::is_printable(' '));
  EXPECT_TRUE(fmt::printable::is_printable('~'));
  EXPECT_FALSE(fmt::printable::is_printable(0x1F));
  EXPECT_FALSE(fmt::printable::is_printable(0x7F));
  // Control codes above ASCII are refused too, so a test for values below $20 would not be enough.
  EXPECT_FALSE(fmt::printable::is_printable(0x85));
  EXPECT_TRUE(fmt::printable::is_printable(0xE9));
  EXPECT_FALSE(fmt::printable::is_printable(0xAD));   // soft hyphen
  EXPECT_FALSE(fmt::printable::is_printable(0x3000));  // ideographic space
  // Half of a surrogate pair is no character on its own.
  EXPECT_FALSE(fmt::printable::is_printable(0xD800));
  EXPECT_FALSE(fmt::printable::is_printable(0xFFFF));  // a noncharacter, unassigned
  EXPECT_TRUE(fmt::printable::is_printable(0x4E2D));
}

// A string has a character code only if it is exactly one UTF-16 unit. Empty text, two letters, a
// character that needs a surrogate pair and a cut-off UTF-8 sequence have none. Integers are
// passed through as they are, even when negative.
TEST(CharCodes, Readings) {
  EXPECT_EQ(const_value_as_char_code(str("A")), 65);
  // These three bytes decode to one unit: $2000 + $80 + $2C = $20AC.
  EXPECT_EQ(const_value_as_char_code(str("\xE2\x82\xAC")), 0x20AC);
  EXPECT_FALSE(const_value_as_char_code(str("AB")));
  EXPECT_FALSE(const_value_as_char_code(str("")));
  EXPECT_FALSE(const_value_as_char_code(str("\xF0\x9F\x98\x80")));
  EXPECT_FALSE(const_value_as_char_code(str("\xC3")));
  EXPECT_EQ(const_value_as_char_code(V::integer(-1)), -1);
  EXPECT_EQ(const_value_as_char_code(V::int64(4294967296)), 4294967296);
  EXPECT_FALSE(const_value_as_char_code(V::boolean(true)));
  // 4294967296 is 2^32 and is refused here, though the unchecked form returns it. The check is not
  // one for valid characters, as -5 still passes.
  EXPECT_FALSE(const_value_as_char_code_checked(V::int64(4294967296)));
  EXPECT_EQ(const_value_as_char_code_checked(V::int64(-5)), -5);
  EXPECT_EQ(const_value_as_char_code_checked(str("a")), 97);
}

// Codes here are decimal after a plain #, unlike the hex codes of string literals: $D800 is #55296
// and $2028 is #8232.
TEST(CharDisplay, AnsiAndWide) {
  auto ansi = [](uint8_t c) { std::string o; ansi_char_display(c, o); return o; };
  auto wide = [](uint16_t c) { std::string o; wide_char_display(c, o); return o; };
  EXPECT_EQ(ansi('A'), "'A'");
  EXPECT_EQ(ansi(9), "#9");
  EXPECT_EQ(ansi(127), "#127");
  // The ANSI form writes $E9 as a number, while the wide form below quotes it as the UTF-8 bytes
  // $C3 $A9.
  EXPECT_EQ(ansi(0xE9), "#233");
  EXPECT_EQ(ansi('\''), "''''");
  EXPECT_EQ(wide('z'), "'z'");
  EXPECT_EQ(wide(0xE9), "'\xC3\xA9'");
  EXPECT_EQ(wide(0xD800), "#55296");
  EXPECT_EQ(wide(0x7F), "#127");
  EXPECT_EQ(wide(0x2028), "#8232");
  EXPECT_EQ(wide(0), "#0");
}

}  // namespace
}  // namespace types
