#include "types/const_ops.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "types/literal_display.h"
#include "utils/text_encoding.h"

namespace types {

namespace {

using Tag = ConstValue::Tag;

std::optional<double> numeric(const ConstValue& v) {
  if (auto i = v.as_integral()) return static_cast<double>(*i);
  if (v.tag() == Tag::Extended) return v.as_extended();
  return std::nullopt;
}

std::strong_ordering order(auto a, auto b) {
  return a < b ? std::strong_ordering::less
         : a > b ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

int32_t wrap32(uint32_t bits) { return static_cast<int32_t>(bits); }
int64_t wrap64(uint64_t bits) { return static_cast<int64_t>(bits); }

enum class Arith { Add, Sub, Mul };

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
  if (x == std::numeric_limits<T>::min() && y == -1) return std::nullopt;
  T r = want_mod ? x % y : x / y;  // C++ truncates toward zero; % takes the dividend's sign
  if constexpr (sizeof(T) == 4) return ConstValue::integer(r);
  else return ConstValue::int64(r);
}

std::optional<ConstValue> int_div_mod(bool want_mod, const ConstValue& a, const ConstValue& b) {
  if (a.tag() == Tag::Integer && b.tag() == Tag::Integer) return div_mod<int32_t>(want_mod, a, b);
  return div_mod<int64_t>(want_mod, a, b);
}

ConstValue shift(bool left, const ConstValue& a, const ConstValue& b) {
  auto count = b.as_integral();
  if (!count) return ConstValue::error();
  if (a.tag() == Tag::Integer) {
    unsigned n = static_cast<unsigned>(*count & 31);
    int32_t v = a.as_integer();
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

}  // namespace

std::optional<std::strong_ordering> const_value_cmp(const ConstValue& a, const ConstValue& b) {
  auto ia = a.as_integral();
  if (ia) {
    if (auto ib = b.as_integral()) return order(*ia, *ib);
    if (b.tag() != Tag::Extended || std::isnan(b.as_extended())) return std::nullopt;
    return order(static_cast<double>(*ia), b.as_extended());
  }
  if (a.tag() == Tag::Extended) {
    auto db = numeric(b);
    if (!db) return std::nullopt;
    double x = a.as_extended(), y = *db;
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
      auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
      out.append(buf, r.ptr);
      return;
    }
    case Tag::String: fmt::write_string_literal(out, value.as_string().view()); return;
  }
}

void const_value_display_as_integer(const ConstValue& value, uint8_t size, bool is_unsigned, std::string& out) {
  std::optional<int64_t> v = value.as_integral();
  if (!v || size == 0 || size > 8) {
    const_value_display(value, out);
    return;
  }
  const unsigned bits = size * 8u;
  uint64_t low = static_cast<uint64_t>(*v);
  if (bits < 64) low &= (uint64_t{1} << bits) - 1;
  if (is_unsigned) {
    out += std::to_string(low);
    return;
  }
  // Sign-extended from the type's top bit.
  const uint64_t sign = uint64_t{1} << (bits - 1);
  out += std::to_string(static_cast<int64_t>((low ^ sign) - sign));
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
                                                  std::optional<ConstValue> b) {
  using Op = ConstBinaryOp;
  if (!a || !b) return std::nullopt;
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
  if (len == 0 || s.size() != len) return std::nullopt;
  uint32_t c = c0 & (len == 2 ? 0x1F : 0x0F);
  for (std::size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b(i) & 0x3F);
  }
  if (len == 3 && c < 0x800) return std::nullopt;
  return c;
}

std::optional<int32_t> const_value_as_char_code_checked(const ConstValue& v) {
  auto c = const_value_as_char_code(v);
  if (!c || *c < std::numeric_limits<int32_t>::min() || *c > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*c);
}

void ansi_char_display(uint8_t c, std::string& out) {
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
