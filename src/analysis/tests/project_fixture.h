// A database holding one program, App, with units beside it in a scratch
// folder: the shared setup of the analysis tests.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/project_model.h"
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
};

}  // namespace analysis::test
