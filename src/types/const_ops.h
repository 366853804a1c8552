// The value operations of ConstValue: ordering, display, the Pascal
// operators and the folding of unary and binary expressions over them, and
// the character-code readings and character-literal displays of ordinal
// bounds. Nothing here fails: an operand pair an operator does not accept
// gives ConstValue::error().
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "types/const_value.h"

namespace types {

// Integers by signed value across widths; an integer against a double after
// conversion (none when the double is NaN); a double against anything
// numeric in a total order where NaN is greatest and equals NaN; strings
// bytewise. None for every other pair.
std::optional<std::strong_ordering> const_value_cmp(const ConstValue& a, const ConstValue& b);

// "ERROR", True/False, decimal integers, the shortest round-tripping
// positional form of a double (NaN, inf, -inf, -0), Pascal string literals.
void const_value_display(const ConstValue& value, std::string& out);
std::string const_value_text(const ConstValue& value);
// An integer as a value of an integer type of `size` bytes: its low bits of
// that size, read signed or not (a Cardinal constant is held in an
// Integer's bits). Any other value as const_value_display writes it.
void const_value_display_as_integer(const ConstValue& value, uint8_t size, bool is_unsigned, std::string& out);

// The number an integer constant of `kind` has, in 64 bits: a UInt64 above
// 2^63 comes out negative, as Int64 values and ordinal bounds hold it. None
// for any other value.
std::optional<int64_t> const_value_integer_as(const ConstValue& v, IntKind kind);
// An integer of `from` given to `to`: its number cut to to's size and held
// as that type holds it (Int64(A) of a Cardinal A = $FFFFFFFF is 4294967295,
// Byte(300) is 44, Cardinal(-1) keeps the bits of -1). Any other value, or
// a `to` of size 0, unchanged.
ConstValue const_value_convert(ConstValue v, IntKind from, IntKind to);
// -v for an integer v of `kind`; none when that is beyond Int64 (the most
// negative Int64 negated, a UInt64 above 2^63) or v is no integer.
std::optional<int64_t> const_value_negated(const ConstValue& v, IntKind kind);

ConstValue const_value_not(ConstValue v);
ConstValue const_value_neg(ConstValue v);
// Integer arithmetic wraps in two's complement; Integer with Int64 gives
// Int64, either with Extended gives Extended. "+" also concatenates strings.
ConstValue const_value_add(ConstValue a, ConstValue b);
ConstValue const_value_sub(ConstValue a, ConstValue b);
ConstValue const_value_mul(ConstValue a, ConstValue b);
// "/": always Extended; a zero divisor gives an infinity or NaN.
ConstValue const_value_real_div(ConstValue a, ConstValue b);
// "div": truncates toward zero; none for a zero divisor and the most
// negative value divided by -1.
std::optional<ConstValue> const_value_div(ConstValue a, ConstValue b);
// "mod": the remainder has the dividend's sign; none as for div.
std::optional<ConstValue> const_value_mod(ConstValue a, ConstValue b);
ConstValue const_value_and(ConstValue a, ConstValue b);
ConstValue const_value_or(ConstValue a, ConstValue b);
ConstValue const_value_xor(ConstValue a, ConstValue b);
// Counts are masked to the left side's width (and 31, and 63); shr is arithmetic.
ConstValue const_value_shl(ConstValue a, ConstValue b);
ConstValue const_value_shr(ConstValue a, ConstValue b);

enum class ConstUnaryOp : uint8_t { Not, Negate, Plus };
enum class ConstBinaryOp : uint8_t {
  Add, Sub, Mul, RealDiv, IntDiv, Mod, And, Or, Xor, Shl, Shr,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
  In, NotIn, Is, IsNot, As,
};

// The integer kinds of a binary operator's operands and of its result, as
// their types give them; size 0 where a type is no integer type.
struct FoldKinds {
  IntKind left, right, result;
};

// The constant value of an operator expression: absent when an operand has
// none (a variable, a call), otherwise the operator's value. "=" and "<>"
// with an Error operand give Error; "in", "is" and "as" are not folded.
// Integer operands are the numbers their kinds read; with a result kind an
// integer operator computes in that type, as compiled code does (unsigned
// div, mod and a logical shr where it is unsigned) and holds the result as
// that type holds it. Comparisons compare the numbers.
std::optional<ConstValue> const_value_fold_unary(ConstUnaryOp op, std::optional<ConstValue> v);
std::optional<ConstValue> const_value_fold_binary(ConstBinaryOp op, std::optional<ConstValue> a,
                                                  std::optional<ConstValue> b, FoldKinds kinds = {});

// Integer and Int64 values, and a one-character string of a code point up
// to 0xFFFF; none otherwise. The checked form also refuses an Int64 outside
// 32 bits.
std::optional<int64_t> const_value_as_char_code(const ConstValue& v);
std::optional<int32_t> const_value_as_char_code_checked(const ConstValue& v);

// 'A' for bytes 32..126 ("''''" for the quote), #9 for the others.
void ansi_char_display(uint8_t c, std::string& out);
// Printable units as quoted UTF-8, surrogates and the rest as #55296.
void wide_char_display(uint16_t c, std::string& out);

}  // namespace types
