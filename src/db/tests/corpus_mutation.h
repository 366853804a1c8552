// The corpus as projects of the database, and the mutations of damaged
// real code: byte flips, deletions and duplications of token ranges. Shared by
// the mutation test and its benchmark.
#pragma once

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "db/project_model.h"
#include "db/tests/db_fixture.h"
#include "lexer/lexer.h"
#include "utils/ascii.h"

namespace db::corpus {

namespace fs = std::filesystem;

// The corpus's repositories, each with its Pascal units in path order.
inline std::vector<std::pair<fs::path, std::vector<fs::path>>> corpus_units() {
  std::vector<std::pair<fs::path, std::vector<fs::path>>> out;
  std::error_code ec;
  fs::path root(CORVANE_CORPUS_DIR);
  if (root.empty() || !fs::is_directory(root, ec)) return out;
  for (const auto& repo : fs::directory_iterator(root, ec)) {
    if (!repo.is_directory(ec)) continue;
    std::vector<fs::path> units;
    for (auto it = fs::recursive_directory_iterator(repo.path(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && utils::ascii::eq_ignore_case(it->path().extension().string(), ".pas"))
        units.push_back(it->path());
    }
    std::sort(units.begin(), units.end());
    if (!units.empty()) out.emplace_back(repo.path(), std::move(units));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A program naming every unit of one repository with its path, the folders
// of the repository its search path: the units as one project.
struct CorpusProject {
  testing::ScratchDir dir{"db_corpus_mutation"};
  Database db;
  types::Project project;
  types::Package package;
  std::vector<std::pair<types::UnitInfo, types::SourceFile>> units;

  explicit CorpusProject(const std::vector<fs::path>& paths) {
    EnvOptionsData env;
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    std::string uses, search;
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      uses += fmt::format("{}{} in '{}'", i ? ",\n  " : "\nuses\n  ", paths[i].stem().string(), paths[i].string());
      if (std::find(folders.begin(), folders.end(), paths[i].parent_path()) == folders.end()) {
        folders.push_back(paths[i].parent_path());
        search += (search.empty() ? "" : ";") + paths[i].parent_path().string();
      }
    }
    types::SourceFile main = db.intern_SourceFile(dir.write("Corpus.dpr", "program Corpus;" + uses + ";\nbegin end.\n").native());
    BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    config.properties.set("DCC_UnitSearchPath", search);
    project = db.new_Project(ProjectData{main, runestr::RuneStr("Corpus"), {config}});
    db.set_ProjectGroup(ProjectGroupData{{project}});
    package = db.fetch<queries::Project_package>(project);
    for (const auto& [name, info] : db.fetch<queries::package_units>(package).units) {
      const types::UnitInfoData& data = db.UnitInfo_data(info);
      units.emplace_back(info, data.file.file);
    }
  }
  void analyse(types::UnitInfo info) { (void)db.fetch<queries::unit_module>(db.unit(info)); }
};

// Token starts of a text (with the end), so ranges of whole tokens can be cut.
inline std::vector<std::uint32_t> token_starts(std::string_view text) {
  std::vector<std::uint32_t> out;
  lexer::Lexer lex(text);
  for (;;) {
    out.push_back(lex.position().cursor);
    if (!lexer::next_raw_token(lex, lexer::LexMode::Normal)) break;
  }
  return out;
}

enum class Mutation { FlipBytes, DeleteTokens, DuplicateTokens };

inline std::string mutate(const std::string& text, Mutation m, std::mt19937& rng) {
  std::string out = text;
  if (text.empty()) return out;
  if (m == Mutation::FlipBytes) {
    for (int i = 0; i < 4; ++i) out[rng() % out.size()] = static_cast<char>(rng() & 0xFF);
    return out;
  }
  std::vector<std::uint32_t> starts = token_starts(text);
  if (starts.size() < 2) return out;
  std::size_t first = rng() % (starts.size() - 1);
  std::size_t last = std::min(starts.size() - 1, first + 1 + rng() % 24);
  std::uint32_t from = starts[first], to = starts[last];
  if (m == Mutation::DeleteTokens) return out.erase(from, to - from);
  return out.insert(to, text, from, to - from);
}

}  // namespace db::corpus
