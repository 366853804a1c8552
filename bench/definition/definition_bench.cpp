// Go to definition in a generated workspace of 1 000 units of about 1 000
// lines each (1M lines), every unit calling methods of the previous one's
// class from its routine bodies: the cold load and full analysis on 1 and on
// 8 threads; then, with everything analysed, a one-character edit inside a
// routine body followed by a definition request on a method call in another
// routine of the same unit, as the server runs it (cursor, snapshot, answer,
// release, cursor cleared): the request's latency p50 and p99 in ms, the
// queries re-executed per edit and request, and resident memory per line.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "analysis/entries.h"
#include "db/database.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUnits = 1000;
constexpr int kRoutines = 110;  // about 1 000 lines a unit

constexpr std::size_t kQueryKinds = 0
#define QUERY(...) +1
#include "types/queries.def"
    ;

std::size_t resident_bytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::string unit_text(int i) {
  std::string text = fmt::format("unit U{0:04};\n\ninterface\n\n", i);
  if (i > 0) text += fmt::format("uses\n  U{:04};\n\n", i - 1);
  text += fmt::format(
      "type\n  TC{0:04} = class\n    FValue: Integer;\n    procedure Foo;\n"
      "    function Bar(X: Integer): Integer;\n  end;\n\nprocedure Run{0:04};\n\nimplementation\n\n"
      "procedure TC{0:04}.Foo;\nbegin\n  FValue := FValue + 1;\nend;\n\n"
      "function TC{0:04}.Bar(X: Integer): Integer;\nbegin\n  Result := X + FValue;\nend;\n\n",
      i);
  const std::string other = i > 0 ? fmt::format("TC{:04}", i - 1) : fmt::format("TC{:04}", i);
  for (int r = 0; r < kRoutines; ++r)
    text += fmt::format(
        "procedure R{0}_{1};\nvar\n  A: {2};\n  N: Integer;\nbegin\n  A := {2}.Create;\n  A.Foo;\n"
        "  N := A.Bar({1});\n  if N > {1} then\n    N := N - 1;\nend;\n\n",
        i, r, other);
  text += fmt::format("procedure Run{:04};\nbegin\nend;\n\nend.\n", i);
  return text;
}

// The generated workspace on disk and one database over it.
struct Workspace {
  fs::path root;
  db::Database db;
  types::Project project;
  std::vector<types::UnitInfo> units;
  std::vector<types::SourceFile> files;
  std::size_t lines = 0;

  Workspace() {
    root = fs::temp_directory_path() / fmt::format("definition_bench_{}", ::getpid());
    fs::create_directories(root);
    std::string program = "program Big;\nuses\n";
    for (int i = 0; i < kUnits; ++i) {
      std::string text = unit_text(i);
      lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      fs::path path = root / fmt::format("U{:04}.pas", i);
      std::ofstream(path, std::ios::binary) << text;
      program += fmt::format("{}  U{:04} in '{}'", i ? ",\n" : "", i, path.string());
    }
    program += ";\nbegin\nend.\n";
    fs::path main_path = root / "Big.dpr";
    std::ofstream(main_path, std::ios::binary) << program;
    db::EnvOptionsData env;
    db.set_EnvOptions(env);
    types::SourceFile main = db.intern_SourceFile(main_path.native());
    db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    project = db.new_Project(db::ProjectData{main, runestr::RuneStr("Big"), {config}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
    db.set_OpenFiles(db::OpenFilesData{});
    types::Package package = db.fetch<db::queries::Project_package>(project);
    for (const auto& [name, info] : db.fetch<db::queries::package_units>(package).units) {
      units.push_back(info);
      files.push_back(db.UnitInfo_data(info).file.file);
    }
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Every unit analysed by `threads` threads, each on its own snapshot.
  void analyse_all(std::size_t threads) {
    std::vector<db::DatabaseSnapshot> snapshots;
    for (std::size_t i = 0; i < threads; ++i) snapshots.push_back(db.snapshot());
    std::vector<std::jthread> pool;
    for (std::size_t i = 0; i < threads; ++i)
      pool.emplace_back([&, i] {
        for (std::size_t u = i; u < units.size(); u += threads)
          (void)snapshots[i].fetch<db::queries::unit_module>(snapshots[i].unit(units[u]));
      });
  }

  std::uint64_t executions() const {
    std::uint64_t n = 0;
    for (std::size_t k = 0; k < kQueryKinds; ++k) n += db.executions(static_cast<db::QueryKind>(k));
    return n;
  }
};

void BM_ColdLoadAndAnalysis(benchmark::State& state) {
  const auto threads = static_cast<std::size_t>(state.range(0));
  std::size_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto ws = std::make_unique<Workspace>();
    lines = ws->lines;
    state.ResumeTiming();
    ws->analyse_all(threads);
    state.PauseTiming();
    ws.reset();
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

void BM_DefinitionAfterEdit(benchmark::State& state) {
  const std::size_t rss = resident_bytes();
  Workspace ws;
  ws.analyse_all(std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency())));
  const double rss_per_line = static_cast<double>(resident_bytes() - rss) / static_cast<double>(ws.lines);

  // A unit in the middle: the request is on "Foo" of the call in its first
  // filler routine, the edit in the body of its last one.
  const std::size_t at = ws.units.size() / 2;
  const types::UnitInfo unit = ws.units[at];
  const types::SourceFile file = ws.files[at];
  const std::string original = ws.db.SourceFile_text(file);
  // At the end of "Foo", where the server puts the cursor (`identifier_end`).
  const auto call = static_cast<std::uint32_t>(original.find("  A.Foo;") + 7);
  const std::size_t edit_at = original.rfind("    N := N - 1;") + 4;
  const std::string edited = original.substr(0, edit_at) + " " + original.substr(edit_at);

  std::vector<double> latencies;
  double executed = 0;
  std::size_t targets = 0;
  int round = 0;
  for (auto _ : state) {
    std::string text = ++round % 2 ? edited : original;
    const std::uint64_t before = ws.executions();
    ws.db.set<db::queries::SourceFile_text>(file, std::move(text));
    auto start = std::chrono::steady_clock::now();
    ws.db.set_kibitz(db::Kibitz{unit, {file, call}, db::KibitzMode::Definition});
    {
      db::DatabaseSnapshot snapshot = ws.db.snapshot();
      std::vector<analysis::DeclTarget> found = analysis::definition_targets(snapshot, ws.project, file);
      targets += found.size();
    }
    ws.db.set_kibitz(std::nullopt);
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    executed += static_cast<double>(ws.executions() - before);
  }
  state.counters["p50_ms"] = percentile(latencies, 0.50);
  state.counters["p99_ms"] = percentile(latencies, 0.99);
  state.counters["queries/request"] = executed / static_cast<double>(state.iterations());
  state.counters["targets/request"] = static_cast<double>(targets) / static_cast<double>(state.iterations());
  state.counters["rss_bytes/line"] = rss_per_line;
  state.counters["lines"] = static_cast<double>(ws.lines);
}

BENCHMARK(BM_ColdLoadAndAnalysis)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DefinitionAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
