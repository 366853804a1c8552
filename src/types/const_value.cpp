/*
 * Decides equality of two constants: integers are tried first, then an integer against a double,
 * and whatever remains must share a tag before its payloads are compared.
 */
#include "types/const_value.h"

#include <cmath>
#include <optional>

namespace types {

bool const_value_eq(const ConstValue& a, const ConstValue& b) {
  using Tag = ConstValue::Tag;
  auto ia = a.as_integral();
  auto ib = b.as_integral();
  if (ia && ib) return *ia == *ib;
  if (ia && b.tag() == Tag::Extended) return static_cast<double>(*ia) == b.as_extended();
  if (ib && a.tag() == Tag::Extended) return static_cast<double>(*ib) == a.as_extended();
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case Tag::Error: return true;
    case Tag::Boolean: return a.as_bool() == b.as_bool();
    case Tag::Extended: {
      double x = a.as_extended(), y = b.as_extended();
      return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case Tag::String: return a.as_string() == b.as_string();
    // Integer and Int64 are the tags left, and a pair of those has already returned above.
    default: return false;
  }
}

}  // namespace types
