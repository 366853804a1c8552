/*
 * Translates operator kinds to and from two texts, the operator name and the member name. One
 * table, expanded from the same list as the enumeration, serves both directions: a kind's value is
 * its index there, and both lookup maps are filled from it. The map keys are views of the table's
 * static texts, so they stay valid for the whole run.
 */
#include "types/operator_kind.h"

#include <array>
#include <unordered_map>

#include "runestr/rune_str.h"

namespace types {

namespace {

struct OperatorTexts {
  std::string_view name;
  std::string_view member;
};

constexpr std::array<OperatorTexts, kOperatorKindCount> kTexts{{
#define OPERATOR_KIND(e, op, member) {op, member},
#include "types/operator_kinds.def"
#undef OPERATOR_KIND
}};

using OperatorNameMap = std::unordered_map<std::string_view, OperatorKind, runestr::NameHash, runestr::NameEq>;

// Built once on first use; function-local statics are thread-safe.
OperatorNameMap build_map(bool members) {
  OperatorNameMap map;
  // emplace keeps an existing entry, so if two kinds shared a text, the lower value would win.
  for (uint8_t i = 0; i < kOperatorKindCount; ++i)
    map.emplace(members ? kTexts[i].member : kTexts[i].name, static_cast<OperatorKind>(i));
  return map;
}

OperatorKind find(const OperatorNameMap& map, std::string_view text) {
  auto it = map.find(text);
  return it == map.end() ? OperatorKind::None : it->second;
}

}  // namespace

OperatorKind operator_kind_from_name(std::string_view text) {
  static const OperatorNameMap map = build_map(false);
  return find(map, text);
}

OperatorKind operator_kind_from_method_name(std::string_view text) {
  static const OperatorNameMap map = build_map(true);
  return find(map, text);
}

std::string_view operator_kind_name(OperatorKind kind) {
  auto i = static_cast<uint8_t>(kind);
  // None equals the count and has no row, so it gives an empty view.
  return i < kOperatorKindCount ? kTexts[i].name : std::string_view();
}

std::string_view operator_kind_method_name(OperatorKind kind) {
  auto i = static_cast<uint8_t>(kind);
  return i < kOperatorKindCount ? kTexts[i].member : std::string_view();
}

void operator_kind_display(std::string& sink, OperatorKind kind) {
  sink.append(operator_kind_method_name(kind));
}

}  // namespace types
