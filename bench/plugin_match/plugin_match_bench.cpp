// The plug-in's fuzzy matcher over 50 000 synthetic project paths, one
// pattern per iteration (time per iteration = ms per pattern).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ui_types.h"

namespace {

// Builds a fixed list of pseudo-random paths on the first call to paths() and matches one pattern
// against all of them in each iteration. The benchmark argument selects the pattern, and every run
// shares the same static list. The "matched" counter holds the hits of the last pass, so a change
// in what the matcher accepts shows up beside the timing.
const char* const kWords[] = {"Foo",  "Bar",   "Unit", "Form",   "Data", "Module", "XML",  "Parser", "Http",
                              "Json", "Query", "Grid", "Editor", "View", "Main",   "Utils", "Db",   "Report"};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// Paths like "C:\src\Data\Grid\TJsonQueryView12.pas", the same every run.
const std::vector<std::u16string>& paths() {
  static const std::vector<std::u16string> all = [] {
    std::vector<std::u16string> out;
    out.reserve(50000);
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    // A xorshift step: each value comes from the one before, so adding or removing a draw below
    // changes the paths that follow. The seed must not be zero, as zero would only yield zero.
    auto next = [&] {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      return seed;
    };
    for (int i = 0; i < 50000; ++i) {
      std::string path = "C:\\src\\";
      for (uint64_t d = next() % 3 + 1; d > 0; --d) path += std::string(kWords[next() % kWordCount]) + "\\";
      if (next() % 2) path += 'T';
      for (uint64_t w = next() % 3 + 1; w > 0; --w) path += kWords[next() % kWordCount];
      path += std::to_string(next() % 100) + (next() % 4 ? ".pas" : ".dfm");
      out.emplace_back(path.begin(), path.end());
    }
    return out;
  }();
  return all;
}

const char16_t* const kPatterns[] = {u"u", u"fb", u"jqv", u"grid", u"xmlpa", u"dataed", u"fbunit1", u"mainform"};

void BM_MatchPaths(benchmark::State& state) {
  const auto& all = paths();
  // The argument counts from 1: 1 selects u"u" and 8 selects u"mainform", so DenseRange must grow
  // with kPatterns. The matcher is built before the loop and its construction is not timed.
  ui::TPatternMatcher matcher(kPatterns[state.range(0) - 1], " .\\");
  std::vector<halvik::TTextSpan> spans;
  int64_t matched = 0;
  for (auto _ : state) {
    // Starting from zero each time makes the counter one pass's hits, not a sum over the
    // iterations.
    matched = 0;
    for (const auto& path : all) matched += matcher.Match(path, spans) > 0;
    benchmark::DoNotOptimize(matched);
  }
  state.counters["matched"] = double(matched);
  state.counters["paths/s"] = benchmark::Counter(double(all.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MatchPaths)->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
