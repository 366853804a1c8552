// Names reached through a unit that the implementation section's uses clause
// brings in: the unit Main uses Shapes either from its interface or from its
// implementation, and every case must answer alike in both. The declarations
// that lie in the implementation section belong to routines and a method
// declared in the interface, so their local scopes hang below types the
// interface's analysis made.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/entries.h"
#include "analysis/hierarchy.h"
#include "analysis/hover.h"
#include "analysis/implementations.h"
#include "analysis/tests/link_bytes.h"
#include "analysis/tests/project_fixture.h"

namespace analysis {
namespace impl_uses {

// Draw is virtual in TShape and overridden in two subclasses, which gives the implementation test
// its three results. The routines of the interface have bodies here as well, so a name can stand
// at two places and a target must say which one it means.
constexpr std::string_view kShapes =
    "unit Shapes;\n"
    "interface\n"
    "type\n"
    "  TKind = (kRound, kSquare);\n"
    "  TPoint = record\n"
    "    X, Y: Integer;\n"
    "  end;\n"
    "  TShape = class\n"
    "  public\n"
    "    type\n"
    "      TInner = class\n"
    "        Depth: Integer;\n"
    "      end;\n"
    "  public\n"
    "    Kind: TKind;\n"
    "    Origin: TPoint;\n"
    "    constructor Create;\n"
    "    class function Make: TShape;\n"
    "    procedure Draw; virtual;\n"
    "  end;\n"
    "  TCircle = class(TShape)\n"
    "  public\n"
    "    procedure Draw; override;\n"
    "  end;\n"
    "  TSquare = class(TShape)\n"
    "  public\n"
    "    procedure Draw; override;\n"
    "  end;\n"
    "  TShapeHelper = class helper for TShape\n"
    "    function Area: Integer;\n"
    "  end;\n"
    "  TBox<T> = class\n"
    "    Item: T;\n"
    "  end;\n"
    "const\n"
    "  MaxSize = 10;\n"
    "function MakeShape: TShape;\n"
    "implementation\n"
    "constructor TShape.Create; begin end;\n"
    "class function TShape.Make: TShape; begin Result := nil; end;\n"
    "procedure TShape.Draw; begin end;\n"
    "procedure TCircle.Draw; begin inherited Draw; end;\n"
    "procedure TSquare.Draw; begin end;\n"
    "function TShapeHelper.Area: Integer; begin Result := 0; end;\n"
    "function MakeShape: TShape; begin Result := nil; end;\n"
    "end.\n";

// Main with `uses Shapes;` in its interface or in its implementation section.
std::string main_unit(bool in_implementation) {
  // The clause is 15 characters long and appears exactly once, so both variants have the same
  // length. Only the text between the two possible places shifts; the routine bodies, where the
  // cursors stand, have equal offsets in both.
  const std::string uses = "uses\n  Shapes;\n";
  return "unit Main;\n"
         "interface\n" +
         (in_implementation ? std::string() : uses) +
         "type\n"
         "  TRunner = class\n"
         "    procedure Go;\n"
         "  end;\n"
         "procedure Run;\n"
         "implementation\n" +
         (in_implementation ? uses : std::string()) +
         "procedure Run;\n"
         "type\n"
         "  PShape = ^TShape;\n"
         "const\n"
         "  Corner: TPoint = (X: 1; Y: 2);\n"
         "var\n"
         "  Shape: TShape;\n"
         "  PS: PShape;\n"
         "  P: TPoint;\n"
         "  Box: TBox<Integer>;\n"
         "  Inner: TShape.TInner;\n"
         "  K: TKind;\n"
         "  N: Integer;\n"
         "begin\n"
         "  Shape.Draw;\n"
         "  Shape.Origin.X := P.Y;\n"
         "  N := Shape.Area;\n"
         "  N := Box.Item;\n"
         "  N := Inner.Depth;\n"
         "  PS^.Draw;\n"
         "  N := Corner.X;\n"
         "  K := TKind.kSquare;\n"
         "  K := Shape.Kind;\n"
         "  N := Shapes.MaxSize;\n"
         "  MakeShape.Draw;\n"
         "  TShape.Make.Draw;\n"
         "  TShape.Create;\n"
         "end;\n"
         "\n"
         "procedure TRunner.Go;\n"
         "var\n"
         "  S: TShape;\n"
         "\n"
         "  procedure Nested;\n"
         "  var\n"
         "    C: TCircle;\n"
         "  begin\n"
         "    C.Draw;\n"
         "  end;\n"
         "\n"
         "begin\n"
         "  S.Draw;\n"
         "  Nested;\n"
         "end;\n"
         "end.\n";
}

// A project of two units in which the parameter decides only where Main has its uses clause. Its
// methods each set a cursor in Main, run one request and clear the cursor, so a test can call them
// in any order on the same fixture.
struct ImplUsesFixture : test::ProjectFixture {
  types::SourceFile shapes, main;

  explicit ImplUsesFixture(bool in_implementation)
      : ProjectFixture(in_implementation ? "analysis_impl_uses_impl" : "analysis_impl_uses_intf",
                       "Shapes in 'Shapes.pas', Main in 'Main.pas'",
                       {{"Shapes.pas", kShapes}, {"Main.pas", main_unit(in_implementation)}}),
        shapes(files[0]),
        main(files[1]) {}

  void set_cursor(uint32_t offset, db::KibitzMode mode) { db.set_kibitz(db::Kibitz{unit_of(main), {main, offset}, mode}); }
  // Serves both definition and type definition: the call is the same, and the mode stored with the
  // cursor selects the answer.
  std::vector<DeclTarget> targets(uint32_t offset, db::KibitzMode mode) {
    set_cursor(offset, mode);
    std::vector<DeclTarget> out = definition_targets(db, project, main);
    db.set_kibitz(std::nullopt);
    return out;
  }
  std::optional<std::string> hover(uint32_t offset) {
    set_cursor(offset, db::KibitzMode::Hover);
    std::optional<std::string> out = hover_text(db, project, main, &test::link_bytes);
    db.set_kibitz(std::nullopt);
    return out;
  }
  std::optional<KibitzItem> item(uint32_t offset, db::KibitzMode mode) {
    set_cursor(offset, mode);
    // TypeHierarchy mode goes to the hierarchy's own preparation, and another mode to the general
    // lookup; implementations relies on the latter with Implementation mode.
    std::optional<KibitzItem> out = mode == db::KibitzMode::TypeHierarchy ? prepare_type_hierarchy(db, project, main)
                                                                         : symbols_at_cursor(db, project, main);
    db.set_kibitz(std::nullopt);
    return out;
  }
  // The declarations of the implementations of the symbol at the cursor.
  std::vector<std::string> implementations(uint32_t offset) {
    // Two stages: the cursor is first turned into a unit and a key, and item clears it before the
    // search begins. The search then works from the key alone.
    std::optional<KibitzItem> at = item(offset, db::KibitzMode::Implementation);
    std::vector<std::string> out;
    // An unresolved cursor gives an empty list, the same as a symbol without implementations; the
    // cases below all expect at least one entry, so either one fails.
    if (!at) return out;
    types::Package package = db.fetch<db::queries::Project_package>(project);
    for (const DeclTarget& t : find_implementations(db, at->unit, at->key, package)) out.push_back(t.declaration);
    return out;
  }
};

// The cursor stands at the "|" of `at` in Main; definition selects the name
// at the "|" of `target` in Shapes, and the hover's declaration holds `hover`.
struct ImplUsesCase {
  const char* what;
  std::string_view at;
  std::string_view target;
  // Only a part of the hover is compared, so the leading keyword and the qualifying type may be
  // left out.
  std::string_view hover;
};

// The cursor stands at the end of a name, while a target marks its start. "function |MakeShape:
// TShape; begin" needs its "; begin" to mean the body, since the heading in the interface reads
// the same up to the semicolon. The leading spaces in "  Shape.Draw|;" keep it from matching
// inside MakeShape.Draw. Box.Item expects "Item: Integer" though the field is declared as T,
// because the hover fills in the type argument.
constexpr ImplUsesCase kDefinitionCases[] = {
    {"a virtual method through a local variable", "  Shape.Draw|;", "procedure TShape.|Draw; begin", "procedure TShape.Draw"},
    {"a record field through a field", "Shape.Origin.X| :=", "    |X, Y: Integer", "X: Integer"},
    {"a field through a local variable", "Shape.Origin|.X", "    |Origin: TPoint", "Origin: TPoint"},
    {"a record field through a local record", "P.Y|;", "X, |Y: Integer", "Y: Integer"},
    {"a class helper's method", "Shape.Area|;", "function TShapeHelper.|Area", "function TShapeHelper.Area: Integer"},
    {"a field of a generic instance", "Box.Item|;", "    |Item: T", "Item: Integer"},
    {"a nested type in a declaration", "Inner: TShape.TInner|;", "      |TInner = class", "TInner = class"},
    {"a field of a nested type", "Inner.Depth|;", "        |Depth: Integer", "Depth: Integer"},
    {"a method through a pointer of a local type section", "PS^.Draw|;", "procedure TShape.|Draw; begin",
     "procedure TShape.Draw"},
    {"a record field of a typed constant", "Corner.X|;", "    |X, Y: Integer", "X: Integer"},
    {"an enumeration value through its type", "TKind.kSquare|;", "kRound, |kSquare", "kSquare"},
    {"an enumeration-typed field", "Shape.Kind|;", "    |Kind: TKind", "Kind: TKind"},
    {"a constant through the unit's name", "Shapes.MaxSize|;", "  |MaxSize = 10", "MaxSize = 10"},
    {"a method through a routine's result", "MakeShape.Draw|;", "procedure TShape.|Draw; begin",
     "procedure TShape.Draw"},
    {"a routine of the unit", "MakeShape|.Draw", "function |MakeShape: TShape; begin", "function MakeShape: TShape"},
    {"a method through a class function's result", "TShape.Make.Draw|;", "procedure TShape.|Draw; begin",
     "procedure TShape.Draw"},
    {"a class function through its type", "TShape.Make|.Draw", "class function TShape.|Make", "class function TShape.Make"},
    {"a constructor through its type", "TShape.Create|;", "constructor TShape.|Create", "constructor TShape.Create"},
    {"a method of a class declared in the interface", "  S.Draw|;", "procedure TShape.|Draw; begin",
     "procedure TShape.Draw"},
    {"a method in a nested routine", "C.Draw|;", "procedure TCircle.|Draw", "procedure TCircle.Draw"},
};

// The parameter is the in_implementation flag of the fixture, so each test below runs once for
// either place of the uses clause.
class ImplUses : public ::testing::TestWithParam<bool> {};

TEST_P(ImplUses, MembersNavigateAndHover) {
  ImplUsesFixture f(GetParam());
  for (const ImplUsesCase& c : kDefinitionCases) {
    SCOPED_TRACE(std::string(c.what) + " @ " + std::string(c.at));
    uint32_t offset = f.offset_of(f.main, c.at);
    std::vector<DeclTarget> targets = f.targets(offset, db::KibitzMode::Definition);
    // Not fatal, so that the hover and the remaining cases are still checked when the definition
    // is missing; the condition below guards the access to the first target.
    EXPECT_EQ(targets.size(), 1u) << "definition";
    if (targets.size() == 1) {
      EXPECT_EQ(targets[0].location.file, f.shapes);
      // The location is turned back into an offset and must equal the marked start of the name, so
      // a target on the right line but the wrong word fails.
      EXPECT_EQ(f.selection_offset(targets[0].location), f.offset_of(f.shapes, c.target));
    }
    std::optional<std::string> hover = f.hover(offset);
    EXPECT_TRUE(hover) << "hover";
    if (hover) {
      EXPECT_NE(hover->find(c.hover), std::string::npos) << *hover;
    }
  }
}

// Type definition: the cursor on a variable or constant goes to its type.
struct ImplUsesTypeCase {
  std::string_view at;
  std::string_view target;
};

// The cursor stands on the variable before the dot, not on the member after it. A variable of type
// TBox<Integer> leads to the generic declaration TBox<T>, as the instance has no text of its own,
// and Inner leads to the type nested in TShape.
TEST_P(ImplUses, TypeDefinitionReachesTheDeclaredType) {
  ImplUsesFixture f(GetParam());
  const ImplUsesTypeCase cases[] = {
      {"  Shape|.Draw;", "  |TShape = class"},
      {"P|.Y;", "  |TPoint = record"},
      {"Corner|.X;", "  |TPoint = record"},
      {"Box|.Item;", "  |TBox<T> = class"},
      {"Inner|.Depth;", "      |TInner = class"},
      {"K| := TKind", "  |TKind = ("},
      {"  S|.Draw;", "  |TShape = class"},
  };
  for (const ImplUsesTypeCase& c : cases) {
    SCOPED_TRACE(std::string(c.at));
    std::vector<DeclTarget> targets = f.targets(f.offset_of(f.main, c.at), db::KibitzMode::TypeDefinition);
    // Fatal, because the first target is read right after it.
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].location.file, f.shapes);
    EXPECT_EQ(f.selection_offset(targets[0].location), f.offset_of(f.shapes, c.target));
  }
}

// Implementation at a call site: a virtual method lists itself and its
// overrides, an override that is not virtual itself only itself.
TEST_P(ImplUses, ImplementationsOfACalledMethod) {
  ImplUsesFixture f(GetParam());
  // The declarations carry the class that owns each body, which tells the three Draw methods
  // apart.
  const std::vector<std::string> virtual_draw{"procedure TShape.Draw", "procedure TCircle.Draw",
                                              "procedure TSquare.Draw"};
  struct Case {
    std::string_view at;
    std::vector<std::string> expected;
  };
  // The list follows the declared type before the dot: MakeShape returns a TShape and gets all
  // three methods, while C is a TCircle, whose Draw is marked override and not virtual.
  const Case cases[] = {
      {"  Shape.Draw|;", virtual_draw},
      {"  S.Draw|;", virtual_draw},
      {"MakeShape.Draw|;", virtual_draw},
      {"C.Draw|;", {"procedure TCircle.Draw"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found = f.implementations(f.offset_of(f.main, c.at));
    // Both lists are sorted, so the order of the search is not checked here. A duplicate or an
    // extra entry still fails, as the vectors must agree in length.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.at;
  }
}

// Type hierarchy starts from the member or type at the cursor.
TEST_P(ImplUses, TypeHierarchyPreparesTheSymbol) {
  ImplUsesFixture f(GetParam());
  struct Case {
    std::string_view at;
    std::string_view name;
    // The container is the full path of the enclosing scope: the unit for TShape itself, and the
    // unit with the class for a method or a nested type.
    std::string_view container;
  };
  const Case cases[] = {
      {"  Shape.Draw|;", "Draw", "Shapes.TShape"},
      {"C.Draw|;", "Draw", "Shapes.TCircle"},
      {"Inner: TShape.TInner|;", "TInner", "Shapes.TShape"},
      {"Shape: TShape|;", "TShape", "Shapes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at));
    std::optional<KibitzItem> item = f.item(f.offset_of(f.main, c.at), db::KibitzMode::TypeHierarchy);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name.view(), c.name);
    // An absent container becomes an empty string, which matches no case and so fails with a
    // readable comparison.
    EXPECT_EQ(item->container.value_or(""), c.container);
    EXPECT_EQ(item->location.file, f.shapes);
  }
}

// The function names the two runs after the place of the uses clause, so a failure reads
// InInterface or InImplementation rather than an index. The test library requires these names to
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(UsesClause, ImplUses, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InImplementation" : "InInterface";
                         });

}  // namespace impl_uses
}  // namespace analysis
