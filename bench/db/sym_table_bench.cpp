// SymTable lookups by name: the analysis's innermost loop (every identifier
// is looked up in a handful of tables). Reports ns per lookup.
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "types/sym_table.h"

namespace {

std::vector<std::string> make_names(std::size_t n) {
  std::mt19937 rng(42);
  std::vector<std::string> names;
  names.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    names.push_back("TIdent" + std::to_string(rng() % 100000) + "_" + std::to_string(i));
  return names;
}

// 10^6 lookups (hits, probed in another letter case) in a table of range(0) entries.
void BM_SymTableLookup(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  auto names = make_names(size);
  types::SymTable table;
  for (std::size_t i = 0; i < size; ++i)
    table.insert({runestr::RuneStr(names[i]), 0}, types::Sym::from_index(uint32_t(i)));
  std::vector<std::string> probes;
  std::mt19937 rng(7);
  for (int i = 0; i < 1024; ++i) {
    std::string p = names[rng() % size];
    for (char& c : p) c = runestr::fold_ascii(c);
    probes.push_back(std::move(p));
  }
  constexpr int kLookups = 1'000'000;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < kLookups; ++i) sum += table.get(probes[i & 1023], 0).value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
  state.counters["ns/lookup"] = benchmark::Counter(
      double(state.iterations()) * kLookups, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SymTableLookup)->Arg(4)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

// Misses: names absent from the table (the common case while walking outward through scopes).
void BM_SymTableMiss(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  auto names = make_names(size);
  types::SymTable table;
  for (std::size_t i = 0; i < size; ++i)
    table.insert({runestr::RuneStr(names[i]), 0}, types::Sym::from_index(uint32_t(i)));
  std::vector<std::string> probes;
  for (int i = 0; i < 1024; ++i) probes.push_back("Missing" + std::to_string(i));
  constexpr int kLookups = 1'000'000;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < kLookups; ++i) sum += table.get(probes[i & 1023], 0).value;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns/lookup"] = benchmark::Counter(
      double(state.iterations()) * kLookups, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SymTableMiss)->Arg(4)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
