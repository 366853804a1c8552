#include "analysis/implementations.h"

#include <set>

#include <gtest/gtest.h>

#include "analysis/tests/project_fixture.h"

namespace analysis {
namespace {

// UA declares the shapes and uses UB (a subclass) in its implementation;
// ULone derives from TShape but no unit of the program uses it.
constexpr std::string_view kImplementationUA =
    "unit UA;\n"
    "interface\n"
    "type\n"
    "  IShape = interface\n"
    "    procedure Draw;\n"
    "    function GetSize: Integer;\n"
    "    property Size: Integer read GetSize;\n"
    "  end;\n"
    "  IRound = interface(IShape)\n"
    "  end;\n"
    "  TShape = class(TObject, IShape)\n"
    "  public\n"
    "    procedure Draw; virtual; abstract;\n"
    "    function GetSize: Integer;\n"
    "    procedure Paint; virtual;\n"
    "    procedure Notify(var M); message 1;\n"
    "    property Size: Integer read GetSize;\n"
    "  end;\n"
    "  TCircle = class(TShape, IRound)\n"
    "  public\n"
    "    procedure Draw; override;\n"
    "    procedure Paint; override; abstract;\n"
    "    procedure Notify(var M); override;\n"
    "  end;\n"
    "  TRing = class(TCircle)\n"
    "  public\n"
    "    procedure Draw; override;\n"
    "    procedure Paint; override;\n"
    "  end;\n"
    "  TColor = (Red, Green);\n"
    "  TPoint = record\n"
    "    X: Integer;\n"
    "  end;\n"
    "var\n"
    "  Current: TShape;\n"
    "implementation\n"
    "uses UB;\n"
    "function TShape.GetSize: Integer; begin Result := 0; end;\n"
    "procedure TShape.Paint; begin end;\n"
    "procedure TShape.Notify(var M); begin end;\n"
    "procedure TCircle.Draw; begin end;\n"
    "procedure TCircle.Notify(var M); begin end;\n"
    "procedure TRing.Draw; begin end;\n"
    "procedure TRing.Paint; begin end;\n"
    "end.\n";

constexpr std::string_view kImplementationUB =
    "unit UB;\n"
    "interface\n"
    "uses UA;\n"
    "type\n"
    "  TSquare = class(TShape)\n"
    "  end;\n"
    "implementation\n"
    "end.\n";

constexpr std::string_view kULone =
    "unit ULone;\n"
    "interface\n"
    "uses UA;\n"
    "type\n"
    "  TLone = class(TShape)\n"
    "    procedure Paint; override;\n"
    "  end;\n"
    "implementation\n"
    "procedure TLone.Paint; begin end;\n"
    "end.\n";

struct ImplementationsFixture : test::ProjectFixture {
  types::Package package;

  // ULone lies beside the program, which does not use it.
  ImplementationsFixture()
      : ProjectFixture("analysis_implementations", "UA in 'UA.pas', UB in 'UB.pas'", {{"UA.pas", kImplementationUA}, {"UB.pas", kImplementationUB}}) {
    dir.write("ULone.pas", kULone);
    package = db.fetch<db::queries::Project_package>(project);
  }
  types::UnitInfo ua() { return db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("UA"), package})); }
  // The declarations of the implementations of the symbol `key` names in UA.
  std::vector<std::string> of(std::string_view key) {
    std::vector<std::string> out;
    for (const DeclTarget& t : find_implementations(db, ua(), types::SymKey::create(db, key), package)) {
      EXPECT_TRUE(t.location.file.value) << t.declaration;
      out.push_back(t.declaration);
    }
    return out;
  }
};

using Set = std::multiset<std::string>;

TEST(FindImplementations, TypesListThemselvesAndTheirSubclasses) {
  ImplementationsFixture f;
  // A class first, then its subclasses breadth first; TLone is reached by no uses clause.
  std::vector<std::string> shape = f.of("UA.TShape");
  ASSERT_EQ(shape.size(), 4u) << ::testing::PrintToString(shape);
  EXPECT_EQ(shape[0], "type TShape = class(TObject)");
  EXPECT_EQ(Set(shape.begin() + 1, shape.begin() + 3), (Set{"type TCircle = class(TShape)", "type TSquare = class(TShape)"}));
  EXPECT_EQ(shape[3], "type TRing = class(TCircle)");
  // An interface: the classes, never an interface.
  std::vector<std::string> ishape = f.of("UA.IShape");
  EXPECT_EQ(Set(ishape.begin(), ishape.end()),
            (Set{"type TShape = class(TObject)", "type TCircle = class(TShape)", "type TRing = class(TCircle)", "type TSquare = class(TShape)"}));
  struct Case {
    std::string_view key;
    std::vector<std::string> expected;
  };
  const Case only_itself[] = {
      {"UA.TPoint", {"type TPoint = record"}},
      {"UA.TColor", {"type TColor = Red..Green"}},
      {"UA.Current", {"var Current: TShape"}},
      {"UA", {"unit UA"}},
      {"UA.Gone", {}},
  };
  for (const Case& c : only_itself) EXPECT_EQ(f.of(c.key), c.expected) << c.key;
}

TEST(FindImplementations, MethodsListTheirOverridesAndImplementations) {
  ImplementationsFixture f;
  struct Case {
    std::string_view key;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Virtual: itself, then the overrides; the abstract TCircle.Paint is walked through.
      {"UA.TShape.Paint", {"procedure TShape.Paint", "procedure TRing.Paint"}},
      // Abstract virtual: only the overrides.
      {"UA.TShape.Draw", {"procedure TCircle.Draw", "procedure TRing.Draw"}},
      // An override that is not virtual itself: only the method.
      {"UA.TCircle.Draw", {"procedure TCircle.Draw"}},
      // A message method counts as dynamic.
      {"UA.TShape.Notify", {"procedure TShape.Notify(var M)", "procedure TCircle.Notify(var M)"}},
      {"UA.TShape.GetSize", {"function TShape.GetSize: Integer"}},
      // Interface members: the class members that implement them, abstract ones left out.
      {"UA.IShape.GetSize", {"function TShape.GetSize: Integer"}},
      {"UA.IShape.Size", {"property TShape.Size"}},
      {"UA.TShape.Size", {"property TShape.Size"}},
  };
  for (const Case& c : cases) EXPECT_EQ(f.of(c.key), c.expected) << c.key;
  std::vector<std::string> draw = f.of("UA.IShape.Draw");
  EXPECT_EQ(Set(draw.begin(), draw.end()), (Set{"procedure TCircle.Draw", "procedure TRing.Draw"}));
}

TEST(FindImplementations, ATargetCarriesTheDeclarationsLocation) {
  ImplementationsFixture f;
  std::vector<DeclTarget> targets =
      find_implementations(f.db, f.ua(), types::SymKey::create(f.db, "UA.TRing.Paint"), f.package);
  ASSERT_EQ(targets.size(), 1u);
  const db::DeclLocation& at = targets[0].location;
  const std::string& text = f.db.SourceFile_text(at.file);
  const source::LineMap& lines = f.db.SourceFile_line_map(at.file);
  uint32_t start = *lines.offset_of(at.selection_range.start_line, at.selection_range.start_character);
  EXPECT_EQ(text.substr(start, 5), "Paint");
  // The implementation heading: the latest declaration of the method.
  EXPECT_EQ(at.selection_range.start_line, lines.line_col_of(uint32_t(text.find("procedure TRing.Paint;"))).line);
}

}  // namespace
}  // namespace analysis
