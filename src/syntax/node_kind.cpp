/*
 * Expands node_kinds.def into a compile-time table of names indexed by kind number.
 */
#include "syntax/node_kind.h"

#include <array>

namespace syntax {
namespace {

constexpr std::array<std::string_view, 256> make_names() {
  std::array<std::string_view, 256> names{};
#define CORVANE_NODE(Name, Number) names[Number] = #Name;
#include "syntax/node_kinds.def"
  return names;
}
constexpr std::array<std::string_view, 256> kNames = make_names();

}  // namespace

// The 8-bit number cannot pass the table's 256 entries, and unused numbers hold empty names.
std::string_view node_kind_name(NodeKind kind) { return kNames[static_cast<std::uint8_t>(kind)]; }

}  // namespace syntax
