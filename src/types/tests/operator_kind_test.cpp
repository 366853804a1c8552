/*
 * Checks the tables that link each operator kind to its source name and to the "&op_..." member
 * name it is stored under, in both directions, and then the rule that picks a stored name for
 * special class members. One sample table drives the text and case tests, while a loop over the
 * kind numbers covers the kinds the table leaves out.
 */
#include "types/operator_kind.h"

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "types/sym.h"

namespace types {
namespace {

std::string upper(std::string_view s) {
  std::string o(s);
  // The inner cast matters because std::toupper is undefined for negative values, which a plain
  // char can hold.
  for (char& c : o) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return o;
}
std::string lower(std::string_view s) {
  std::string o(s);
  for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return o;
}

struct OpRow {
  OperatorKind kind;
  const char* name;
  const char* member;
};

// The rows favour pairs whose two texts differ, such as Negative and "&op_UnaryNegation". The two
// Xor kinds are both listed because "&op_ExclusiveOr" belongs to the logical one and is easy to
// swap.
const OpRow kRows[] = {
    {OperatorKind::Implicit, "Implicit", "&op_Implicit"},
    {OperatorKind::Negative, "Negative", "&op_UnaryNegation"},
    {OperatorKind::Positive, "Positive", "&op_UnaryPlus"},
    {OperatorKind::Inc, "Inc", "&op_Increment"},
    {OperatorKind::Equal, "Equal", "&op_Equality"},
    {OperatorKind::NotEqual, "NotEqual", "&op_Inequality"},
    {OperatorKind::Add, "Add", "&op_Addition"},
    {OperatorKind::Divide, "Divide", "&op_Division"},
    {OperatorKind::LogicalXor, "LogicalXor", "&op_ExclusiveOr"},
    {OperatorKind::BitwiseXor, "BitwiseXor", "&op_BitwiseXor"},
    {OperatorKind::Assign, "Assign", "&op_Assign"},
};

TEST(OperatorKind, NumbersAndTexts) {
  // Pins the numeric values, so inserting or reordering a kind before one of these fails here.
  EXPECT_EQ(static_cast<int>(OperatorKind::Add), 16);
  EXPECT_EQ(static_cast<int>(OperatorKind::Assign), 35);
  EXPECT_EQ(static_cast<int>(OperatorKind::None), 36);
  for (const auto& r : kRows) {
    EXPECT_EQ(operator_kind_name(r.kind), r.name);
    EXPECT_EQ(operator_kind_method_name(r.kind), r.member);
    std::string shown;
    operator_kind_display(shown, r.kind);
    EXPECT_EQ(shown, r.member);
  }
}

TEST(OperatorKind, LookupsFoldCaseBothWays) {
  for (const auto& r : kRows) {
    for (const std::string& text : {std::string(r.name), upper(r.name), lower(r.name)})
      EXPECT_EQ(operator_kind_from_name(text), r.kind) << text;
    for (const std::string& text : {std::string(r.member), upper(r.member), lower(r.member)})
      EXPECT_EQ(operator_kind_from_method_name(text), r.kind) << text;
    // Each lookup knows only its own column.
    EXPECT_EQ(operator_kind_from_name(r.member), OperatorKind::None);
    EXPECT_EQ(operator_kind_from_method_name(r.name), OperatorKind::None);
  }
  // Every kind round-trips through both maps.
  for (uint8_t i = 0; i < kOperatorKindCount; ++i) {
    // Two kinds sharing a name would fail here, since a lookup can return only one of them.
    auto k = static_cast<OperatorKind>(i);
    EXPECT_EQ(operator_kind_from_name(operator_kind_name(k)), k);
    EXPECT_EQ(operator_kind_from_method_name(operator_kind_method_name(k)), k);
  }
}

TEST(OperatorKind, NonOperatorTexts) {
  // Near misses must not match: "op_Addition" lacks the ampersand, "&op_" is the bare prefix, and
  // "Add " shows that the lookups don't trim blanks.
  for (const char* text : {"", "Addition", "op_Addition", "&op_", "Add "}) {
    EXPECT_EQ(operator_kind_from_name(text), OperatorKind::None) << text;
    EXPECT_EQ(operator_kind_from_method_name(text), OperatorKind::None) << text;
  }
  EXPECT_TRUE(is_conversion_operator(OperatorKind::Explicit));
  EXPECT_FALSE(is_conversion_operator(OperatorKind::Negative));
}

TEST(SpecialMemberName, ByRoutineGroup) {
  struct Row {
    RoutineKind kind;
    const char* name;
    std::optional<std::string> stored;
  };
  // The routine group decides first: "Create" becomes "Create@" for a class constructor but gets
  // no special name for a plain one. Operator names go through the kind lookup, so "add" also
  // gives "&op_Addition", and an unknown operator name gives nothing.
  const Row rows[] = {
      {RoutineKind::ClassConstructor, "Create", "Create@"},
      {RoutineKind::ClassDestructor, "Destroy", "Destroy@"},
      {RoutineKind::ClassOperator, "Add", "&op_Addition"},
      {RoutineKind::ClassOperator, "add", "&op_Addition"},
      {RoutineKind::ClassOperator, "LogicalXor", "&op_ExclusiveOr"},
      {RoutineKind::ClassOperator, "Frobnicate", std::nullopt},
      {RoutineKind::Constructor, "Create", std::nullopt},
  };
  for (const auto& r : rows) {
    auto got = sym::special_member_name(sym::routine_kind_group(r.kind), r.name);
    // The explicit optional type gives both branches a common type, and got is read only when it
    // holds a value.
    EXPECT_EQ(got ? std::optional<std::string>(got->str()) : std::nullopt, r.stored) << r.name;
  }
  EXPECT_EQ(sym::routine_kind_group(RoutineKind::Function), 3);
}

}  // namespace
}  // namespace types
