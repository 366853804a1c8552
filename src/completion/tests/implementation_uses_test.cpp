// Completion after "X." where X's type comes from a unit the implementation
// section's uses clause brings in, in a routine and a method declared in the
// interface: the members are those offered with the uses in the interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/tests/project_fixture.h"
#include "completion/completion.h"

namespace completion {
namespace impl_uses_completion {

constexpr std::string_view kShapesUnit =
    "unit Shapes;\n"
    "interface\n"
    "type\n"
    "  TPoint = record\n"
    "    X, Y: Integer;\n"
    "  end;\n"
    "  TShape = class\n"
    "  public\n"
    "    Origin: TPoint;\n"
    "    procedure Draw; virtual;\n"
    "  end;\n"
    "  TShapeHelper = class helper for TShape\n"
    "    function Area: Integer;\n"
    "  end;\n"
    "  TBox<T> = class\n"
    "    Item: T;\n"
    "  end;\n"
    "implementation\n"
    "procedure TShape.Draw; begin end;\n"
    "function TShapeHelper.Area: Integer; begin Result := 0; end;\n"
    "end.\n";

// Main with the uses clause in one section and `statement` in the bodies of
// Run and of TRunner.Go.
std::string main_with(bool in_implementation, std::string_view run_statement, std::string_view go_statement) {
  const std::string uses = "uses Shapes;\n";
  return "unit Main;\ninterface\n" + (in_implementation ? std::string() : uses) +
         "type\n  TRunner = class\n    procedure Go;\n  end;\nprocedure Run;\n"
         "implementation\n" +
         (in_implementation ? uses : std::string()) +
         "procedure Run;\nvar\n  Shape: TShape;\n  P: TPoint;\n  Box: TBox<Integer>;\nbegin\n  " +
         std::string(run_statement) +
         "\nend;\n"
         "procedure TRunner.Go;\nvar\n  S: TShape;\nbegin\n  " +
         std::string(go_statement) + "\nend;\nend.\n";
}

struct CompletionCase {
  std::string_view run_statement;  // "|" marks the cursor in one of the two
  std::string_view go_statement;
  std::vector<std::string> expected;
};

class ImplUsesCompletion : public ::testing::TestWithParam<bool> {};

TEST_P(ImplUsesCompletion, MembersAfterADot) {
  const CompletionCase cases[] = {
      {"Shape.|", "", {"Draw", "Origin", "Area"}},
      {"Shape.Origin.|", "", {"X", "Y"}},
      {"P.|", "", {"X", "Y"}},
      {"Box.|", "", {"Item"}},
      {"", "S.|", {"Draw", "Origin", "Area"}},
  };
  for (const CompletionCase& c : cases) {
    std::string text = main_with(GetParam(), c.run_statement, c.go_statement);
    std::size_t at = text.find('|');
    ASSERT_NE(at, std::string::npos);
    text.erase(at, 1);
    analysis::test::ProjectFixture f(GetParam() ? "completion_impl_uses_impl" : "completion_impl_uses_intf",
                                     "Shapes in 'Shapes.pas', Main in 'Main.pas'",
                                     {{"Shapes.pas", kShapesUnit}, {"Main.pas", text}});
    types::SourceFile main = f.files[1];
    f.db.set_kibitz(db::Kibitz{f.unit_of(main), {main, uint32_t(at)}, db::KibitzMode::Completion});
    std::vector<CompletionItem> items = completions_at(f.db, f.project, main, CompletionOptions{});
    f.db.set_kibitz(std::nullopt);
    std::vector<std::string> labels;
    for (const CompletionItem& item : items)
      if (item.kind != kKindKeyword) labels.emplace_back(item.label.view());
    EXPECT_THAT(labels, ::testing::IsSupersetOf(c.expected)) << c.run_statement << c.go_statement;
  }
}

INSTANTIATE_TEST_SUITE_P(UsesClause, ImplUsesCompletion, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InImplementation" : "InInterface";
                         });

}  // namespace impl_uses_completion
}  // namespace completion
