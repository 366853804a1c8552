// The type hierarchy below TObject over Spring4D's sources, walked one level
// at a time as a client expands it: the subtypes of every class reached, on a
// warm database. Reports ms per walk, the classes reached and the depth of
// the tree. The corpus has no System unit: classes whose ancestor is one of
// its classes other than TObject (TInterfacedObject) are not reached.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "analysis/hierarchy.h"
#include "db/database.h"
#include "db/tests/db_fixture.h"
#include "utils/ascii.h"

namespace {

namespace fs = std::filesystem;

// Spring4D's Source units as one program's units.
struct Spring {
  db::testing::ScratchDir dir{"hierarchy_bench"};
  db::Database db;
  types::Package package;
  types::UnitInfo system;

  explicit Spring(const std::vector<fs::path>& units) {
    db::EnvOptionsData env;
    db.set_EnvOptions(env);
    db.set_OpenFiles({});
    std::string uses, search = dir.root.string();
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < units.size(); ++i) {
      uses += fmt::format("{}{} in '{}'", i ? ",\n  " : "\nuses\n  ", units[i].stem().string(), units[i].string());
      if (std::find(folders.begin(), folders.end(), units[i].parent_path()) == folders.end()) {
        folders.push_back(units[i].parent_path());
        search += ";" + units[i].parent_path().string();
      }
    }
    types::SourceFile main =
        db.intern_SourceFile(dir.write("Spring.dpr", "program Spring;" + uses + ";\nbegin end.\n").native());
    db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    config.properties.set("DCC_UnitSearchPath", search);
    types::Project project = db.new_Project(db::ProjectData{main, runestr::RuneStr("Spring"), {config}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
    package = db.fetch<db::queries::Project_package>(project);
    system = db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("System"), package}));
  }
};

std::vector<fs::path> spring_units() {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::path root = fs::path(CORVANE_CORPUS_DIR) / "spring4d" / "Source";
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && utils::ascii::eq_ignore_case(it->path().extension().string(), ".pas"))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Tree {
  std::size_t classes = 0;
  std::size_t depth = 0;
};

// Every level below the start, each class once.
Tree walk(db::QueryDb& db, const Spring& spring, types::SymKey start) {
  Tree tree;
  std::unordered_set<types::SymKey> seen{start};
  std::vector<std::pair<types::UnitInfo, types::SymKey>> level{{spring.system, start}};
  while (!level.empty()) {
    std::vector<std::pair<types::UnitInfo, types::SymKey>> next;
    for (const auto& [unit, key] : level)
      for (const analysis::KibitzItem& item : analysis::subtype_entries(db, unit, key, spring.package))
        if (seen.insert(item.key).second) next.emplace_back(item.unit, item.key);
    if (next.empty()) break;
    ++tree.depth;
    tree.classes += next.size();
    level = std::move(next);
  }
  return tree;
}

void BM_ObjectDescendants(benchmark::State& state) {
  static const std::vector<fs::path> units = spring_units();
  if (units.empty()) {
    state.SkipWithError("the Spring4D corpus was not found");
    return;
  }
  static std::unique_ptr<Spring> spring = std::make_unique<Spring>(units);
  const types::SymKey start = types::SymKey::create(spring->db, "System.TObject");
  Tree tree = walk(spring->db, *spring, start);  // warms the database
  for (auto _ : state) benchmark::DoNotOptimize(tree = walk(spring->db, *spring, start));
  state.counters["classes"] = double(tree.classes);
  state.counters["depth"] = double(tree.depth);
}
BENCHMARK(BM_ObjectDescendants)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
