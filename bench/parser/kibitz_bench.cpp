// A code-insight parse against a full parse of one generated 20 000-line
// unit, the cursor in its last routine: the code-insight parse skims every
// other body. Only the unit's parse is timed. Reports lines/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>

#include "parser/testing/frontend_db.h"
#include "runestr/rune_str.h"

namespace {

struct GeneratedUnit {
  std::string text;
  std::uint32_t cursor = 0;  // inside the last routine's body
  std::size_t lines = 0;
};

// Shaped like the corpus units: classes declared in the interface, their
// methods implemented with a few locals each; about 62% of the code lines are
// in routine bodies (the corpus: 62%, 55% to 78% by repository).
const GeneratedUnit& generated_unit() {
  static const GeneratedUnit unit = [] {
    constexpr std::size_t kLines = 20000;
    constexpr int kMethods = 20;  // per class
    auto lines_of = [](const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); };
    auto method = [](int c, int m) { return "C" + std::to_string(c) + "M" + std::to_string(m) + "(A: Integer)"; };
    // Each class adds 7 interface lines, and each method one interface line
    // and 19 implementation lines (a blank one included).
    const int classes = static_cast<int>(kLines / (7 + kMethods * 20)) + 1;
    std::string iface = "unit Big;\n\ninterface\n\ntype\n";
    std::string impl = "implementation\n\n";
    for (int c = 0; c < classes; ++c) {
      std::string cls = "TBig" + std::to_string(c);
      iface += "  " + cls + " = class\n  private\n    FCount: Integer;\n    FName: string;\n  public\n";
      for (int m = 0; m < kMethods; ++m) {
        iface += "    procedure " + method(c, m) + ";\n";
        impl += "procedure " + cls + "." + method(c, m) + ";\nvar\n  I: Integer;\n  J: Integer;\n  K: Cardinal;\n  S: string;\n";
        impl += "begin\n  S := FName;\n  J := 0;\n  for I := 0 to A do\n  begin\n    case I of\n";
        impl += "      1: Inc(FCount);\n    end;\n    J := J + Length(S);\n  end;\n  FName := S;\nend;\n\n";
      }
      iface += "  end;\n\n";
    }
    GeneratedUnit u;
    u.text = iface + impl;
    u.cursor = static_cast<std::uint32_t>(u.text.rfind("Inc(FCount)"));
    u.text += "end.\n";
    u.lines = lines_of(u.text);
    return u;
  }();
  return unit;
}

void parse_generated(benchmark::State& state, bool code_insight) {
  const GeneratedUnit& u = generated_unit();
  // The database of the last run is dropped outside the timing.
  std::optional<parser::testing::FrontEndDb> last;
  for (auto _ : state) {
    state.PauseTiming();
    last.reset();
    parser::testing::FrontEndDb& db =
        last.emplace(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
    source::SourceFile file = db.add_text("Big.pas", u.text);
    types::UnitInfo key = db.add_main(file, types::ModuleKind::Unit);
    // A server builds System once for all its parses: it is built here, untimed.
    db.unit(db.package_resolve_unit(db.intern_UnitRef({runestr::RuneStr("System"), db.package()})));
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
    // The code-insight parse must stop at its cursor, the full one must not.
    if (parsed.kibitz.has_value() != code_insight) {
      state.SkipWithError("the parse did not end as its kind must");
      break;
    }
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
