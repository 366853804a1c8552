// A class declared forward and completed later in its type section is one
// symbol whose declaration is the full one: every feature answers there as
// for a class declared once.
#include <gtest/gtest.h>

#include <atomic>

#include "analysis/entries.h"
#include "analysis/hierarchy.h"
#include "analysis/hover.h"
#include "analysis/implementations.h"
#include "analysis/outline.h"
#include "analysis/symbols.h"
#include "analysis/tests/link_bytes.h"
#include "analysis/tests/project_fixture.h"

namespace analysis {
namespace {

constexpr std::string_view kLines =
    "unit Lines;\n"
    "interface\n"
    "type\n"
    "  TBasket = class\n"
    "    procedure Fill; virtual;\n"
    "  end;\n"
    "  TLine = class;\n"
    "  TNode<T> = class;\n"
    "  TLone = class;\n"
    "  TShelf = class\n"
    "    Line: TLine;\n"
    "    Node: TNode<Integer>;\n"
    "  end;\n"
    "  TLine = class(TBasket)\n"
    "    procedure Fill; override;\n"
    "  end;\n"
    "  TNode<T> = class(TBasket)\n"
    "    Value: T;\n"
    "  end;\n"
    "  TPlain = class(TBasket)\n"
    "    procedure Fill; override;\n"
    "  end;\n"
    "  TLongLine = class(TLine)\n"
    "  end;\n"
    "  TLongPlain = class(TPlain)\n"
    "  end;\n"
    "implementation\n"
    "procedure TBasket.Fill; begin end;\n"
    "procedure TLine.Fill; begin end;\n"
    "procedure TPlain.Fill; begin end;\n"
    "end.\n";

struct ForwardFixture : test::ProjectFixture {
  types::SourceFile lines;

  ForwardFixture() : ProjectFixture("analysis_forward", "Lines in 'Lines.pas'", {{"Lines.pas", kLines}}), lines(files[0]) {}

  // The line on which the needle ends. Needles such as "  TLine = class(" include the parenthesis
  // because the forward declaration reads "class;" and would otherwise match first.
  uint32_t line_of(std::string_view needle) { return db.SourceFile_line_map(lines).line_col_of(offset_of(lines, needle)).line; }
  // Runs `entry` with the cursor at `offset` in `mode`.
  template <class Entry>
  auto at_cursor(uint32_t offset, db::KibitzMode mode, Entry entry) {
    // The entry takes no cursor of its own, so it must run between these two calls. Its result is
    // kept in a local of its own type, which lets the cursor be cleared before the answer is
    // returned.
    db.set_kibitz(db::Kibitz{unit_of(lines), {lines, offset}, mode});
    auto out = entry();
    db.set_kibitz(std::nullopt);
    return out;
  }
};

// Each row is put through hover, definition, type hierarchy and implementation, and all of them
// must agree on one declaration. The two leading spaces in needles like "  TLine" keep the field
// type in "Line: TLine" from counting as an occurrence, so occurrence 2 is the full declaration.
TEST(ForwardDeclaredClass, EveryPositionRequestAnswersAtTheFullDeclaration) {
  ForwardFixture f;
  struct Case {
    const char* what;
    std::string_view needle;  // the cursor just after its occurrence
    int occurrence;
    std::string_view target;  // the text that ends on the declaration's line
    std::string_view name;
    std::string_view declaration;
    std::size_t implementations;  // the class and its subclasses
  };
  const Case cases[] = {
      {"a class declared once", "  TPlain", 1, "  TPlain = class(", "TPlain", "type TPlain = class(TBasket)", 2},
      {"the full declaration of a forward-declared class", "  TLine", 2, "  TLine = class(", "TLine",
       "type TLine = class(TBasket)", 2},
      {"its forward declaration", "  TLine", 1, "  TLine = class(", "TLine", "type TLine = class(TBasket)", 2},
      {"a use between the two", "Line: TLine", 1, "  TLine = class(", "TLine", "type TLine = class(TBasket)", 2},
      {"the full declaration of a generic class declared forward", "  TNode", 2, "  TNode<T> = class(", "TNode",
       "type TNode<T> = class(TBasket)", 1},
      {"its forward declaration", "  TNode", 1, "  TNode<T> = class(", "TNode", "type TNode<T> = class(TBasket)", 1},
      {"a forward declaration never completed", "  TLone", 1, "  TLone", "TLone", "type TLone = class", 1},
  };
  types::Package package = f.db.fetch<db::queries::Project_package>(f.project);
  // The body is a lambda called on the spot: a failed ASSERT returns only from the lambda, so the
  // remaining cases still run.
  for (const Case& c : cases) [&] {
    SCOPED_TRACE(testing::Message() << c.what << ": " << c.needle << " #" << c.occurrence);
    const uint32_t cursor = f.offset_of(f.lines, c.needle, c.occurrence);
    const uint32_t line = f.line_of(c.target);
    auto expect_at_declaration = [&](const DeclLocation& location, const char* feature) {
      EXPECT_EQ(location.file, f.lines) << feature;
      EXPECT_EQ(location.selection_range.start_line, line) << feature;
      EXPECT_EQ(f.selected(location), c.name) << feature;
    };

    std::optional<std::string> hover = f.at_cursor(cursor, db::KibitzMode::Hover, [&] {
      return hover_text(f.db, f.project, f.lines, &test::link_bytes);
    });
    // The whole text is compared, so a hover that showed the bare forward form "type TLine =
    // class" would fail even though it names the right class.
    EXPECT_EQ(hover, "\n```pascal\n" + std::string(c.declaration) + "\n```\n");

    std::vector<DeclTarget> definition =
        f.at_cursor(cursor, db::KibitzMode::Definition, [&] { return definition_targets(f.db, f.project, f.lines); });
    ASSERT_EQ(definition.size(), 1u);
    expect_at_declaration(definition[0].location, "definition");
    EXPECT_EQ(definition[0].declaration, c.declaration);

    std::optional<KibitzItem> prepared = f.at_cursor(
        cursor, db::KibitzMode::TypeHierarchy, [&] { return prepare_type_hierarchy(f.db, f.project, f.lines); });
    ASSERT_TRUE(prepared);
    expect_at_declaration(prepared->location, "type hierarchy");

    // Finding implementations takes two steps. Only the first needs the cursor, to name the
    // symbol; the search then works from the item's unit and key across the package, after the
    // cursor has been cleared.
    std::optional<KibitzItem> item = f.at_cursor(cursor, db::KibitzMode::Implementation,
                                                 [&] { return symbols_at_cursor(f.db, f.project, f.lines); });
    ASSERT_TRUE(item);
    std::vector<DeclTarget> found = find_implementations(f.db, item->unit, item->key, package);
    // The class itself counts and comes first, which is why found[0] is checked against the
    // declaration. TLine gives 2 with TLongLine, while TNode and TLone have no subclass and give
    // 1.
    ASSERT_EQ(found.size(), c.implementations);
    expect_at_declaration(found[0].location, "implementation");
  }();
}

TEST(ForwardDeclaredClass, OutlineAndWorkspaceSymbolsShowTheFullDeclaration) {
  ForwardFixture f;
  struct Case {
    std::string_view name;
    std::string_view target;  // the text that ends on the declaration's line
    std::vector<std::string> members;
  };
  const Case cases[] = {
      {"TPlain", "  TPlain = class(", {"Fill"}},
      {"TLine", "  TLine = class(", {"Fill"}},
      {"TNode<T>", "  TNode<T> = class(", {"Value"}},
  };
  std::vector<OutlineItem> outline = document_outline(f.db, f.project, f.lines);
  std::atomic<bool> cancel{false};
  for (const Case& c : cases) [&] {
    SCOPED_TRACE(c.name);
    const uint32_t line = f.line_of(c.target);
    auto item = std::find_if(outline.begin(), outline.end(), [&](const OutlineItem& i) { return i.name.view() == c.name; });
    ASSERT_NE(item, outline.end());
    EXPECT_EQ(item->range.selection_range.start_line, line);
    // A file value of 0 marks a position that is not set: the forward declaration must not show up
    // as a second place of the class.
    EXPECT_EQ(item->second_range.file.value, 0u) << "one declaration, as for a class declared once";
    std::vector<std::string> members;
    for (const OutlineItem& child : item->children) members.push_back(child.name.str());
    EXPECT_EQ(members, c.members);

    // The search text is cut before the type parameters, so TNode<T> is looked up as TNode. For a
    // name without "<", find gives npos and substr keeps the whole name.
    std::optional<std::vector<db::UnitSymbol>> hits =
        workspace_symbols(f.db, f.project, c.name.substr(0, c.name.find('<')), kDefaultSymbolLimit, cancel);
    ASSERT_TRUE(hits);
    // The search may return other symbols too, so the hit is picked by its full name, type
    // parameters included, and by having no container, which rules out members.
    auto hit = std::find_if(hits->begin(), hits->end(),
                            [&](const db::UnitSymbol& s) { return !s.container && s.name.view() == c.name; });
    ASSERT_NE(hit, hits->end());
    EXPECT_EQ(hit->first_location.file.value, 0u) << "one declaration, as for a class declared once";
    EXPECT_EQ(hit->latest_location.selection_range.start_line, line);
  }();
}

}  // namespace
}  // namespace analysis
