#include "analysis/entries.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "db/database.h"
#include "db/project_model.h"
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
struct Fixture {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("analysis_entries_" + std::to_string(::getpid()));
  db::Database db;
  types::Project project;
  types::SourceFile ua, ub;

  Fixture() {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    db.set_EnvOptions(db::EnvOptionsData{});
    db.set_OpenFiles({});
    types::SourceFile main =
        db.intern_SourceFile(write("App.dpr", "program App;\nuses UA in 'UA.pas', UB in 'UB.pas';\nbegin end.\n"));
    ua = db.intern_SourceFile(write("UA.pas", kUA));
    ub = db.intern_SourceFile(write("UB.pas", kUB));
    db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    project = db.new_Project(db::ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
  }
  ~Fixture() { std::filesystem::remove_all(root); }

  std::string write(std::string_view name, std::string_view text) {
    std::filesystem::path path = root / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.native();
  }
  // The offset just after `needle` (its `occurrence`-th appearance) in the file's text.
  uint32_t after(types::SourceFile file, std::string_view needle, int occurrence = 1) {
    const std::string& text = db.SourceFile_text(file);
    std::size_t at = std::string::npos, from = 0;
    for (int i = 0; i < occurrence; ++i, from = at + 1) at = text.find(needle, from);
    EXPECT_NE(at, std::string::npos) << needle;
    return uint32_t(at + needle.size());
  }
  std::vector<DeclTarget> definition(types::SourceFile file, uint32_t offset,
                                     sema::KibitzMode mode = sema::KibitzMode::Definition) {
    types::UnitInfo unit = db::project_model::resolve_file_unit(db, project, file);
    db.set_kibitz(db::Kibitz{unit, {file, offset}, mode});
    std::vector<DeclTarget> out = definition_targets(db, project, file);
    db.set_kibitz(std::nullopt);
    return out;
  }
  // The text a location's selection range covers.
  std::string selected(const DeclLocation& location) {
    const std::string& text = db.SourceFile_text(location.file);
    const source::LineMap& lines = db.SourceFile_line_map(location.file);
    uint32_t start = *lines.offset_of(location.selection_range.start_line, location.selection_range.start_character);
    uint32_t end = *lines.offset_of(location.selection_range.end_line, location.selection_range.end_character);
    return text.substr(start, end - start);
  }
  uint32_t line_of(types::SourceFile file, std::string_view needle) {
    return db.SourceFile_line_map(file).line_col_of(after(file, needle)).line;
  }
};

TEST(DefinitionTargets, FindTheDeclarationAtTheCursor) {
  Fixture f;
  struct Case {
    const char* what;
    types::SourceFile Fixture::*file;
    std::string_view needle;
    int occurrence;
    types::SourceFile Fixture::*target_file;
    std::string_view target_name;
    std::string_view target_line;  // the text that ends on the target's line
  };
  const Case cases[] = {
      {"a uses-clause name gives that unit", &Fixture::ub, "uses UA", 1, &Fixture::ua, "UA", "unit UA"},
      {"a type name gives the type", &Fixture::ub, "V: TFoo", 1, &Fixture::ua, "TFoo", "TFoo = record"},
      {"the implementation heading gives the declaration in the class", &Fixture::ua, "procedure TA.Foo", 1,
       &Fixture::ua, "Foo", "    procedure Foo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DeclTarget> targets = f.definition(f.*c.file, f.after(f.*c.file, c.needle, c.occurrence));
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].location.file, f.*c.target_file);
    EXPECT_EQ(f.selected(targets[0].location), c.target_name);
    EXPECT_EQ(targets[0].location.selection_range.start_line, f.line_of(f.*c.target_file, c.target_line));
  }
}

TEST(DefinitionTargets, TypeDefinitionOfAVariableGivesItsType) {
  Fixture f;
  std::vector<DeclTarget> targets = f.definition(f.ub, f.after(f.ub, "  V"), sema::KibitzMode::TypeDefinition);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(f.selected(targets[0].location), "TFoo");
  EXPECT_NE(targets[0].declaration.find("TFoo"), std::string::npos) << targets[0].declaration;
}

TEST(DefinitionTargets, NothingInACommentOrBetweenDeclarations) {
  Fixture f;
  EXPECT_TRUE(f.definition(f.ub, f.after(f.ub, "{ a com")).empty());
  EXPECT_TRUE(f.definition(f.ub, f.after(f.ub, "var\n")).empty());
  // A cursor past the end: the parse ends without a stop.
  EXPECT_TRUE(f.definition(f.ub, uint32_t(f.db.SourceFile_text(f.ub).size()) + 10).empty());
}

TEST(PositionToOffset, LineStartPlusCharacterAndNoneBeyondTheLastLine) {
  Fixture f;
  EXPECT_EQ(position_to_offset(f.db, {f.project, f.ub, 2, 5}), (source::FileOffset{f.ub, f.after(f.ub, "uses ")}));
  EXPECT_EQ(position_to_offset(f.db, {f.project, f.ub, 100000, 0}), std::nullopt);
}

TEST(ContainingDeclaration, ClimbsOutwardFromANameAndStopsAtTheUnit) {
  Fixture f;
  auto at = [&](std::string_view needle) {
    source::LineColumn lc = f.db.SourceFile_line_map(f.ua).line_col_of(f.after(f.ua, needle) - 1);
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
  Fixture f;
  types::UnitInfo unit = db::project_model::resolve_file_unit(f.db, f.project, f.ua);
  types::Sym foo = lookup_sym_by_key(f.db, unit, types::SymKey::create(f.db, "UA.TA.Foo"));
  ASSERT_TRUE(foo);
  EXPECT_EQ(foo.name_text(f.db), "Foo");
  EXPECT_FALSE(lookup_sym_by_key(f.db, unit, types::SymKey::create(f.db, "UA.TA.Gone")));
}

}  // namespace
}  // namespace analysis
