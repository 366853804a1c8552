// Workspace symbol search over a generated package of 2 000 units of 500
// symbols each (ms per query), and the outline of a unit of 5 000 entries.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "analysis/outline.h"
#include "analysis/symbols.h"
#include "db/database.h"
#include "db/project_model.h"

namespace {

// 2 000 units times 500 entries make one million symbols for every search pass.
constexpr int kUnits = 2000;
constexpr int kSymbols = 500;

// Names like TFormMain, GetValueCount, FrameList: a few word parts each.
std::string make_name(std::mt19937& rng) {
  static const char* parts[] = {"Form", "Frame", "Main", "Get", "Set", "Value", "List", "Item", "Count", "Data",
                                "Node", "Tree", "Map",  "Key", "Text", "Load", "Save", "Find", "Sort", "View"};
  // About one name in three gets the leading T.
  std::string name = rng() % 3 == 0 ? "T" : "";
  // Two to four parts follow, since rng() % 3 gives 0 to 2. The modulus 20 must match the length
  // of parts: a larger one would read past the array, a smaller one would never pick the last
  // words.
  for (int n = 2 + int(rng() % 3); n > 0; --n) name += parts[rng() % 20];
  return name + std::to_string(rng() % 100);
}

// Built on the first call and kept until the program ends, so the search benchmarks share one
// package and may hold pointers into it.
const std::vector<db::UnitSymbolIndex>& package_indexes() {
  static const std::vector<db::UnitSymbolIndex> indexes = [] {
    // A fixed seed gives the same names on every run, which keeps results comparable.
    std::mt19937 rng(42);
    std::vector<db::UnitSymbolIndex> out;
    out.reserve(kUnits);
    for (int u = 0; u < kUnits; ++u) {
      std::vector<db::UnitSymbol> entries(kSymbols);
      std::optional<runestr::RuneStr> container;
      for (int s = 0; s < kSymbols; ++s) {
        // Entries 0, 25, 50 and so on draw a new container name and have no container themselves;
        // the 24 entries after each carry it. A unit of 500 thus has 20 container names.
        if (s % 25 == 0) container = runestr::RuneStr(make_name(rng));
        entries[s].name = runestr::RuneStr(make_name(rng));
        if (s % 25 != 0) entries[s].container = container;
      }
      out.push_back(db::build_symbol_index(std::move(entries)));
    }
    return out;
  }();
  return indexes;
}

void search(benchmark::State& state, std::string query) {
  // Fetched before the timing loop, so generating the package is not measured.
  const auto& indexes = package_indexes();
  std::vector<const db::UnitSymbolIndex*> list;
  for (const auto& i : indexes) list.push_back(&i);
  // Stays false throughout, so no search here is cancelled.
  std::atomic<bool> cancel{false};
  size_t hits = 0;
  for (auto _ : state) {
    auto found = analysis::search_workspace_symbols(list, query, analysis::kDefaultSymbolLimit, cancel);
    // An empty result counts as 0 hits; the counter reports the last pass.
    hits = found ? found->size() : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = double(hits);
}

void BM_SearchEmptyQuery(benchmark::State& state) { search(state, ""); }
void BM_SearchTfm(benchmark::State& state) { search(state, "tfm"); }
void BM_SearchSixLetters(benchmark::State& state) { search(state, "getval"); }
BENCHMARK(BM_SearchEmptyQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTfm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchSixLetters)->Unit(benchmark::kMillisecond);

void BM_BuildUnitIndex(benchmark::State& state) {
  std::mt19937 rng(7);
  std::vector<db::UnitSymbol> entries(kSymbols);
  for (auto& e : entries) e.name = runestr::RuneStr(make_name(rng));
  // Passed without a move, so entries is still whole for the next pass.
  for (auto _ : state) benchmark::DoNotOptimize(db::build_symbol_index(entries));
  state.SetItemsProcessed(int64_t(state.iterations()) * kSymbols);
}
BENCHMARK(BM_BuildUnitIndex)->Unit(benchmark::kMicrosecond);

// The outline of a unit with 1 000 classes of 4 members (5 000 entries).
void BM_OutlineOf5000Entries(benchmark::State& state) {
  // The process id keeps two runs at the same time out of each other's directory.
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("symbols_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  auto write = [&](const char* name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned and interned.
    std::ofstream(root / name, std::ios::binary) << text;
    return (root / name).native();
  };
  std::string unit = "unit Big;\ninterface\ntype\n";
  // Each pass adds five entries: the class, F, A, B and P.
  for (int i = 0; i < 1000; ++i)
    unit += "  TC" + std::to_string(i) + " = class\n    F: Integer;\n    procedure A;\n    procedure B;\n"
            "    property P: Integer read F;\n  end;\n";
  unit += "implementation\nend.\n";
  db::Database db;
  db.set_EnvOptions(db::EnvOptionsData{});
  db.set_OpenFiles({});
  types::SourceFile main = db.intern_SourceFile(write("App.dpr", "program App;\nuses Big in 'Big.pas';\nbegin end.\n"));
  types::SourceFile big = db.intern_SourceFile(write("Big.pas", unit));
  db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
  types::Project project = db.new_Project(db::ProjectData{main, runestr::RuneStr("App"), {config}});
  db.set_ProjectGroup(db::ProjectGroupData{{project}});
  size_t items = 0;
  // Files and database are set up once above, so only the outline call is timed.
  for (auto _ : state) {
    auto outline = analysis::document_outline(db, project, big);
    items = outline.size();
    benchmark::DoNotOptimize(outline);
  }
  // Counts the outline's top level alone, not the members nested below it.
  state.counters["top items"] = double(items);
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_OutlineOf5000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
