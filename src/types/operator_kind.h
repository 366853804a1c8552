// Operator kinds of "class operator" declarations: the language's operator
// names (Add) and the member names the model stores them under (&op_Addition).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace types {

enum class OperatorKind : uint8_t {
#define OPERATOR_KIND(e, op, member) e,
#include "types/operator_kinds.def"
#undef OPERATOR_KIND
  None,  // 36: not an operator
};

inline constexpr uint8_t kOperatorKindCount = static_cast<uint8_t>(OperatorKind::None);

// Implicit and Explicit.
constexpr bool is_conversion_operator(OperatorKind k) { return static_cast<uint8_t>(k) < 2; }

// Both lookups fold ASCII case; an unknown text gives OperatorKind::None.
OperatorKind operator_kind_from_name(std::string_view text);
OperatorKind operator_kind_from_method_name(std::string_view text);
std::string_view operator_kind_name(OperatorKind kind);
std::string_view operator_kind_method_name(OperatorKind kind);
void operator_kind_display(std::string& sink, OperatorKind kind);

}  // namespace types
