#include "sema/literals.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "sema/builtins.h"
#include "syntax/string_literal.h"
#include "utils/ascii.h"

namespace sema::literals {
namespace {

using builtins::BuiltinType;
using builtins::builtin_ty;
using types::ConstValue;

// -1 for a byte that is no digit: as unsigned it exceeds every base.
using utils::ascii::digit_value;

// Digits of one base; with `separators`, runs of "_" may stand between two
// digits (a neighbour that is not a digit fails on its own).
std::optional<uint64_t> parse_digits(std::string_view digits, unsigned base, bool separators) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] == '_') {
      if (!separators || i == 0) return std::nullopt;
      while (i < digits.size() && digits[i] == '_') ++i;
      if (i == digits.size()) return std::nullopt;
    }
    auto d = unsigned(digit_value(digits[i]));
    if (d >= base) return std::nullopt;
    if (value > (UINT64_MAX - d) / base) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

// A "'''" text block, whose value is a string even when it is one character.
bool is_text_block(std::string_view text) {
  std::size_t quotes = text.find_first_not_of('\'');
  if (quotes == std::string_view::npos) return false;
  return quotes >= 3 && quotes % 2 == 1 && (text[quotes] == '\n' || text[quotes] == '\r');
}

// One character of the Basic Multilingual Plane, in UTF-8.
bool is_single_bmp_char(std::string_view utf8) {
  if (utf8.empty()) return false;
  auto lead = static_cast<unsigned char>(utf8[0]);
  std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
  return length != 0 && utf8.size() == length;
}

// The correctly rounded value of well-formed decimal text beyond the range
// of a double: infinity when its magnitude is at least 1, else zero.
double out_of_range_value(std::string_view text) {
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  std::size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, e);
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool minus = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (char c : digits) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (minus) exponent = -exponent;
  }
  // The decimal exponent of the leading nonzero digit.
  std::size_t point = mantissa.find('.');
  std::size_t int_digits = point == std::string_view::npos ? mantissa.size() : point;
  std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return negative ? -0.0 : 0.0;
  int64_t lead = first < int_digits ? int64_t(int_digits - first - 1) : -int64_t(first - int_digits);
  double magnitude = lead + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

LiteralValue integer_literal(std::string_view text, const types::Builtins& b) {
  std::optional<uint64_t> parsed = parse_integer_text(text);
  if (!parsed) return {ConstValue::error(), builtin_ty(b, BuiltinType::Integer)};
  const auto v = static_cast<int64_t>(*parsed);
  const BuiltinType slot = literal_integer_type(v, v < 0);
  // Up to Cardinal's range the low 32 bits (negative for a Cardinal), beyond in 64.
  const bool wide = slot == BuiltinType::Int64 || slot == BuiltinType::UInt64;
  return {wide ? ConstValue::int64(v) : ConstValue::integer(static_cast<int32_t>(static_cast<uint32_t>(v))),
          builtin_ty(b, slot)};
}

LiteralValue string_literal(std::string_view text, const types::Builtins& b) {
  const types::Ty string = builtin_ty(b, BuiltinType::String);
  std::optional<std::string> decoded = syntax::decode_string_literal(text);
  if (!decoded) return {ConstValue::error(), string};
  bool is_char = !is_text_block(text) && is_single_bmp_char(*decoded);
  return {ConstValue::string(runestr::RuneStr(*decoded)),
          is_char ? builtin_ty(b, BuiltinType::Char) : string};
}

}  // namespace

std::optional<uint64_t> parse_integer_text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  switch (text.front()) {
    case '$': return parse_digits(text.substr(1), 16, false);
    case '%': return parse_digits(text.substr(1), 2, false);
    case '&': return parse_digits(text.substr(1), 10, true);  // "&" only marks the number
    default: return parse_digits(text, 10, true);
  }
}

std::optional<double> parse_float_text(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (text.empty() || ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return out_of_range_value(text);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

BuiltinType literal_integer_type(int64_t n, bool above_int64) {
  if (above_int64) return BuiltinType::UInt64;
  if (n >= -128 && n <= 127) return BuiltinType::ShortInt;
  if (n >= 128 && n <= 255) return BuiltinType::Byte;
  if (n >= -32768 && n <= 32767) return BuiltinType::SmallInt;
  if (n >= 32768 && n <= 65535) return BuiltinType::Word;
  if (n >= INT32_MIN && n <= INT32_MAX) return BuiltinType::Integer;
  if (n > 0 && n <= UINT32_MAX) return BuiltinType::Cardinal;
  return BuiltinType::Int64;
}

LiteralValue literal_value(LiteralKind kind, std::string_view text, const types::Builtins& b) {
  switch (kind) {
    case LiteralKind::Integer: return integer_literal(text, b);
    case LiteralKind::Float: {
      std::optional<double> v = parse_float_text(text);
      return {v ? ConstValue::extended(*v) : ConstValue::error(), builtin_ty(b, BuiltinType::Extended)};
    }
    case LiteralKind::String: return string_literal(text, b);
    case LiteralKind::Nil: break;
  }
  return {ConstValue::int64(0), builtin_ty(b, BuiltinType::Pointer)};
}

}  // namespace sema::literals
