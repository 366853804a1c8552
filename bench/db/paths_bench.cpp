// Listing a search directory into its unit map (files per second), and
// finding the file of a path: a registered one (one map lookup, no system
// call) against one that must be normalised on disk (ns per lookup).
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "db/database.h"
#include "db/unit_map.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 5'000;

// A folder of kFiles empty ".pas" files (and a few others), made once.
const fs::path& unit_folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("corvane_bench_units_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    for (int i = 0; i < kFiles; ++i) std::ofstream(d / ("Vendor.Lib.Unit" + std::to_string(i) + ".pas"));
    for (int i = 0; i < 50; ++i) std::ofstream(d / ("Other" + std::to_string(i) + ".dcu"));
    std::atexit([] { fs::remove_all(dir); });
    return d;
  }();
  return dir;
}

void BM_DirectoryUnitMap(benchmark::State& state) {
  const fs::path& dir = unit_folder();
  for (auto _ : state) {
    db::DirectoryUnitMap map = db::list_directory_unit_map(dir);
    if (map.names.size() != kFiles) state.SkipWithError("unexpected listing");
    benchmark::DoNotOptimize(map);
  }
  state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectoryUnitMap)->Unit(benchmark::kMillisecond);

void BM_UnitMapFind(benchmark::State& state) {
  db::DirectoryUnitMap map = db::list_directory_unit_map(unit_folder());
  const std::string exact = "Vendor.Lib.Unit4321", folded = "vendor.lib.unit4321", missing = "Vendor.Lib.Nothing";
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(exact));
    benchmark::DoNotOptimize(map.find(folded));
    benchmark::DoNotOptimize(map.find(missing));
  }
  state.counters["ns/find"] = benchmark::Counter(double(state.iterations()) * 3,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnitMapFind);

void BM_SourceFileForRegisteredPath(benchmark::State& state) {
  db::Database database;
  std::string path = (unit_folder() / "Vendor.Lib.Unit17.pas").native();
  types::SourceFile file = *database.source_file_for_path(path);
  database.register_file_path(path, file);
  for (auto _ : state) benchmark::DoNotOptimize(database.source_file_for_path(path));
  state.counters["ns/lookup"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SourceFileForRegisteredPath);

// The same path unregistered, in another letter case: normalised and matched on disk each time.
void BM_SourceFileForNewPath(benchmark::State& state) {
  db::Database database;
  std::string path = (unit_folder() / "VENDOR.LIB.UNIT17.PAS").native();
  for (auto _ : state) benchmark::DoNotOptimize(database.source_file_for_path(path));
  state.counters["ns/lookup"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SourceFileForNewPath)->Unit(benchmark::kMicrosecond);

}  // namespace
