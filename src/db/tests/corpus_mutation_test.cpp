// The front end through the database on damaged real code: every unit of
// the corpus, mutated by byte flips, deletions and duplications of token
// ranges, is parsed and analysed again; nothing may stop, and no file may
// take more than a second.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/database.h"
#include "db/project_model.h"
#include "db/tests/db_fixture.h"
#include "lexer/lexer.h"
#include "sema/kibitz.h"
#include "utils/ascii.h"
#include "utils/panic.h"

namespace db {
namespace {

namespace fs = std::filesystem;

// The corpus's repositories, each with its Pascal units in path order.
std::vector<std::pair<fs::path, std::vector<fs::path>>> corpus_units() {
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
    types::Project project = db.new_Project(ProjectData{main, runestr::RuneStr("Corpus"), {config}});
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
std::vector<std::uint32_t> token_starts(std::string_view text) {
  std::vector<std::uint32_t> out;
  lexer::Lexer lex(text);
  for (;;) {
    out.push_back(lex.position().cursor);
    if (!lexer::next_raw_token(lex, lexer::LexMode::Normal)) break;
  }
  return out;
}

enum class Mutation { FlipBytes, DeleteTokens, DuplicateTokens };

std::string mutate(const std::string& text, Mutation m, std::mt19937& rng) {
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

// One database per repository, edited in place as the server edits it: each
// round gives every unit one mutation of one kind of its original text, then
// analyses every unit again; a unit's time includes the interfaces of the
// units it reaches first.
TEST(CorpusMutationSlow, DamagedUnitsNeverStopOrStall) {
  auto repos = corpus_units();
  if (repos.empty()) GTEST_SKIP() << "corpus not found at " << CORVANE_CORPUS_DIR;
  constexpr int kRounds = 2;
  double slowest = 0;
  std::string slowest_name;
  std::size_t runs = 0, units = 0;
  for (const auto& [repo, paths] : repos) {
    std::mt19937 rng(static_cast<unsigned>(paths.size()));
    CorpusProject p(paths);
    ASSERT_FALSE(p.units.empty()) << repo;
    units += p.units.size();
    std::vector<std::string> originals;
    for (const auto& [info, file] : p.units) originals.push_back(p.db.SourceFile_text(file));
    // Every unit analysed whole first, as a workspace is opened.
    auto analyse_all = [&](const std::string& what) {
      for (const auto& [info, file] : p.units) {
        std::string name = fmt::format("{} ({})", p.db.SourceFile_data(file).view(), what);
        auto start = std::chrono::steady_clock::now();
        try {
          p.analyse(info);
        } catch (const sema::KibitzResult&) {
          ADD_FAILURE() << name << ": a code-insight stop without a cursor";
        } catch (const utils::Panic& e) {
          ADD_FAILURE() << name << ": " << e.description;
        } catch (const std::exception& e) {
          ADD_FAILURE() << name << ": " << e.what();
        } catch (...) {
          ADD_FAILURE() << name << ": an unexpected stop";
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 1.0) << name;
        if (seconds > slowest) {
          slowest = seconds;
          slowest_name = name;
        }
        ++runs;
      }
    };
    analyse_all("original");
    for (int round = 0; round < kRounds; ++round) {
      for (Mutation m : {Mutation::FlipBytes, Mutation::DeleteTokens, Mutation::DuplicateTokens}) {
        for (std::size_t i = 0; i < p.units.size(); ++i)
          p.db.set<queries::SourceFile_text>(p.units[i].second, mutate(originals[i], m, rng));
        analyse_all(fmt::format("mutation {}, round {}", int(m), round));
      }
    }
  }
  std::printf("%zu units, %zu analyses in place; slowest %.3f s: %s\n", units, runs, slowest,
              slowest_name.c_str());
  RecordProperty("slowest", slowest_name);
}

// Members that used to stop the parse.
TEST(CorpusMutation, DamagedMembersAreRead) {
  const char* const texts[] = {
      // "class" lost before "operator"
      "unit U;\ninterface\ntype R = record\n  operator Initialize(out D: R);\nend;\nimplementation\nend.\n",
  };
  for (const char* text : texts) {
    testing::ScratchDir dir{"db_damaged_members"};
    std::filesystem::path path = dir.write("U.pas", text);
    CorpusProject p({path});
    ASSERT_EQ(p.units.size(), 1u);
    EXPECT_NO_THROW(p.analyse(p.units[0].first)) << text;
  }
}

// A unit edited in place reads, while it is analysed again, type parameters
// that its previous analysis gave its symbols: each step must see only its own
// text's, as a fresh database does.
TEST(InPlaceEdit, TypeParamsFollowTheText) {
  struct Step {
    const char* types;  // the unit's type section
    std::size_t params;  // TFoo's type parameters
  };
  const std::vector<std::vector<Step>> cases = {
      // the type parameters lost and found again; T looked up in TFoo's scope
      {{"TFoo<T> = record F: T; end;", 1}, {"TFoo = record F: T; end;", 0}, {"TFoo<T> = record F: T; end;", 1}},
      {{"TFoo<K, V> = class F: V; end;", 2}, {"TFoo<K> = class F: V; end;", 1}, {"TFoo = class F: K; end;", 0}},
      // a routine's type parameters
      {{"TFoo = class procedure P<T>(A: T); end;", 0}, {"TFoo = class procedure P(A: T); end;", 0}},
  };
  auto text = [](const char* types) {
    return fmt::format("unit U;\ninterface\ntype\n  {}\nimplementation\nend.\n", types);
  };
  for (const auto& steps : cases) {
    testing::ScratchDir dir{"db_in_place_edit"};
    CorpusProject p({dir.write("U.pas", text(steps[0].types))});
    ASSERT_EQ(p.units.size(), 1u);
    auto [info, file] = p.units[0];
    for (const Step& step : steps) {
      p.db.set<queries::SourceFile_text>(file, text(step.types));
      ASSERT_NO_THROW(p.analyse(info)) << step.types;
      types::Unit unit = p.db.unit(info);
      const types::Sym* foo = p.db.Unit_data(unit).symbols.find("TFoo", static_cast<std::uint8_t>(step.params));
      ASSERT_NE(foo, nullptr) << step.types;
      EXPECT_EQ(foo->type_param_count(p.db), step.params) << step.types;
    }
  }
}

}  // namespace
}  // namespace db
