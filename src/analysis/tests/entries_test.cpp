/*
 * Checks definition targets, position conversion, containing declarations and key lookup against a
 * small project in which UB uses types that UA declares. The cursor is state held by the database,
 * not an argument of the query: the fixture sets it, runs the query and clears it again, so one
 * database can answer several questions in turn. Cursors and expected lines are found by searching
 * the source text, which ties the tests to the exact spelling and layout of the two unit texts.
 */
#include "analysis/entries.h"

#include <gtest/gtest.h>

#include "analysis/tests/project_fixture.h"
#include "types/unit.h"

namespace analysis {
namespace {

constexpr std::string_view kUA =
    "unit UA;\n"
    "interface\n"
    "type\n"
    "  TA = class\n"
    "    procedure Foo;\n"
    "  end;\n"
    "  TFoo = record\n"
    "    X: Integer;\n"
    "  end;\n"
    "  IBar = interface\n"
    "    procedure Baz;\n"
    "  end;\n"
    "implementation\n"
    "\n"
    "procedure TA.Foo;\n"
    "begin\n"
    "end;\n"
    "\n"
    "end.\n";

constexpr std::string_view kUB =
    "unit UB;\n"
    "interface\n"
    "uses UA;\n"
    "var\n"
    "  V: TFoo;\n"
    "  B: IBar;\n"
    "  { a comment }\n"
    "implementation\n"
    "end.\n";

// A program App with the units UA and UB next to it.
struct EntriesFixture : test::ProjectFixture {
  // Taken from the base's files by index, so their order must match the list of texts handed to
  // the base constructor.
  types::SourceFile ua, ub;

  EntriesFixture()
      : ProjectFixture("analysis_entries", "UA in 'UA.pas', UB in 'UB.pas'", {{"UA.pas", kUA}, {"UB.pas", kUB}}),
        ua(files[0]),
        ub(files[1]) {}
  // The cursor has to be in the database before the call, since definition_targets is told only
  // the file. It is cleared afterwards so that later queries on the same database run without it.
  std::vector<DeclTarget> definition(types::SourceFile file, uint32_t offset,
                                     sema::KibitzMode mode = sema::KibitzMode::Definition) {
    types::UnitInfo unit = unit_of(file);
    db.set_kibitz(db::Kibitz{unit, {file, offset}, mode});
    std::vector<DeclTarget> out = definition_targets(db, project, file);
    db.set_kibitz(std::nullopt);
    return out;
  }
  // Gives the line on which the needle ends, not where it begins; a needle that ends in a line
  // break would give the following line.
  uint32_t line_of(types::SourceFile file, std::string_view needle) {
    return db.SourceFile_line_map(file).line_col_of(offset_of(file, needle)).line;
  }
};

TEST(DefinitionTargets, FindTheDeclarationAtTheCursor) {
  EntriesFixture f;
  struct Case {
    const char* what;
    types::SourceFile EntriesFixture::*file;
    std::string_view needle;
    int occurrence;
    types::SourceFile EntriesFixture::*target_file;
    std::string_view target_name;
    std::string_view target_line;  // the text that ends on the target's line
  };
  const Case cases[] = {
      {"a uses-clause name gives that unit", &EntriesFixture::ub, "uses UA", 1, &EntriesFixture::ua, "UA", "unit UA"},
      {"a type name gives the type", &EntriesFixture::ub, "V: TFoo", 1, &EntriesFixture::ua, "TFoo", "TFoo = record"},
      {"the implementation heading gives the declaration in the class", &EntriesFixture::ua, "procedure TA.Foo", 1,
       &EntriesFixture::ua, "Foo", "    procedure Foo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DeclTarget> targets = f.definition(f.*c.file, f.offset_of(f.*c.file, c.needle, c.occurrence));
    // An assertion, since the checks below index targets[0]; a failure here also ends the test
    // before the remaining cases run.
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].location.file, f.*c.target_file);
    EXPECT_EQ(f.selected(targets[0].location), c.target_name);
    EXPECT_EQ(targets[0].location.selection_range.start_line, f.line_of(f.*c.target_file, c.target_line));
  }
}

TEST(DefinitionTargets, TypeDefinitionOfAVariableGivesItsType) {
  EntriesFixture f;
  std::vector<DeclTarget> targets = f.definition(f.ub, f.offset_of(f.ub, "  V"), sema::KibitzMode::TypeDefinition);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(f.selected(targets[0].location), "TFoo");
  EXPECT_NE(targets[0].declaration.find("TFoo"), std::string::npos) << targets[0].declaration;
}

TEST(DefinitionTargets, NothingInACommentOrBetweenDeclarations) {
  EntriesFixture f;
  EXPECT_TRUE(f.definition(f.ub, f.offset_of(f.ub, "{ a com")).empty());
  // The offset after the line break is column 0 of the next line, in front of the indentation of
  // V, so the cursor touches no name.
  EXPECT_TRUE(f.definition(f.ub, f.offset_of(f.ub, "var\n")).empty());
  // A cursor past the end: the parse ends without a stop.
  EXPECT_TRUE(f.definition(f.ub, uint32_t(f.db.SourceFile_text(f.ub).size()) + 10).empty());
}

TEST(PositionToOffset, LineStartPlusCharacterAndNoneBeyondTheLastLine) {
  EntriesFixture f;
  EXPECT_EQ(position_to_offset(f.db, {f.project, f.ub, 2, 5}), (source::FileOffset{f.ub, f.offset_of(f.ub, "uses ")}));
  EXPECT_EQ(position_to_offset(f.db, {f.project, f.ub, 100000, 0}), std::nullopt);
}

TEST(ContainingDeclaration, ClimbsOutwardFromANameAndStopsAtTheUnit) {
  EntriesFixture f;
  auto at = [&](std::string_view needle) {
    source::LineColumn lc = f.db.SourceFile_line_map(f.ua).line_col_of(f.offset_of(f.ua, needle) - 1);
    return DocumentPosition{f.project, f.ua, lc.line, lc.column};
  };
  struct Case {
    const char* what;
    std::string_view before;  // the position is on the last character of this text
    std::string_view expected;
  };
  const Case cases[] = {
      {"on a method's name in its class: the class", "    procedure Fo", "TA"},
      {"on the class's name: the unit", "  TA", "UA"},
      {"inside a field, off its name: the field", "    X: Int", "X"},
      {"between declarations: the unit", "implementation\n\n", "UA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<DeclLocation> found = containing_declaration(f.db, at(c.before));
    ASSERT_TRUE(found);
    EXPECT_EQ(f.selected(*found), c.expected);
  }
  EXPECT_FALSE(containing_declaration(f.db, {f.project, f.ua, 100000, 0}));
}

TEST(LookupSymByKey, FindsAKeyAgainAndNothingForAStaleOne) {
  EntriesFixture f;
  types::UnitInfo unit = f.unit_of(f.ua);
  types::Sym foo = lookup_sym_by_key(f.db, unit, types::SymKey::create(f.db, "UA.TA.Foo"));
  ASSERT_TRUE(foo);
  EXPECT_EQ(foo.name_text(f.db), "Foo");
  // A key whose last part no longer exists must give an empty symbol, not the enclosing class TA
  // that its prefix still names.
  EXPECT_FALSE(lookup_sym_by_key(f.db, unit, types::SymKey::create(f.db, "UA.TA.Gone")));
}

}  // namespace
}  // namespace analysis
