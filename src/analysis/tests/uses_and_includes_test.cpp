// Which unit a uses entry binds, as the whole project sees it: an entry
// that neither its name nor a unit scope finds is a unit without source,
// never a unit of the using unit's namespace, so no false circular
// reference takes a unit's names away from the interfaces that use it; and
// an include file is found beside its includer, then in the project's
// folder, so the defines it sets choose the branches.
#include <gtest/gtest.h>

#include <string>

#include "analysis/tests/units_fixture.h"
#include "db/tests/db_fixture.h"

namespace analysis {
namespace {

using test::DefinitionCase;
using test::UnitsFixture;

// The shape of a library whose base unit uses the run-time library's
// Variants beside a unit of its own named variants that uses the base, and
// a unit that both use; no run-time library here.
constexpr std::string_view kMormotBase =
    "unit x.core.base;\n"
    "interface\n"
    "uses variants;\n"
    "type\n"
    "  RawUtf8 = type AnsiString;\n"
    "  TBaseRec = record N: Integer; end;\n"
    "const\n"
    "  BASE_SIZE = 16;\n"
    "function Hash32(const S: RawUtf8): Cardinal;\n"
    "implementation\n"
    "function Hash32(const S: RawUtf8): Cardinal; begin Result := 0; end;\n"
    "end.\n";

constexpr std::string_view kMormotVariants =
    "unit x.core.variants;\n"
    "interface\n"
    "uses x.core.base, x.core.text;\n"
    "type\n"
    "  TDocVariant = record Name: RawUtf8; Rec: TBaseRec; end;\n"
    "const\n"
    "  DOC_SIZE = BASE_SIZE * 2;\n"
    "implementation\n"
    "end.\n";

constexpr std::string_view kMormotText =
    "unit x.core.text;\n"
    "interface\n"
    "uses x.core.base;\n"
    "type\n"
    "  TTextWriter = class\n"
    "    Text: RawUtf8;\n"
    "    Rec: TBaseRec;\n"
    "  end;\n"
    "const\n"
    "  TEXT_SIZE = BASE_SIZE + 1;\n"
    "function TextHash(const S: RawUtf8): Cardinal;\n"
    "implementation\n"
    "function TextHash(const S: RawUtf8): Cardinal; begin Result := Hash32(S); end;\n"
    "end.\n";

TEST(UsesBinding, AnEntryNoNameOrScopeFindsTakesNoUnitOfTheOwnNamespace) {
  db::testing::LogLines log("tessit_sema");
  UnitsFixture f("analysis_uses_binding",
                 {{"x.core.base.pas", kMormotBase}, {"x.core.variants.pas", kMormotVariants}, {"x.core.text.pas", kMormotText}});
  constexpr std::string_view kBaseFile = "x.core.base.pas";
  const DefinitionCase cases[] = {
      {"a type in a record of the unit that uses the base", "x.core.variants.pas", "Name: RawUtf8|;", kBaseFile,
       "  |RawUtf8 = type"},
      {"a record type there", "x.core.variants.pas", "Rec: TBaseRec|;", kBaseFile, "  |TBaseRec = record"},
      {"a constant there", "x.core.variants.pas", "BASE_SIZE| * 2", kBaseFile, "  |BASE_SIZE = 16"},
      {"a field's type in the third unit's interface", "x.core.text.pas", "Text: RawUtf8|;", kBaseFile,
       "  |RawUtf8 = type"},
      {"a record type there", "x.core.text.pas", "Rec: TBaseRec|;", kBaseFile, "  |TBaseRec = record"},
      {"a constant there", "x.core.text.pas", "BASE_SIZE| + 1", kBaseFile, "  |BASE_SIZE = 16"},
      {"a parameter's type in a heading there", "x.core.text.pas", "(const S: RawUtf8|): Cardinal;\nimpl",
       kBaseFile, "  |RawUtf8 = type"},
      {"a routine in the implementation", "x.core.text.pas", "Hash32|(S)", kBaseFile,
       "function |Hash32(const S: RawUtf8): Cardinal; begin"},
  };
  test::expect_definitions(f, cases);
  types::SourceFile text = f.named("x.core.text.pas");
  std::optional<std::string> hover = f.hover_at(text, f.offset_of(text, "Text: RawUtf8|;"));
  ASSERT_TRUE(hover);
  EXPECT_NE(hover->find("RawUtf8"), std::string::npos) << *hover;
  // The unit of the entry is none with source.
  std::vector<DeclTarget> targets = f.definition_at(f.named(kBaseFile), f.offset_of(f.named(kBaseFile), "variants|;"));
  EXPECT_TRUE(targets.empty());
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("F2047"), std::string::npos) << line;
}

// A project in Tests/ with its unit in Tests/Source/ whose include names
// ..\Source\Flags.inc: not beside the unit, but beside the project's folder.
TEST(IncludeFiles, AnIncludeNotBesideItsUnitIsFoundFromTheProjectsFolder) {
  db::testing::LogLines log("tessit_sema");
  db::testing::ScratchDir dir("analysis_include_project_folder");
  db::Database db;
  db.set_EnvOptions(db::EnvOptionsData{});
  db.set_OpenFiles({});
  dir.write("Source/Flags.inc", "{$DEFINE NEON_FEATURE}\n");
  const types::SourceFile unit_file = db.intern_SourceFile(
      dir.write("Tests/Source/Entities.pas",
                "unit Entities;\n"
                "{$INCLUDE ..\\Source\\Flags.inc}\n"
                "interface\n"
                "{$IFDEF NEON_FEATURE}\n"
                "type TFeature = class end;\n"
                "var F: TFeature;\n"
                "{$ELSE}\n"
                "type TFallback = class end;\n"
                "var F: TFallback;\n"
                "{$ENDIF}\n"
                "implementation\n"
                "end.\n")
          .native());
  const types::SourceFile main = db.intern_SourceFile(
      dir.write("Tests/App.dpr", "program App;\nuses Entities in 'Source\\Entities.pas';\nbegin end.\n").native());
  db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
  const types::Project project = db.new_Project(db::ProjectData{main, runestr::RuneStr("App"), {config}});
  db.set_ProjectGroup(db::ProjectGroupData{{project}});

  const std::string& source = db.SourceFile_text(unit_file);
  const uint32_t at = uint32_t(source.find("F: TFeature") + std::string_view("F: TFeature").size());
  const types::UnitInfo unit = db::project_model::resolve_file_unit(db, project, unit_file);
  db.set_kibitz(db::Kibitz{unit, {unit_file, at}, db::KibitzMode::Definition});
  std::vector<DeclTarget> targets = definition_targets(db, project, unit_file);
  db.set_kibitz(db::Kibitz{unit, {unit_file, at}, db::KibitzMode::Hover});
  std::optional<std::string> hover = hover_text(db, project, unit_file, &test::link_bytes);
  db.set_kibitz(std::nullopt);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].location.file, unit_file);
  const source::LineMap& map = db.SourceFile_line_map(unit_file);
  EXPECT_EQ(map.offset_of(targets[0].location.selection_range.start_line,
                          targets[0].location.selection_range.start_character),
            uint32_t(source.find("TFeature = class")));
  ASSERT_TRUE(hover);
  EXPECT_NE(hover->find("TFeature"), std::string::npos) << *hover;
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("x1026"), std::string::npos) << line;
}

}  // namespace
}  // namespace analysis
