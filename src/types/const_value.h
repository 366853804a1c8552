// ConstValue: a compile-time constant as the model stores it (constant and
// resource-string symbols, parameter defaults, attribute arguments): the
// record and its equality. Ordering, display and the operators are in
// types/const_ops.h.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "runestr/rune_str.h"

namespace types {

// How an integer constant is read, or computed in: the size in bytes and
// the signedness of its integer type. A Cardinal value is held in an
// Integer's 32 bits and a UInt64 above 2^63 in an Int64's, so the bits alone
// do not give the number; size 0 reads the value as it is held.
struct IntKind {
  uint8_t size = 0;
  bool is_unsigned = false;
  friend bool operator==(IntKind, IntKind) = default;
};

struct ConstError {
  friend bool operator==(ConstError, ConstError) = default;
};

class ConstValue {
 public:
  // Variant order is the value's tag: Error, Boolean, Integer, Int64, Extended, String.
  enum class Tag : uint8_t { Error, Boolean, Integer, Int64, Extended, String };

  ConstValue() = default;
  static ConstValue error() { return ConstValue(); }
  static ConstValue boolean(bool b) { return ConstValue(Rep(std::in_place_index<1>, b)); }
  static ConstValue integer(int32_t v) { return ConstValue(Rep(std::in_place_index<2>, v)); }
  static ConstValue int64(int64_t v) { return ConstValue(Rep(std::in_place_index<3>, v)); }
  static ConstValue extended(double v) { return ConstValue(Rep(std::in_place_index<4>, v)); }
  static ConstValue string(runestr::RuneStr s) {
    return ConstValue(Rep(std::in_place_index<5>, std::move(s)));
  }

  Tag tag() const { return static_cast<Tag>(rep_.index()); }
  bool as_bool() const { return std::get<1>(rep_); }
  int32_t as_integer() const { return std::get<2>(rep_); }
  int64_t as_int64() const { return std::get<3>(rep_); }
  double as_extended() const { return std::get<4>(rep_); }
  const runestr::RuneStr& as_string() const { return std::get<5>(rep_); }
  // An Integer or Int64 value; none for any other tag.
  std::optional<int64_t> as_integral() const {
    if (const auto* i = std::get_if<2>(&rep_)) return *i;
    if (const auto* i = std::get_if<3>(&rep_)) return *i;
    return std::nullopt;
  }

 private:
  using Rep = std::variant<ConstError, bool, int32_t, int64_t, double, runestr::RuneStr>;
  explicit ConstValue(Rep rep) : rep_(std::move(rep)) {}
  Rep rep_;
};

// Integers compare by number across widths, integers and doubles after
// conversion, two NaNs are equal, strings byte for byte.
bool const_value_eq(const ConstValue& a, const ConstValue& b);

inline bool operator==(const ConstValue& a, const ConstValue& b) { return const_value_eq(a, b); }

}  // namespace types
