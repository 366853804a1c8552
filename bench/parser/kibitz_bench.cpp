// A code-insight parse against a full parse of one generated 20 000-line
// unit, and of the largest units of the Delphi corpus, the cursor in the
// last routine: the code-insight parse skims every other body. Only the
// unit's parse is timed. Reports lines/s. The bare unit's code-insight parse
// is what is left of the generated unit's with nothing to skim.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "parser/testing/frontend_db.h"
#include "runestr/rune_str.h"
#include "utils/fs.h"

namespace {

struct GeneratedUnit {
  std::string text;
  std::uint32_t cursor = 0;  // inside the last routine's body
  std::size_t lines = 0;
};

// Shaped like the corpus units: classes declared in the interface, their
// methods implemented with a few locals each; about 62% of the code lines are
// in routine bodies (the corpus: 62%, 55% to 78% by repository).
//
// The bare unit declares and implements the same methods, but every method
// but the cursor's has no locals and an empty body: its code-insight parse
// costs what the declarations and headings cost, which no skim can save.
GeneratedUnit make_generated_unit(bool bare) {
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
      if (bare && (c != classes - 1 || m != kMethods - 1)) {
        impl += "procedure " + cls + "." + method(c, m) + ";\nbegin\nend;\n\n";
        continue;
      }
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
}

const GeneratedUnit& generated_unit() {
  static const GeneratedUnit unit = make_generated_unit(false);
  return unit;
}

const GeneratedUnit& bare_generated_unit() {
  static const GeneratedUnit unit = make_generated_unit(true);
  return unit;
}

void parse_unit(benchmark::State& state, const GeneratedUnit& u, const std::string& path, bool code_insight) {
  // The database of the last run is dropped outside the timing.
  std::optional<parser::testing::FrontEndDb> last;
  for (auto _ : state) {
    state.PauseTiming();
    last.reset();
    parser::testing::FrontEndDb& db =
        last.emplace(options::CompilerOptions(options::DelphiVersion::Delphi12, options::Platform::Win32));
    source::SourceFile file = db.add_text(path, u.text);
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

void parse_generated(benchmark::State& state, bool code_insight) {
  parse_unit(state, generated_unit(), "Big.pas", code_insight);
}

// The five largest units of the corpus, the cursor before the last "end;"
// that starts a line: the end of the last routine.
struct CorpusUnit {
  std::string name;
  std::string path;  // the file's own path, so its include files are found beside it
  GeneratedUnit unit;
};

const std::vector<CorpusUnit>& largest_corpus_units() {
  static const std::vector<CorpusUnit> units = [] {
    std::vector<CorpusUnit> all;
    for (const auto& path : utils::fs::files_with_extensions(CORVANE_CORPUS_DIR, {".pas"})) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream buf;
      buf << in.rdbuf();
      CorpusUnit c{path.filename().string(), path.string(), {std::move(buf).str(), 0, 0}};
      const std::size_t end = c.unit.text.rfind("\nend;");
      if (end == std::string::npos || c.unit.text.find("implementation") == std::string::npos) continue;
      c.unit.cursor = static_cast<std::uint32_t>(end);
      c.unit.lines = static_cast<std::size_t>(std::count(c.unit.text.begin(), c.unit.text.end(), '\n'));
      all.push_back(std::move(c));
    }
    std::sort(all.begin(), all.end(), [](const CorpusUnit& a, const CorpusUnit& b) { return a.unit.lines > b.unit.lines; });
    if (all.size() > 5) all.resize(5);
    return all;
  }();
  return units;
}

void parse_corpus_unit(benchmark::State& state, bool code_insight) {
  const auto& units = largest_corpus_units();
  const auto i = static_cast<std::size_t>(state.range(0));
  if (i >= units.size()) {
    state.SkipWithError("corpus not found");
    return;
  }
  state.SetLabel(units[i].name);
  parse_unit(state, units[i].unit, units[i].path, code_insight);
}

void BM_FullParseOfLargeUnit(benchmark::State& state) { parse_generated(state, false); }
void BM_CodeInsightParseOfLargeUnit(benchmark::State& state) { parse_generated(state, true); }
void BM_CodeInsightParseOfBareLargeUnit(benchmark::State& state) {
  parse_unit(state, bare_generated_unit(), "Big.pas", true);
}
void BM_FullParseOfCorpusUnit(benchmark::State& state) { parse_corpus_unit(state, false); }
void BM_CodeInsightParseOfCorpusUnit(benchmark::State& state) { parse_corpus_unit(state, true); }

BENCHMARK(BM_FullParseOfLargeUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeInsightParseOfLargeUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeInsightParseOfBareLargeUnit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullParseOfCorpusUnit)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeInsightParseOfCorpusUnit)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
