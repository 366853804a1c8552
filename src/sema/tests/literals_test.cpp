/*
 * Checks how the text of a literal becomes a constant value and a type. The two text parsers are
 * tested first: they return nothing for malformed text, and the integer parser also for numbers
 * beyond 64 bits. Then literal_value is tested, which adds the type taken from the builtins of a
 * System unit. A table covers chosen literals, and an exhaustive run over short texts checks that
 * malformed ones still get a type. The last test changes the compiler version to show that the
 * types follow the builtins passed in.
 */
#include "sema/literals.h"

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "sema/builtins.h"
#include "sema/tests/system_unit.h"

namespace sema::literals {
namespace {

using builtins::BuiltinType;
using types::ConstValue;
using T = BuiltinType;

// Underscores may stand between digits of decimal and "&" numbers, even doubled, but not first or
// last; "$" and "%" numbers reject them. A plus sign goes after the prefix. Text left over makes
// the whole parse fail.
TEST(IntegerText, Forms) {
  struct Case {
    std::string_view text;
    std::optional<uint64_t> value;
  };
  // Two ways to overflow are covered. For 18446744073709551616 the first nineteen digits times ten
  // still fit in 64 bits and adding the 6 goes over; for twenty nines the multiplication by ten
  // already does. "$10000000000000000" is 2^64, one above the largest value.
  const Case cases[] = {
      {"0", 0},
      {"127", 127},
      {"+5", 5},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1_000_000", 1000000},
      {"1__0", 10},
      {"_1", std::nullopt},
      {"1_", std::nullopt},
      {"1_x", std::nullopt},
      {"1x", std::nullopt},
      {"+_1", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"$FF", 255},
      {"$ff", 255},
      {"$+1F", 31},
      {"$FFFFFFFFFFFFFFFF", UINT64_MAX},
      {"$10000000000000000", std::nullopt},
      {"$", std::nullopt},
      {"$FG", std::nullopt},
      {"$F_F", std::nullopt},
      {"%1010", 10},
      {"%+11", 3},
      {"%12", std::nullopt},
      {"%", std::nullopt},
      {"%1_0", std::nullopt},
      // "&" before digits marks a decimal number, not an octal one.
      {"&17", 17},
      {"&0", 0},
      {"&1_7", 17},
      {"&+7", 7},
      {"&8", 8},
      {"&19", 19},
      {"&", std::nullopt},
      {"&1_", std::nullopt},
      {"&18446744073709551615", UINT64_MAX},
      {"&18446744073709551616", std::nullopt},
      {"&2000000000000000000000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_integer_text(c.text), c.value) << c.text;
}

// Leftover text, a leading space or an exponent without digits fails, while a number out of range
// still gives a value: infinity or zero. The smallest positive double is about 4.94e-324, so
// 2e-324 is below half of it and becomes 0, while 4e-324 rounds up to it. 9007199254740993 is 2^53
// + 1, halfway between two doubles, and goes to the even one, 9007199254740992.
TEST(FloatText, CorrectlyRoundedAndWhole) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1.5E3", 1500.0}, {"1.5e3", 1500.0}, {"1500.0", 1500.0}, {"0.1", 0.1},
      {"2.5E-3", 0.0025}, {"1E10", 1e10}, {"7", 7.0},
      {"inf", INFINITY}, {"infinity", INFINITY},
      {"1.5x", std::nullopt}, {"1.5E", std::nullopt}, {"", std::nullopt}, {" 1.5", std::nullopt},
      {"1e400", INFINITY}, {"999e306", INFINITY}, {"1.7976931348623159e308", INFINITY},
      {"1e99999999999999999999", INFINITY}, {"1e-400", 0.0}, {"2e-324", 0.0},
      {"0.0001e-320", 0.0}, {"1000e-330", 0.0}, {"4e-324", 4.94065645841246544e-324},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_float_text(c.text), c.value) << c.text;
  // NaN is unequal to itself, so it cannot be a row of the table and is tested with isnan.
  std::optional<double> nan = parse_float_text("NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan));
  // The nearest double, not an accumulated approximation.
  EXPECT_EQ(parse_float_text("9007199254740993"), 9007199254740992.0);
  // The sum of 0.1 and 0.2 as doubles is not the double nearest 0.3, so dropping the last digits
  // of this text would give a different result.
  EXPECT_EQ(parse_float_text("0.30000000000000004"), 0.1 + 0.2);
}

class LiteralValues : public ::testing::Test {
 protected:
  LiteralValues() {
    unit_ = sema::testing::make_system_unit(db_, options::DelphiVersion::Delphi12, options::Platform::Win32);
  }
  const types::Builtins& builtins() { return db_.Unit_builtin_types(unit_); }
  // Turns a slot into the type this fixture's System unit has for it, so that the table can name
  // types without holding handles.
  types::Ty slot(T s) { return builtins::builtin_ty(builtins(), s); }
  types::testing::TestDb db_;
  types::Unit unit_;
};

struct LiteralCase {
  LiteralKind kind;
  std::string_view text;
  ConstValue value;
  T ty;
};

// An integer gets the narrowest type that holds it, the signed one first at each width: 127 is
// ShortInt, 128 Byte, 256 SmallInt, 32768 Word. A text that fails gives an error value but keeps
// the default type of its kind: Integer, Extended or String.
TEST_F(LiteralValues, Table) {
  using LK = LiteralKind;
  // Values keep their bit pattern, so the type is needed to read them: 4294967295 is stored as -1
  // with type Cardinal, and 2^63 as INT64_MIN with type UInt64. A string is a Char when it is one
  // UTF-16 unit: the two UTF-8 bytes C3 A9 form one, the four-byte character needs two and is a
  // String. The triple-quoted "x" stays a String although it has one character.
  const LiteralCase cases[] = {
      {LK::Integer, "1", ConstValue::integer(1), T::ShortInt},
      {LK::Integer, "2", ConstValue::integer(2), T::ShortInt},
      {LK::Integer, "127", ConstValue::integer(127), T::ShortInt},
      {LK::Integer, "128", ConstValue::integer(128), T::Byte},
      {LK::Integer, "255", ConstValue::integer(255), T::Byte},
      {LK::Integer, "256", ConstValue::integer(256), T::SmallInt},
      {LK::Integer, "32767", ConstValue::integer(32767), T::SmallInt},
      {LK::Integer, "32768", ConstValue::integer(32768), T::Word},
      {LK::Integer, "65535", ConstValue::integer(65535), T::Word},
      {LK::Integer, "65536", ConstValue::integer(65536), T::Integer},
      {LK::Integer, "2147483647", ConstValue::integer(2147483647), T::Integer},
      {LK::Integer, "2147483648", ConstValue::integer(-2147483647 - 1), T::Cardinal},
      {LK::Integer, "4294967295", ConstValue::integer(-1), T::Cardinal},
      {LK::Integer, "4294967296", ConstValue::int64(4294967296), T::Int64},
      {LK::Integer, "9223372036854775807", ConstValue::int64(INT64_MAX), T::Int64},
      {LK::Integer, "9223372036854775808", ConstValue::int64(INT64_MIN), T::UInt64},
      {LK::Integer, "$FFFFFFFFFFFFFFFF", ConstValue::int64(-1), T::UInt64},
      {LK::Integer, "$10000000000000000", ConstValue::error(), T::Integer},
      {LK::Integer, "1_000_000", ConstValue::integer(1000000), T::Integer},
      {LK::Integer, "1__0", ConstValue::integer(10), T::ShortInt},
      {LK::Integer, "_1", ConstValue::error(), T::Integer},
      {LK::Integer, "1_", ConstValue::error(), T::Integer},
      {LK::Integer, "1_x", ConstValue::error(), T::Integer},
      {LK::Integer, "%1010", ConstValue::integer(10), T::ShortInt},
      {LK::Integer, "&17", ConstValue::integer(17), T::ShortInt},
      {LK::Integer, "&8", ConstValue::integer(8), T::ShortInt},
      {LK::Float, "1.5E3", ConstValue::extended(1500), T::Extended},
      {LK::Float, "1500.0", ConstValue::extended(1500), T::Extended},
      {LK::Float, "1.5.3", ConstValue::error(), T::Extended},
      {LK::String, "'A'", ConstValue::string("A"), T::Char},
      {LK::String, "#65", ConstValue::string("A"), T::Char},
      {LK::String, "#$41", ConstValue::string("A"), T::Char},
      {LK::String, "''''", ConstValue::string("'"), T::Char},
      {LK::String, "'\xC3\xA9'", ConstValue::string("\xC3\xA9"), T::Char},
      {LK::String, "#$FFFF", ConstValue::string("\xEF\xBF\xBF"), T::Char},
      {LK::String, "'\xF0\x9F\x98\x80'", ConstValue::string("\xF0\x9F\x98\x80"), T::String},
      {LK::String, "'AB'", ConstValue::string("AB"), T::String},
      {LK::String, "'A'#66", ConstValue::string("AB"), T::String},
      {LK::String, "''", ConstValue::string(""), T::String},
      {LK::String, "'''\n  x\n  '''", ConstValue::string("x"), T::String},
      {LK::String, "'''\n  xy\n  '''", ConstValue::string("xy"), T::String},
      {LK::String, "'abc", ConstValue::error(), T::String},
      {LK::String, "#", ConstValue::error(), T::String},
      {LK::Nil, "nil", ConstValue::int64(0), T::Pointer},
  };
  for (const LiteralCase& c : cases) {
    LiteralValue v = literal_value(c.kind, c.text, builtins());
    // The tag is compared by itself too, so a number stored in the wrong representation is
    // reported as such.
    EXPECT_EQ(v.value.tag(), c.value.tag()) << c.text;
    EXPECT_EQ(v.value, c.value) << c.text;
    EXPECT_EQ(v.ty, slot(c.ty)) << c.text << " typed " << builtins::builtin_type_name(c.ty);
  }
}

// Every short text over the literal alphabet gives a typed value, and an
// integer fails exactly when its text does not parse.
TEST_F(LiteralValues, AnyTextIsTyped) {
  // Sixteen characters give 16 * 16 * 16 = 4096 texts of length three. They cover digits,
  // prefixes, signs, exponent letters, quotes and the line break.
  constexpr std::string_view kAlphabet = "0189_$%&+.eE'#x\n";
  std::string text;
  for (std::size_t n = 0; n < kAlphabet.size() * kAlphabet.size() * kAlphabet.size(); ++n) {
    // Reads n as a three-digit number in base 16, lowest digit first: n = 17 selects characters 1,
    // 1 and 0 and gives "110".
    text.assign({kAlphabet[n % kAlphabet.size()], kAlphabet[n / kAlphabet.size() % kAlphabet.size()],
                 kAlphabet[n / kAlphabet.size() / kAlphabet.size()]});
    // Prefixes of lengths 0 to 3 bring in the shorter texts and the empty one. Short prefixes come
    // up again for many n, which costs time but changes nothing.
    for (std::size_t len = 0; len <= 3; ++len) {
      std::string_view t = std::string_view(text).substr(0, len);
      for (LiteralKind kind : {LiteralKind::Integer, LiteralKind::Float, LiteralKind::String}) {
        LiteralValue v = literal_value(kind, t, builtins());
        ASSERT_TRUE(v.ty) << t;
        if (kind == LiteralKind::Integer) {
          // Ties the two functions together: literal_value must report an error exactly where
          // parse_integer_text returns nothing.
          EXPECT_EQ(v.value.tag() == ConstValue::Tag::Error, !parse_integer_text(t)) << t;
        }
      }
    }
  }
}

// Uses a database of its own, because the fixture's System unit is built for Delphi 12.
TEST_F(LiteralValues, TypesComeFromTheGivenBuiltins) {
  // A pre-Unicode System: Char is the 8-bit type, string the Ansi one.
  types::testing::TestDb db;
  types::Unit unit = sema::testing::make_system_unit(db, options::DelphiVersion::Delphi7,
                                                     options::Platform::Win32);
  const types::Builtins& old = db.Unit_builtin_types(unit);
  EXPECT_EQ(literal_value(LiteralKind::String, "'A'", old).ty, builtins::builtin_ty(old, T::Char));
  EXPECT_EQ(literal_value(LiteralKind::String, "'AB'", old).ty, builtins::builtin_ty(old, T::String));
  // The checks above would hold for whatever type sits in the slot, so this one looks at the type
  // itself: an ordinal of class Char.
  EXPECT_EQ(db.Ty_data(builtins::builtin_ty(old, T::Char)).data.get<types::TyOrdinal>()->cls,
            types::OrdClass::Char);
}

}  // namespace
}  // namespace sema::literals
