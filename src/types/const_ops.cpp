/*
 * Folds operators over constants, compares them and writes them out as text. Arithmetic takes one
 * of two routes. The const_value_* operators pick the result's width from the operands' tags;
 * const_value_fold_binary, given integer kinds, first reads both operands as Numbers, then
 * compares them exactly or computes in the result's type with integer_fold, and hands what is left
 * to the const_value_* operators. The folding functions pass an empty operand on as empty and
 * report a failed fold as an Error constant.
 */
#include "types/const_ops.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "types/literal_display.h"
#include "utils/text_encoding.h"

namespace types {

namespace {

using Tag = ConstValue::Tag;

// Gives an integral or floating constant as a double. Above 2^53 an integer may be rounded, so
// arith tries integer pairs before calling this.
std::optional<double> numeric(const ConstValue& v) {
  if (auto i = v.as_integral()) return static_cast<double>(*i);
  if (v.tag() == Tag::Extended) return v.as_extended();
  return std::nullopt;
}

// A NaN would come out as equal, because neither comparison holds for it; const_value_cmp deals
// with NaN before calling this.
std::strong_ordering order(auto a, auto b) {
  return a < b ? std::strong_ordering::less
         : a > b ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

int32_t wrap32(uint32_t bits) { return static_cast<int32_t>(bits); }
int64_t wrap64(uint64_t bits) { return static_cast<int64_t>(bits); }

enum class Arith { Add, Sub, Mul };

// Used with unsigned types, where overflow wraps by definition; the same sums on signed operands
// would be undefined behaviour.
template <class U>
U arith_bits(Arith op, U a, U b) {
  switch (op) {
    case Arith::Add: return a + b;
    case Arith::Sub: return a - b;
    case Arith::Mul: return a * b;
  }
  return 0;
}

// Numeric promotion of "+", "-" and "*".
ConstValue arith(Arith op, const ConstValue& a, const ConstValue& b) {
  // Two Integers stay 32 bits wide and wrap: 2147483647 + 1 gives -2147483648. With an Int64 on
  // either side the sum is taken in 64 bits and gives 2147483648.
  if (a.tag() == Tag::Integer && b.tag() == Tag::Integer)
    return ConstValue::integer(wrap32(arith_bits<uint32_t>(
        op, static_cast<uint32_t>(a.as_integer()), static_cast<uint32_t>(b.as_integer()))));
  auto ia = a.as_integral(), ib = b.as_integral();
  if (ia && ib)
    return ConstValue::int64(wrap64(
        arith_bits<uint64_t>(op, static_cast<uint64_t>(*ia), static_cast<uint64_t>(*ib))));
  auto da = numeric(a), db = numeric(b);
  if (!da || !db) return ConstValue::error();
  switch (op) {
    case Arith::Add: return ConstValue::extended(*da + *db);
    case Arith::Sub: return ConstValue::extended(*da - *db);
    case Arith::Mul: return ConstValue::extended(*da * *db);
  }
  return ConstValue::error();
}

enum class Bitwise { And, Or, Xor };

template <class T>
T bitwise_bits(Bitwise op, T a, T b) {
  switch (op) {
    case Bitwise::And: return a & b;
    case Bitwise::Or: return a | b;
    case Bitwise::Xor: return a ^ b;
  }
  return 0;
}

ConstValue bitwise(Bitwise op, const ConstValue& a, const ConstValue& b) {
  if (a.tag() == Tag::Boolean && b.tag() == Tag::Boolean)
    return ConstValue::boolean(bitwise_bits<bool>(op, a.as_bool(), b.as_bool()));
  if (a.tag() == Tag::Integer && b.tag() == Tag::Integer)
    return ConstValue::integer(bitwise_bits<int32_t>(op, a.as_integer(), b.as_integer()));
  auto ia = a.as_integral(), ib = b.as_integral();
  if (ia && ib) return ConstValue::int64(bitwise_bits<int64_t>(op, *ia, *ib));
  return ConstValue::error();
}

// Integer div and mod: none for a zero divisor and for the most negative
// value of the result width over -1 (whose quotient does not fit).
template <class T>
std::optional<ConstValue> div_mod(bool want_mod, const ConstValue& a, const ConstValue& b) {
  auto ia = a.as_integral(), ib = b.as_integral();
  if (!ia || !ib) return ConstValue::error();
  T x = static_cast<T>(*ia), y = static_cast<T>(*ib);
  if (y == 0) return std::nullopt;
  // The remainder is refused along with the quotient, since C++ leaves both undefined for this
  // pair.
  if (x == std::numeric_limits<T>::min() && y == -1) return std::nullopt;
  T r = want_mod ? x % y : x / y;  // C++ truncates toward zero; % takes the dividend's sign
  if constexpr (sizeof(T) == 4) return ConstValue::integer(r);
  else return ConstValue::int64(r);
}

// The width follows the tags: the lowest Integer over an Integer -1 gives no value, but over an
// Int64 -1 it is divided in 64 bits and gives 2147483648.
std::optional<ConstValue> int_div_mod(bool want_mod, const ConstValue& a, const ConstValue& b) {
  if (a.tag() == Tag::Integer && b.tag() == Tag::Integer) return div_mod<int32_t>(want_mod, a, b);
  return div_mod<int64_t>(want_mod, a, b);
}

// The left operand alone sets the width and the result's tag. The count is reduced to that width,
// so shifting an Integer by 33 shifts it by 1, and a count outside the range C++ allows cannot
// arise.
ConstValue shift(bool left, const ConstValue& a, const ConstValue& b) {
  auto count = b.as_integral();
  if (!count) return ConstValue::error();
  if (a.tag() == Tag::Integer) {
    unsigned n = static_cast<unsigned>(*count & 31);
    int32_t v = a.as_integer();
    // Left shifts go through unsigned bits, making 1 shl 31 the value -2147483648; right shifts
    // keep the sign, so -8 shr 1 is -4.
    return ConstValue::integer(left ? wrap32(static_cast<uint32_t>(v) << n) : v >> n);
  }
  if (a.tag() == Tag::Int64) {
    unsigned n = static_cast<unsigned>(*count & 63);
    int64_t v = a.as_int64();
    return ConstValue::int64(left ? wrap64(static_cast<uint64_t>(v) << n) : v >> n);
  }
  return ConstValue::error();
}

bool is_error(const std::optional<ConstValue>& v) { return v->tag() == Tag::Error; }

// An integer constant's number as its kind reads it: 64 bits, unsigned only
// for a UInt64 (every other number fits a signed 64-bit one).
struct Number {
  uint64_t bits;
  bool is_unsigned;
};

std::optional<Number> number_of(const ConstValue& v, IntKind kind) {
  std::optional<int64_t> i = v.as_integral();
  if (!i) return std::nullopt;
  uint64_t bits = static_cast<uint64_t>(*i);
  // Size 0 stands for no kind and reads as signed 64-bit. Sizes of 8 and up must leave here too,
  // because the shift by width below is undefined at 64.
  if (kind.size == 0 || kind.size >= 8) return Number{bits, kind.size >= 8 && kind.is_unsigned};
  const unsigned width = kind.size * 8u;
  bits &= (uint64_t{1} << width) - 1;
  if (!kind.is_unsigned) {
    const uint64_t sign = uint64_t{1} << (width - 1);
    // Extends the sign without a branch. For a signed one-byte 0xFF, 255 xor 128 is 127, and 127 -
    // 128 is -1; for 0x7F, 127 xor 128 is 255, and 255 - 128 is 127.
    bits = (bits ^ sign) - sign;
  }
  return Number{bits, false};
}

bool is_negative(Number n) { return !n.is_unsigned && static_cast<int64_t>(n.bits) < 0; }

std::strong_ordering compare(Number a, Number b) {
  // Signs have to be settled first: -1 has all 64 bits set and would otherwise rank above an
  // unsigned 5.
  if (is_negative(a) != is_negative(b)) {
    return is_negative(a) ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // Of one sign, two's complement bits order as the numbers do.
  return a.bits <=> b.bits;
}

double to_double(Number n) {
  return n.is_unsigned ? static_cast<double>(n.bits) : static_cast<double>(static_cast<int64_t>(n.bits));
}

// The low bits of `bits` as a value of `kind`, held as that type holds it:
// 32 bits and below in an Integer (a Cardinal's bits), wider in an Int64.
ConstValue held_as(uint64_t bits, IntKind kind) {
  Number n = *number_of(ConstValue::int64(static_cast<int64_t>(bits)), kind);
  // An unsigned 4-byte 4294967295 is stored as Integer -1; whoever reads it back needs the same
  // kind to recover the number.
  if (kind.size != 0 && kind.size <= 4) return ConstValue::integer(wrap32(static_cast<uint32_t>(n.bits)));
  return ConstValue::int64(static_cast<int64_t>(n.bits));
}

// An integer operator computed in the result's type: both operands taken to
// its width (32 bits for the narrower ones), the operation signed or not as
// the type is, the result held as it holds it.
ConstValue integer_fold(ConstBinaryOp op, Number a, Number b, IntKind result) {
  using Op = ConstBinaryOp;
  // Kinds below 4 bytes compute in signed 32 bits, so one-byte 200 + 100 gives 300, not 44. The
  // caller must rule out size 0, which would also land here.
  if (result.size < 4) result = IntKind{4, false};
  const bool wide = result.size >= 8;
  const unsigned width = wide ? 64 : 32;
  const uint64_t mask = wide ? ~uint64_t{0} : 0xFFFFFFFFu;
  auto signed_value = [&](uint64_t x) {
    return wide ? static_cast<int64_t>(x) : static_cast<int64_t>(wrap32(static_cast<uint32_t>(x)));
  };
  // Clears the sign extension above 32 bits, so that unsigned division and shifts see 4294967295
  // instead of a 64-bit -1; signed_value restores the sign where it matters.
  const uint64_t x = a.bits & mask, y = b.bits & mask;
  uint64_t r = 0;
  switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    case Op::And: r = x & y; break;
    case Op::Or: r = x | y; break;
    case Op::Xor: r = x ^ y; break;
    case Op::Shl: r = x << (y & (width - 1)); break;
    case Op::Shr: {
      const unsigned n = static_cast<unsigned>(y & (width - 1));
      // Logical for an unsigned type; a signed one copies its sign bit.
      r = result.is_unsigned ? x >> n : static_cast<uint64_t>(signed_value(x) >> n);
      break;
    }
    case Op::IntDiv:
    case Op::Mod: {
      if (y == 0) return ConstValue::error();
      if (result.is_unsigned) {
        r = op == Op::IntDiv ? x / y : x % y;
        break;
      }
      const int64_t sx = signed_value(x), sy = signed_value(y);
      const int64_t min = wide ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int32_t>::min();
      // For 32 bits the quotient 2147483648 is computable in int64_t but does not fit the result;
      // for 64 bits the division itself is undefined.
      if (sx == min && sy == -1) return ConstValue::error();
      r = static_cast<uint64_t>(op == Op::IntDiv ? sx / sy : sx % sy);
      break;
    }
    default: return ConstValue::error();
  }
  return held_as(r, result);
}

bool is_comparison(ConstBinaryOp op) {
  using Op = ConstBinaryOp;
  return op == Op::Equal || op == Op::NotEqual || op == Op::Less || op == Op::Greater || op == Op::LessEqual ||
         op == Op::GreaterEqual;
}

bool is_integer_operator(ConstBinaryOp op) {
  using Op = ConstBinaryOp;
  switch (op) {
    case Op::Add: case Op::Sub: case Op::Mul: case Op::IntDiv: case Op::Mod:
    case Op::And: case Op::Or: case Op::Xor: case Op::Shl: case Op::Shr: return true;
    default: return false;
  }
}

// A comparison of two numbers; none for any other operator.
std::optional<bool> compared(ConstBinaryOp op, Number a, Number b) {
  using Op = ConstBinaryOp;
  if (!is_comparison(op)) return std::nullopt;
  const std::strong_ordering o = compare(a, b);
  switch (op) {
    case Op::Equal: return o == 0;
    case Op::NotEqual: return o != 0;
    case Op::Less: return o < 0;
    case Op::Greater: return o > 0;
    case Op::LessEqual: return o <= 0;
    case Op::GreaterEqual: return o >= 0;
    default: return std::nullopt;
  }
}

// An integer of a kind as the number it reads, for the untyped rules:
// an Int64, or a double for a UInt64 beyond one.
ConstValue as_number(Number n) {
  // From 2^63 up an Int64 would read the bits as negative, so the number moves to a double and may
  // lose low digits.
  if (n.is_unsigned && static_cast<int64_t>(n.bits) < 0) return ConstValue::extended(to_double(n));
  return ConstValue::int64(static_cast<int64_t>(n.bits));
}

}  // namespace

std::optional<std::strong_ordering> const_value_cmp(const ConstValue& a, const ConstValue& b) {
  auto ia = a.as_integral();
  if (ia) {
    // Integers compare exactly; against a double the integer is converted first, so
    // 9007199254740993 equals 9007199254740992.0.
    if (auto ib = b.as_integral()) return order(*ia, *ib);
    if (b.tag() != Tag::Extended || std::isnan(b.as_extended())) return std::nullopt;
    return order(static_cast<double>(*ia), b.as_extended());
  }
  if (a.tag() == Tag::Extended) {
    auto db = numeric(b);
    if (!db) return std::nullopt;
    double x = a.as_extended(), y = *db;
    // With a double on the left NaN has a place in the order: it counts as 1 and a number as 0, so
    // NaN equals NaN and follows every number.
    if (std::isnan(x) || std::isnan(y))
      return order(std::isnan(x) ? 1 : 0, std::isnan(y) ? 1 : 0);
    return order(x, y);
  }
  if (a.tag() == Tag::String && b.tag() == Tag::String)
    return a.as_string().view() <=> b.as_string().view();
  return std::nullopt;
}

void const_value_display(const ConstValue& value, std::string& out) {
  switch (value.tag()) {
    case Tag::Error: out += "ERROR"; return;
    case Tag::Boolean: out += value.as_bool() ? "True" : "False"; return;
    case Tag::Integer: out += std::to_string(value.as_integer()); return;
    case Tag::Int64: out += std::to_string(value.as_int64()); return;
    case Tag::Extended: {
      double d = value.as_extended();
      if (std::isnan(d)) {
        out += "NaN";
        return;
      }
      if (std::isinf(d)) {
        out += d < 0 ? "-inf" : "inf";
        return;
      }
      // Fixed notation without a precision is the shortest text that reads
      // back as d; the largest doubles need some 310 digits.
      char buf[400];
      // A whole number gets no decimal point, so 1.0 prints as 1. Tiny values run longer still,
      // 5e-324 taking 326 characters, and fit the buffer.
      auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
      out.append(buf, r.ptr);
      return;
    }
    case Tag::String: fmt::write_string_literal(out, value.as_string().view()); return;
  }
}

void const_value_display_as_integer(const ConstValue& value, uint8_t size, bool is_unsigned, std::string& out) {
  // Sizes outside 1 to 8 and non-integers fall back to the display by tag. An Integer -1 read as
  // unsigned 4 bytes prints 4294967295.
  std::optional<Number> n = size == 0 || size > 8 ? std::nullopt : number_of(value, IntKind{size, is_unsigned});
  if (!n) {
    const_value_display(value, out);
    return;
  }
  out += n->is_unsigned ? std::to_string(n->bits) : std::to_string(static_cast<int64_t>(n->bits));
}

std::optional<int64_t> const_value_integer_as(const ConstValue& v, IntKind kind) {
  std::optional<Number> n = number_of(v, kind);
  if (!n) return std::nullopt;
  return static_cast<int64_t>(n->bits);
}

ConstValue const_value_convert(ConstValue v, IntKind from, IntKind to) {
  // A non-integer value, or a target without a size, returns v unchanged. Otherwise 300 turned
  // into an unsigned byte keeps its low 8 bits and becomes 44.
  std::optional<Number> n = to.size == 0 ? std::nullopt : number_of(v, from);
  if (!n) return v;
  return held_as(n->bits, to);
}

std::optional<int64_t> const_value_negated(const ConstValue& v, IntKind kind) {
  std::optional<Number> n = number_of(v, kind);
  if (!n) return std::nullopt;
  // Negatable: a signed number but the most negative, an unsigned one up to 2^63.
  constexpr uint64_t kTop = uint64_t{1} << 63;
  // An unsigned 2^63 may be negated because -2^63 is the lowest int64_t; a signed value with those
  // bits is that lowest number, and its negation does not fit.
  if (n->is_unsigned ? n->bits > kTop : n->bits == kTop) return std::nullopt;
  return static_cast<int64_t>(0 - n->bits);
}

std::string const_value_text(const ConstValue& value) {
  std::string out;
  const_value_display(value, out);
  return out;
}

ConstValue const_value_not(ConstValue v) {
  switch (v.tag()) {
    case Tag::Integer: return ConstValue::integer(~v.as_integer());
    case Tag::Int64: return ConstValue::int64(~v.as_int64());
    case Tag::Boolean: return ConstValue::boolean(!v.as_bool());
    default: return ConstValue::error();
  }
}

ConstValue const_value_neg(ConstValue v) {
  switch (v.tag()) {
    case Tag::Integer: return ConstValue::integer(wrap32(0u - static_cast<uint32_t>(v.as_integer())));
    case Tag::Int64:
      if (v.as_int64() == std::numeric_limits<int64_t>::min()) return ConstValue::error();
      return ConstValue::int64(-v.as_int64());
    case Tag::Extended: return ConstValue::extended(-v.as_extended());
    default: return ConstValue::error();
  }
}

// Two strings are joined; a string beside a number reaches arith, where numeric finds no value,
// and gives Error.
ConstValue const_value_add(ConstValue a, ConstValue b) {
  if (a.tag() == Tag::String && b.tag() == Tag::String) {
    std::string text(a.as_string().view());
    text.append(b.as_string().view());
    return ConstValue::string(runestr::RuneStr(text));
  }
  return arith(Arith::Add, a, b);
}

ConstValue const_value_sub(ConstValue a, ConstValue b) { return arith(Arith::Sub, a, b); }
ConstValue const_value_mul(ConstValue a, ConstValue b) { return arith(Arith::Mul, a, b); }

// Both operands become doubles, so 7 / 2 is 3.5. A zero divisor is not singled out and gives the
// infinity or NaN of IEEE arithmetic.
ConstValue const_value_real_div(ConstValue a, ConstValue b) {
  auto da = numeric(a), db = numeric(b);
  if (!da || !db) return ConstValue::error();
  return ConstValue::extended(*da / *db);
}

std::optional<ConstValue> const_value_div(ConstValue a, ConstValue b) {
  return int_div_mod(false, a, b);
}
std::optional<ConstValue> const_value_mod(ConstValue a, ConstValue b) {
  return int_div_mod(true, a, b);
}

ConstValue const_value_and(ConstValue a, ConstValue b) { return bitwise(Bitwise::And, a, b); }
ConstValue const_value_or(ConstValue a, ConstValue b) { return bitwise(Bitwise::Or, a, b); }
ConstValue const_value_xor(ConstValue a, ConstValue b) { return bitwise(Bitwise::Xor, a, b); }
ConstValue const_value_shl(ConstValue a, ConstValue b) { return shift(true, a, b); }
ConstValue const_value_shr(ConstValue a, ConstValue b) { return shift(false, a, b); }

std::optional<ConstValue> const_value_fold_unary(ConstUnaryOp op, std::optional<ConstValue> v) {
  if (!v) return std::nullopt;
  switch (op) {
    case ConstUnaryOp::Not: return const_value_not(std::move(*v));
    case ConstUnaryOp::Negate: return const_value_neg(std::move(*v));
    case ConstUnaryOp::Plus: return v;
  }
  return ConstValue::error();
}

std::optional<ConstValue> const_value_fold_binary(ConstBinaryOp op, std::optional<ConstValue> a,
                                                  std::optional<ConstValue> b, FoldKinds kinds) {
  using Op = ConstBinaryOp;
  // After this test the result always holds a value: failed folds come out as Error constants.
  if (!a || !b) return std::nullopt;
  std::optional<Number> na = number_of(*a, kinds.left), nb = number_of(*b, kinds.right);
  if (na && nb) {
    // Comparing the Numbers first keeps mixed signedness right: unsigned 2^63 against -1 is
    // greater, though its bits read as int64_t are negative.
    if (std::optional<bool> test = compared(op, *na, *nb)) return ConstValue::boolean(*test);
    if (kinds.result.size != 0 && is_integer_operator(op)) return integer_fold(op, *na, *nb, kinds.result);
  }
  // Beside a double, or without a result kind, an integer of a kind is its number.
  if (na && kinds.left.size != 0) a = as_number(*na);
  if (nb && kinds.right.size != 0) b = as_number(*nb);
  auto cmp_is = [&](auto... wanted) {
    auto o = const_value_cmp(*a, *b);
    return ConstValue::boolean(o && ((*o == wanted) || ...));
  };
  switch (op) {
    case Op::Add: return const_value_add(std::move(*a), std::move(*b));
    case Op::Sub: return const_value_sub(std::move(*a), std::move(*b));
    case Op::Mul: return const_value_mul(std::move(*a), std::move(*b));
    case Op::RealDiv: return const_value_real_div(std::move(*a), std::move(*b));
    case Op::IntDiv:
      return const_value_div(std::move(*a), std::move(*b)).value_or(ConstValue::error());
    case Op::Mod:
      return const_value_mod(std::move(*a), std::move(*b)).value_or(ConstValue::error());
    case Op::And: return const_value_and(std::move(*a), std::move(*b));
    case Op::Or: return const_value_or(std::move(*a), std::move(*b));
    case Op::Xor: return const_value_xor(std::move(*a), std::move(*b));
    case Op::Shl: return const_value_shl(std::move(*a), std::move(*b));
    case Op::Shr: return const_value_shr(std::move(*a), std::move(*b));
    case Op::Equal:
    case Op::NotEqual:
      // An Error operand is no known value, so neither is the comparison.
      if (is_error(a) || is_error(b)) return ConstValue::error();
      return ConstValue::boolean(const_value_eq(*a, *b) == (op == Op::Equal));
    case Op::Less: return cmp_is(std::strong_ordering::less);
    case Op::Greater: return cmp_is(std::strong_ordering::greater);
    case Op::LessEqual: return cmp_is(std::strong_ordering::less, std::strong_ordering::equal);
    case Op::GreaterEqual:
      return cmp_is(std::strong_ordering::greater, std::strong_ordering::equal);
    case Op::In:
    case Op::NotIn:
    case Op::Is:
    case Op::IsNot:
    case Op::As: return ConstValue::error();
  }
  return ConstValue::error();
}

std::optional<int64_t> const_value_as_char_code(const ConstValue& v) {
  if (auto i = v.as_integral()) return *i;
  if (v.tag() != Tag::String) return std::nullopt;
  std::string_view s = v.as_string().view();
  if (s.empty()) return std::nullopt;
  auto b = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i])); };
  uint32_t c0 = b(0);
  if (c0 < 0x80) return s.size() == 1 ? std::optional<int64_t>(c0) : std::nullopt;
  // Two or three bytes: code points up to 0xFFFF (surrogate units included).
  std::size_t len = c0 >= 0xC2 && c0 < 0xE0 ? 2 : c0 >= 0xE0 && c0 < 0xF0 ? 3 : 0;
  // Length 0 covers stray continuation bytes, the overlong leads 0xC0 and 0xC1, and four-byte
  // forms, so code points above 0xFFFF give none.
  if (len == 0 || s.size() != len) return std::nullopt;
  uint32_t c = c0 & (len == 2 ? 0x1F : 0x0F);
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    // Each byte adds 6 bits: E2 82 AC starts at 2, becomes 130 and ends at 8364, which is U+20AC.
    c = (c << 6) | (b(i) & 0x3F);
  }
  // Rejects three-byte spellings of values that need fewer bytes, such as E0 81 81 for 0x41.
  // Two-byte ones were excluded by the lead byte.
  if (len == 3 && c < 0x800) return std::nullopt;
  return c;
}

std::optional<int32_t> const_value_as_char_code_checked(const ConstValue& v) {
  auto c = const_value_as_char_code(v);
  // The range is tested before the cast, so 4294967296 gives none and not 0.
  if (!c || *c < std::numeric_limits<int32_t>::min() || *c > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*c);
}

void ansi_char_display(uint8_t c, std::string& out) {
  // Codes outside 32 to 126 are written as numbers, 10 as #10; a quote is doubled inside its
  // quotes, making four in a row.
  if (c < 32 || c > 126) {
    out.push_back('#');
    out += std::to_string(c);
  } else {
    out.push_back('\'');
    if (c == '\'') out.push_back('\'');
    out.push_back(static_cast<char>(c));
    out.push_back('\'');
  }
}

void wide_char_display(uint16_t c, std::string& out) {
  // The printable table is asked only about codes outside 32 to 126.
  bool quoted = (c >= 32 && c < 127) || fmt::printable::is_printable(c);
  if (!quoted) {
    out.push_back('#');
    out += std::to_string(c);
    return;
  }
  out.push_back('\'');
  if (c == '\'') out.push_back('\'');
  utils::text_encoding::append_utf8(out, c);
  out.push_back('\'');
}

}  // namespace types
