// Constant-expression throughput over a generated unit, and frame-level parse throughput over the Delphi corpus: each iteration parses
// every loaded file (declarations and every routine body) into a fresh
// front-end test database, with and without the syntax tree. Reports MB/s and lines/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/testing/frontend_db.h"
#include "utils/fs.h"

namespace {

namespace fs = std::filesystem;

struct Source {
  std::string path;
  std::string text;
};

const std::vector<Source>& corpus() {
  static const std::vector<Source> files = [] {
    std::vector<Source> out;
    std::vector<fs::path> paths = utils::fs::files_with_extensions(CORVANE_CORPUS_DIR, {".pas"});
    for (const auto& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream buf;
      buf << in.rdbuf();
      // The file's own path, so its include files are found beside it.
      out.push_back({p.string(), std::move(buf).str()});
    }
    return out;
  }();
  return files;
}

void parse_corpus(benchmark::State& state, bool tree) {
  const auto& files = corpus();
  if (files.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  std::size_t bytes = 0;
  std::size_t lines = 0;
  for (const auto& f : files) {
    bytes += f.text.size();
    lines += static_cast<std::size_t>(std::count(f.text.begin(), f.text.end(), '\n'));
  }
  parser::ParseCursor cursor;
  cursor.mode = tree ? 1 : 0;
  for (auto _ : state) {
    state.PauseTiming();
    parser::testing::FrontEndDb db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
    std::vector<types::UnitInfo> keys;
    for (const auto& f : files) keys.push_back(db.add_main(db.add_text(f.path, f.text), types::ModuleKind::Unit));
    state.ResumeTiming();
    for (types::UnitInfo key : keys) {
      auto parsed = parser::testing::parse_main(db, key, cursor);
      benchmark::DoNotOptimize(parsed.result);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate);
}

// A unit of constant declarations whose values are operator expressions
// of 100 lines each, typed and folded as they are read (few names, so the
// test database's symbol interning stays out of the figure). Reports lines/s.
void BM_ConstantExpressions(benchmark::State& state) {
  constexpr int kConstants = 200;
  constexpr int kLinesEach = 100;
  std::string text = "unit Consts;\ninterface\nconst\n";
  for (int i = 0; i < kConstants; ++i) {
    text += "  C" + std::to_string(i) + " = 0\n";
    for (int j = 0; j < kLinesEach; ++j) {
      text += "    + (" + std::to_string(j) + " + $1F) * 2 - 7 div 3 shl 1 or (not 5 and 3)\n";
    }
    text += "  ;\n";
  }
  text += "implementation\nend.\n";
  for (auto _ : state) {
    state.PauseTiming();
    parser::testing::FrontEndDb db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
    types::UnitInfo key = db.add_main(db.add_text("Consts.pas", text), types::ModuleKind::Unit);
    state.ResumeTiming();
    auto parsed = parser::testing::parse_main(db, key, parser::ParseCursor{});
    benchmark::DoNotOptimize(parsed.result);
  }
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(kConstants * (kLinesEach + 2)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_FrameParse(benchmark::State& state) { parse_corpus(state, false); }
void BM_FrameParseWithTree(benchmark::State& state) { parse_corpus(state, true); }

BENCHMARK(BM_ConstantExpressions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameParseWithTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
