/*
 * Checks what document_outline reports for a unit's sections and its closing "end". Each case
 * builds a one-unit project from source text, and structure_of flattens the outline into strings
 * that are compared with the expected list. When the outline ends in an "end" item, its kind,
 * visibility, children and ranges are checked as well.
 */
#include "analysis/outline.h"

#include <gtest/gtest.h>

#include "analysis/tests/project_fixture.h"

namespace analysis {
namespace {

// The structural items of an outline, as "name line:character" of their
// start (zero-based), in outline order.
std::vector<std::string> structure_of(const std::vector<OutlineItem>& outline) {
  std::vector<std::string> out;
  for (const OutlineItem& item : outline) {
    // Declarations fall in other categories: the case that declares C and V expects neither of
    // them. Children are not visited, so only top-level items count.
    if (item.category != 1) continue;
    out.push_back(item.name.str() + " " + std::to_string(item.range.range.start_line) + ":" +
                  std::to_string(item.range.range.start_character));
  }
  return out;
}

// A unit's outline ends with its closing "end", at the keyword, after every
// section; a unit whose text stops before it has none.
TEST(DocumentOutline, TheUnitsClosingEndIsItsLastItem) {
  struct Case {
    const char* what;
    std::string_view text;
    std::vector<std::string> structure;
  };
  const Case cases[] = {
      {"a unit with its two sections", "unit U;\ninterface\nimplementation\nend.\n",
       {"unit U 0:5", "interface section 1:0", "implementation section 2:0", "end 3:0"}},
      {"with initialization and finalization",
       "unit U;\ninterface\nimplementation\ninitialization\n  ;\nfinalization\n  ;\n  end.\n",
       {"unit U 0:5", "interface section 1:0", "implementation section 2:0", "initialization section 3:0",
        "finalization section 5:0", "end 7:2"}},
      {"with declarations before it", "unit U;\ninterface\nconst C = 1;\nimplementation\nvar V: Integer;\nend.\n",
       {"unit U 0:5", "interface section 1:0", "implementation section 3:0", "end 5:0"}},
      {"without its end", "unit U;\ninterface\nimplementation\n",
       {"unit U 0:5", "interface section 1:0", "implementation section 2:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProjectFixture f("analysis_outline", "U in 'U.pas'", {{"U.pas", c.text}});
    std::vector<OutlineItem> outline = document_outline(f.db, f.project, f.files[0]);
    EXPECT_EQ(structure_of(outline), c.structure);
    // The unit without its "end" stops here, its last item being the implementation section.
    // Testing for an empty outline first keeps back() valid after a failed comparison.
    if (outline.empty() || outline.back().name.view() != "end") continue;
    const OutlineItem& end = outline.back();
    EXPECT_EQ(end.kind, 3);
    EXPECT_EQ(end.visibility, 7);
    EXPECT_TRUE(end.children.empty());
    // Three characters cover the keyword without its dot: for "  end." the range runs from 2 to 5.
    EXPECT_EQ(end.range.range.end_character - end.range.range.start_character, 3u);
    EXPECT_EQ(end.range.selection_range.start_character, end.range.range.start_character);
  }
}

}  // namespace
}  // namespace analysis
