// A program that uses the units given (System, when given, only beside
// them), with definition and hover at a marked place and a table runner
// for definitions: the setup of the tests that navigate between units.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/entries.h"
#include "analysis/hover.h"
#include "analysis/tests/link_bytes.h"
#include "analysis/tests/project_fixture.h"

namespace analysis::test {

using UnitTexts = std::initializer_list<std::pair<std::string_view, std::string_view>>;

struct UnitsFixture : ProjectFixture {
  std::map<std::string, types::SourceFile, std::less<>> files_by_name;

  // The program uses every unit given but System, in that order.
  explicit UnitsFixture(std::string_view scratch, UnitTexts units)
      : ProjectFixture(scratch, program_uses(units), units) {
    std::size_t i = 0;
    for (const auto& unit : units) files_by_name.emplace(std::string(unit.first), files[i++]);
  }

  static std::string program_uses(UnitTexts units) {
    std::string out;
    for (const auto& [file, text] : units) {
      if (file == "System.pas") continue;
      out += out.empty() ? "" : ", ";
      out += std::string(file.substr(0, file.rfind('.'))) + " in '" + std::string(file) + "'";
    }
    return out;
  }

  types::SourceFile named(std::string_view name) {
    auto it = files_by_name.find(name);
    EXPECT_NE(it, files_by_name.end()) << name;
    return it == files_by_name.end() ? types::SourceFile{} : it->second;
  }

  std::vector<DeclTarget> definition_at(types::SourceFile f, uint32_t offset) {
    db.set_kibitz(db::Kibitz{unit_of(f), {f, offset}, db::KibitzMode::Definition});
    std::vector<DeclTarget> out = definition_targets(db, project, f);
    db.set_kibitz(std::nullopt);
    return out;
  }

  std::optional<std::string> hover_at(types::SourceFile f, uint32_t offset) {
    db.set_kibitz(db::Kibitz{unit_of(f), {f, offset}, db::KibitzMode::Hover});
    std::optional<std::string> out = hover_text(db, project, f, &link_bytes);
    db.set_kibitz(std::nullopt);
    return out;
  }
};

// Definition at the "|" of `at` in `file` selects the name at the "|" of
// `target` in `target_file` (a routine's implementation where it has one).
struct DefinitionCase {
  const char* what;
  std::string_view file;
  std::string_view at;
  std::string_view target_file;
  std::string_view target;
};

inline void expect_definitions(UnitsFixture& f, std::span<const DefinitionCase> cases) {
  for (const DefinitionCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " @ " + std::string(c.at));
    types::SourceFile file = f.named(c.file);
    std::vector<DeclTarget> targets = f.definition_at(file, f.offset_of(file, c.at));
    EXPECT_EQ(targets.size(), 1u);
    if (targets.size() != 1) continue;
    types::SourceFile target_file = f.named(c.target_file);
    EXPECT_EQ(targets[0].location.file, target_file) << f.selected(targets[0].location);
    EXPECT_EQ(f.selection_offset(targets[0].location), f.offset_of(target_file, c.target))
        << f.selected(targets[0].location);
  }
}

}  // namespace analysis::test
