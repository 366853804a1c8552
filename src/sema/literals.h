// Literal values: the constant and the builtin type that an integer, float,
// string or nil literal token denotes, from the token's source text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sema/builtins.h"
#include "types/const_value.h"
#include "types/ty.h"

namespace sema::literals {

// As the parser passes them.
enum class LiteralKind : uint8_t { Integer, Float, String, Nil };

// "$" hex, "%" binary, "&" octal or decimal with "_" between digits; a "+"
// may follow the prefix. None for any other text or a value beyond 64 bits.
std::optional<uint64_t> parse_integer_text(std::string_view text);

// Decimal float text (or "NaN", "inf", "infinity"), correctly rounded, so
// beyond a double's range infinity or zero; the whole text must be consumed.
std::optional<double> parse_float_text(std::string_view text);

struct LiteralValue {
  types::ConstValue value;
  types::Ty ty;
};

// The type an integer literal of the number n gets, and a negated one:
// ShortInt, Byte, SmallInt, Word, Integer, Cardinal, Int64, the first that
// holds it (-5 ShortInt, -40000 Integer, 3000000000 Cardinal); UInt64 when
// n holds the bits of a number above High(Int64) (`above_int64`).
builtins::BuiltinType literal_integer_type(int64_t n, bool above_int64);

// Integers get the smallest builtin integer type that holds them; a failed
// parse is Error typed Integer (Extended for floats, string for strings).
LiteralValue literal_value(LiteralKind kind, std::string_view text, const types::Builtins& builtins);

}  // namespace sema::literals
