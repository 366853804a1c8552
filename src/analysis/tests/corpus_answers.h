// What the corpus tests ask of a unit: its full tree, and definition at an
// offset of a project's file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "analysis/entries.h"
#include "db/project_model.h"
#include "db/tests/corpus_mutation.h"
#include "parser/testing/frontend_db.h"

namespace analysis::test {

// A full tree parse of `text` as a unit of its own.
inline parser::testing::ParsedFile unit_tree(const std::string& text) {
  parser::testing::FrontEndDb fe(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
  source::SourceFile file = fe.add_text("U.pas", text);
  types::UnitInfo key = fe.add_main(file, types::ModuleKind::Unit);
  parser::ParseCursor tree_cursor;
  tree_cursor.mode = 1;
  return parser::testing::parse_main(fe, key, tree_cursor);
}

// The definition targets at `offset` of `file`: each one's file and name range.
inline std::vector<std::pair<types::SourceFile, db::LineRange>> definition_at(db::corpus::CorpusProject& p,
                                                                               types::SourceFile file,
                                                                               std::uint32_t offset) {
  p.db.set_kibitz(db::Kibitz{db::project_model::resolve_file_unit(p.db, p.project, file), {file, offset},
                             db::KibitzMode::Definition});
  std::vector<DeclTarget> targets = definition_targets(p.db, p.project, file);
  p.db.set_kibitz(std::nullopt);
  std::vector<std::pair<types::SourceFile, db::LineRange>> out;
  for (const DeclTarget& t : targets) out.emplace_back(t.location.file, t.location.selection_range);
  return out;
}

}  // namespace analysis::test
