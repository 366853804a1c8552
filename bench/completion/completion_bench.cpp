// Completion latency at the end of a generated 20 000-line unit of a
// project, as the server runs it (cursor written, items computed, cursor
// cleared): warm, and after a one-character edit of the unit. Reports the
// mean and the 50th and 99th percentiles in milliseconds per request.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "completion/completion.h"
#include "db/database.h"
#include "db/project_model.h"

namespace {

// Times completion requests against a generated two-file project held in a temporary directory and
// one database. The constructor writes both files and fills the database's inputs. After that,
// `complete` can be called repeatedly, since it sets the cursor and clears it again. `run` makes
// one untimed request, then times one per iteration, with or without a text change before it, and
// hands the samples to `report`. The directory name depends only on the process id, so one
// workspace must be destroyed before the next is made.
struct Workspace {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("completion_bench_" + std::to_string(::getpid()));
  db::Database db;
  types::Project project;
  types::SourceFile big;
  std::string text;
  uint32_t cursor = 0;  // a statement start in the last routine

  Workspace() {
    std::filesystem::create_directories(root);
    text = "unit Big;\ninterface\ntype\n  TItem = class\n    Count: Integer;\n    procedure Bump;\n  end;\n"
           "implementation\nprocedure TItem.Bump; begin end;\n";
    // Ten lines per routine: 1999 * 10 + 9 before the loop + 5 after it = 20 004 lines.
    for (int i = 0; i < 1999; ++i) {
      text += "procedure P" + std::to_string(i) + "(X: TItem);\nvar\n  I: Integer;\nbegin\n  for I := 0 to 9 do\n";
      text += "  begin\n    case I of 1: Inc(I); end;\n  end;\n  X.Bump;\nend;\n";
    }
    text += "procedure Last(X: TItem);\nbegin\n  ";
    // Taken after the two-space indent and before "X.Bump;" is appended, so the offset is that of
    // the "X".
    cursor = uint32_t(text.size());
    text += "X.Bump;\nend;\nend.\n";
    db.set_EnvOptions(db::EnvOptionsData{});
    db.set_OpenFiles({});
    types::SourceFile main = db.intern_SourceFile(write("App.dpr", "program App;\nuses Big in 'Big.pas';\nbegin end.\n"));
    big = db.intern_SourceFile(write("Big.pas", text));
    db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, options::Platform::Win32};
    project = db.new_Project(db::ProjectData{main, runestr::RuneStr("App"), {config}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
  }
  ~Workspace() { std::filesystem::remove_all(root); }

  std::string write(std::string_view name, std::string_view content) {
    std::filesystem::path path = root / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path.native();
  }

  std::size_t complete() {
    types::UnitInfo unit = db::project_model::resolve_file_unit(db, project, big);
    db.set_kibitz(db::Kibitz{unit, {big, cursor}, db::KibitzMode::Completion});
    std::size_t n;
    {
      // Taken after the cursor is set and released at the end of this block, before the cursor is
      // cleared; only the item count outlives it.
      db::DatabaseSnapshot snapshot = db.snapshot();
      n = completion::completions_at(snapshot, project, big, {}).size();
    }
    db.set_kibitz(std::nullopt);
    return n;
  }
};

void report(benchmark::State& state, std::vector<double>& ms) {
  // After `SkipWithError` the timing loop has no iterations, so there may be no samples to index.
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  state.counters["mean_ms"] = sum / double(ms.size());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  // With 100 samples the index is 100 * 99 / 100 = 99, the slowest request; the median above is
  // index 50.
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void run(benchmark::State& state, bool edit) {
  Workspace w;
  // Also warms the database: what this first request computes is not in the samples.
  if (w.complete() == 0) state.SkipWithError("no completion items");
  std::vector<double> ms;
  std::string edited = w.text;
  const std::size_t at = w.text.find("Inc(I)");  // "Inc" <-> "inc" in the first routine
  bool toggled = false;
  for (auto _ : state) {
    if (edit) {
      toggled = !toggled;
      // The first pass writes 'i', the second 'I', and so on, so the text differs from the
      // previous one each time. The length is unchanged, which keeps `cursor` valid.
      edited[at] = toggled ? 'i' : 'I';
      state.PauseTiming();
      w.db.set_SourceFile_text(w.big, edited);
      state.ResumeTiming();
    }
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(w.complete());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  report(state, ms);
}

void BM_CompletionWarm(benchmark::State& state) { run(state, false); }
void BM_CompletionAfterEdit(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_CompletionWarm)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_CompletionAfterEdit)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
