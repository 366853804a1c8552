// A database holding one program, App, with units beside it in a scratch
// folder: the shared setup of the analysis tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/project_model.h"
#include "db/symbols.h"
#include "db/tests/db_fixture.h"

namespace analysis::test {

struct ProjectFixture {
  db::testing::ScratchDir dir;
  db::Database db;
  types::Project project;
  std::vector<types::SourceFile> files;  // the units, in the order given
  types::SourceFile main_file;

  // `uses`: the program's uses list; `units`: each unit's file name and text;
  // `main_block`: the program's text after its uses clause.
  ProjectFixture(std::string_view scratch, std::string_view uses,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> units,
                 std::string_view main_block = "begin end.")
      : dir(scratch) {
    db.set_EnvOptions(db::EnvOptionsData{});
    db.set_OpenFiles({});
    types::SourceFile main = main_file = db.intern_SourceFile(
        dir.write("App.dpr", "program App;\nuses " + std::string(uses) + ";\n" + std::string(main_block) + "\n")
            .native());
    for (const auto& [name, text] : units) files.push_back(db.intern_SourceFile(dir.write(name, text).native()));
    db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    project = db.new_Project(db::ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
  }

  types::UnitInfo unit_of(types::SourceFile file) { return db::project_model::resolve_file_unit(db, project, file); }

  // The offset of the "|" in `marked` (its end when it has none) at the
  // marked text's `occurrence`-th appearance in the file's text; 0 when it
  // does not appear.
  uint32_t offset_of(types::SourceFile file, std::string_view marked, int occurrence = 1) {
    std::string needle(marked);
    std::size_t bar = needle.find('|');
    if (bar != std::string::npos) needle.erase(bar, 1);
    else bar = needle.size();
    const std::string& text = db.SourceFile_text(file);
    std::size_t at = std::string::npos, from = 0;
    for (int i = 0; i < occurrence; ++i, from = at + 1) at = text.find(needle, from);
    EXPECT_NE(at, std::string::npos) << marked;
    return at == std::string::npos ? 0 : uint32_t(at + bar);
  }
  // The offset where the location's selection range starts, and the text it covers.
  uint32_t selection_offset(const db::DeclLocation& location) {
    const source::LineMap& map = db.SourceFile_line_map(location.file);
    return map.offset_of(location.selection_range.start_line, location.selection_range.start_character).value_or(0);
  }
  std::string selected(const db::DeclLocation& location) {
    const std::string& text = db.SourceFile_text(location.file);
    const source::LineMap& map = db.SourceFile_line_map(location.file);
    uint32_t start = *map.offset_of(location.selection_range.start_line, location.selection_range.start_character);
    uint32_t end = *map.offset_of(location.selection_range.end_line, location.selection_range.end_character);
    return text.substr(start, end - start);
  }
};

}  // namespace analysis::test
