// A code-insight parse against a full parse of one generated 20 000-line
// unit, the cursor in its last routine: the code-insight parse skims every
// other body. Reports lines/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "parser/testing/frontend_db.h"

namespace {

struct GeneratedUnit {
  std::string text;
  std::uint32_t cursor = 0;  // inside the last routine's body
  std::size_t lines = 0;
};

const GeneratedUnit& generated_unit() {
  static const GeneratedUnit unit = [] {
    GeneratedUnit u;
    u.text = "unit Big;\ninterface\nimplementation\n";
    for (int i = 0; i < 2000; ++i) {
      u.text += "procedure P" + std::to_string(i) + ";\nvar\n  I: Integer;\nbegin\n  for I := 0 to 9 do\n  begin\n";
      u.text += "    case I of 1: Inc(I); end;\n  end;\n  X.Y;\nend;\n";
    }
    u.cursor = static_cast<std::uint32_t>(u.text.rfind("Inc(I)"));
    u.text += "end.\n";
    u.lines = static_cast<std::size_t>(std::count(u.text.begin(), u.text.end(), '\n'));
    return u;
  }();
  return unit;
}

void parse_generated(benchmark::State& state, bool code_insight) {
  const GeneratedUnit& u = generated_unit();
  for (auto _ : state) {
    state.PauseTiming();
    parser::testing::FrontEndDb db(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
    source::SourceFile file = db.add_text("Big.pas", u.text);
    types::UnitInfo key = db.add_main(file, types::ModuleKind::Unit);
    parser::ParseCursor cursor;
    cursor.postfix = 1;
    if (code_insight) {
      cursor.tag = 1;
      cursor.mode = static_cast<std::uint8_t>(sema::KibitzMode::Hover);
      cursor.file = file;
      cursor.offset = u.cursor;
    }
    state.ResumeTiming();
    auto parsed = parser::testing::parse_main(db, key, cursor);
    benchmark::DoNotOptimize(parsed.kibitz);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(u.lines * state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_FullParseOfLargeUnit(benchmark::State& state) { parse_generated(state, false); }
void BM_CodeInsightParseOfLargeUnit(benchmark::State& state) { parse_generated(state, true); }

BENCHMARK(BM_FullParseOfLargeUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeInsightParseOfLargeUnit)->Unit(benchmark::kMillisecond);

}  // namespace
