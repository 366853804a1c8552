// Constants, resourcestrings and initialised variables: a name inside the
// value of its own declaration, and the values hover shows.
#include <gtest/gtest.h>

#include "analysis/tests/units_fixture.h"

namespace analysis {
namespace {

using test::DefinitionCase;
using test::UnitsFixture;

constexpr std::string_view kOwnNames =
    "unit OwnNames;\n"
    "interface\n"
    "const S = 'outer';\n"
    "const A = 1;\n"
    "implementation\n"
    "const A = A + 1;\n"
    "resourcestring S = 'a' + S;\n"
    "const B: Integer = SizeOf(B);\n"
    "var P: Pointer = @P;\n"
    "procedure Run; begin end;\n"
    "end.\n";

TEST(NamesInTheirOwnValue, NavigateToTheDeclarationTheCompilerBinds) {
  UnitsFixture f("analysis_constant_own_names", {{"OwnNames.pas", kOwnNames}});
  const DefinitionCase cases[] = {
      {"a constant is declared after its value", "OwnNames.pas", "= A| + 1", "OwnNames.pas", "const |A = 1;"},
      {"a resourcestring before its value", "OwnNames.pas", "+ S|;", "OwnNames.pas", "resourcestring |S"},
      {"a typed constant before its value", "OwnNames.pas", "SizeOf(B|)", "OwnNames.pas", "const |B: Integer"},
      {"an initialised variable before its value", "OwnNames.pas", "@P|;", "OwnNames.pas", "var |P: Pointer"},
  };
  test::expect_definitions(f, cases);
  // Hover names the same declarations.
  const std::pair<std::string_view, std::string_view> hovers[] = {
      {"= A| + 1", "const A = 1"},
      {"+ S|;", "resourcestring S"},
      {"SizeOf(B|)", "const B: Integer"},
      {"@P|;", "var P: Pointer"},
  };
  types::SourceFile file = f.named("OwnNames.pas");
  for (const auto& [at, shown] : hovers) {
    std::optional<std::string> hover = f.hover_at(file, f.offset_of(file, at));
    ASSERT_TRUE(hover) << at;
    EXPECT_NE(hover->find(shown), std::string::npos) << at << ": " << *hover;
  }
}

constexpr std::string_view kWideConstants =
    "unit WideConstants;\n"
    "interface\n"
    "const Limit = 4000000000;\n"
    "const Mask = $FFFFFFFF;\n"
    "const Top = 2147483648;\n"
    "const Negated = -(-2147483647 - 1);\n"
    "const Huge = 5000000000;\n"
    "const Full = $FFFFFFFFFFFFFFFF;\n"
    "const Small = -5;\n"
    "const Low64 = -5000000000;\n"
    "const Bound = High(Cardinal);\n"
    "procedure Fill(X: Cardinal = $FFFFFFFF; Y: Integer = -1);\n"
    "implementation\n"
    "procedure Fill(X: Cardinal; Y: Integer); begin end;\n"
    "procedure Run;\n"
    "begin\n"
    "  Fill(Limit + Mask + Top + Negated + Huge + Full + Small + Low64 + Bound);\n"
    "end;\n"
    "end.\n";

TEST(ConstantsBeyondInteger, HoverShowsTheValueTheTypeGives) {
  UnitsFixture f("analysis_constant_wide", {{"WideConstants.pas", kWideConstants}});
  struct Row {
    std::string_view at;
    std::string_view shown;
  };
  const Row rows[] = {
      {"(Limit|", "const Limit = 4000000000"},
      {"+ Mask|", "const Mask = 4294967295"},
      {"+ Top|", "const Top = 2147483648"},
      {"+ Negated|", "const Negated = 2147483648"},
      {"+ Huge|", "const Huge = 5000000000"},
      {"+ Full|", "const Full = 18446744073709551615"},
      {"+ Small|", "const Small = -5"},
      {"+ Low64|", "const Low64 = -5000000000"},
      {"+ Bound|", "const Bound = 4294967295"},
      {"  Fill|(", "X: Cardinal = 4294967295; Y: Integer = -1"},
  };
  types::SourceFile file = f.named("WideConstants.pas");
  for (const Row& r : rows) {
    std::optional<std::string> hover = f.hover_at(file, f.offset_of(file, r.at));
    ASSERT_TRUE(hover) << r.at;
    EXPECT_NE(hover->find(r.shown), std::string::npos) << r.at << ": " << *hover;
  }
}

}  // namespace
}  // namespace analysis
