// The front end on real code through the database, as the server runs it:
// each repository of the Delphi corpus is one project (a program naming
// every unit with its path; the repository's folders its search path).
// Lexer MB/s; parse + analysis lines/s on one thread and with a pool of
// threads on snapshots; with syntax trees (every file open); code-insight
// latency with the cursor at the end of the largest unit; resident memory
// and heap per source line once everything is analysed; resident memory
// after 1 000 body edits. The analysis runs are measured with a log sink at
// the server's default level (debug) and at info: events below the level
// are never formatted.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "db/database.h"
#include "db/ingredients.h"
#include "db/tests/corpus_mutation.h"
#include "lexer/lexer.h"
#include "sema/kibitz.h"
#include "utils/ascii.h"
#include "utils/log.h"

namespace {

namespace fs = std::filesystem;

struct Repo {
  std::vector<fs::path> units;
};

std::size_t line_count(std::string_view text) {
  auto n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return n + (!text.empty() && text.back() != '\n');
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return std::move(buf).str();
}

bool has_extension(const fs::path& p, std::string_view ext) {
  return utils::ascii::eq_ignore_case(p.extension().string(), ext);
}

const std::vector<Repo>& corpus() {
  static const std::vector<Repo> repos = [] {
    std::vector<Repo> out;
    std::error_code ec;
    fs::path root(CORVANE_CORPUS_DIR);
    if (root.empty() || !fs::is_directory(root, ec)) return out;
    std::vector<fs::path> dirs;
    for (const auto& d : fs::directory_iterator(root, ec))
      if (d.is_directory(ec)) dirs.push_back(d.path());
    std::sort(dirs.begin(), dirs.end());
    for (const auto& dir : dirs) {
      Repo r;
      for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && has_extension(it->path(), ".pas")) r.units.push_back(it->path());
      }
      std::sort(r.units.begin(), r.units.end());
      if (!r.units.empty()) out.push_back(std::move(r));
    }
    return out;
  }();
  return repos;
}

// Lines of the units the projects hold.
std::size_t corpus_lines();

std::size_t resident_bytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t heap_bytes() { return mallinfo2().uordblks; }

// One repository as one project in a fresh database.
struct Project {
  fs::path main_path;
  db::Database db;
  std::vector<types::UnitInfo> units;
  std::vector<types::SourceFile> files;

  explicit Project(const Repo& repo, bool open_all = false) {
    static int made = 0;
    main_path = fs::temp_directory_path() / fmt::format("frontend_bench_{}_{}.dpr", ::getpid(), made++);
    std::string text = "program Corpus;\nuses\n";
    std::string search;
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < repo.units.size(); ++i) {
      const fs::path& u = repo.units[i];
      text += fmt::format("{}  {} in '{}'", i ? ",\n" : "", u.stem().string(), u.string());
      if (std::find(folders.begin(), folders.end(), u.parent_path()) == folders.end()) {
        folders.push_back(u.parent_path());
        search += (search.empty() ? "" : ";") + u.parent_path().string();
      }
    }
    text += ";\nbegin end.\n";
    std::ofstream(main_path, std::ios::binary) << text;
    db::EnvOptionsData env;
    db.set_EnvOptions(env);
    types::SourceFile main = db.intern_SourceFile(main_path.native());
    db::BuildConfiguration config{runestr::RuneStr("Debug"), {}, env.platform};
    config.properties.set("DCC_UnitSearchPath", search);
    types::Project project = db.new_Project(db::ProjectData{main, runestr::RuneStr("Corpus"), {config}});
    db.set_ProjectGroup(db::ProjectGroupData{{project}});
    types::Package package = db.fetch<db::queries::Project_package>(project);
    for (const auto& [name, info] : db.fetch<db::queries::package_units>(package).units) {
      units.push_back(info);
      files.push_back(db.UnitInfo_data(info).file.file);
    }
    db.set_OpenFiles(db::OpenFilesData{open_all ? files : std::vector<types::SourceFile>{}});
  }
  ~Project() {
    std::error_code ec;
    fs::remove(main_path, ec);
  }
  template <class DbT>
  static void analyse(DbT& db, types::UnitInfo info) {
    (void)db.template fetch<db::queries::unit_module>(db.unit(info));
  }
  void analyse_all() {
    for (types::UnitInfo u : units) analyse(db, u);
  }
  // Lines of the project's units (a later unit of a repeated name replaces
  // the earlier one, so this can be fewer than the repository's).
  std::size_t lines() {
    std::size_t n = 0;
    for (types::SourceFile f : files) n += line_count(db.SourceFile_text(f));
    return n;
  }
};

std::size_t corpus_lines() {
  static const std::size_t lines = [] {
    std::size_t n = 0;
    for (const Repo& r : corpus()) n += Project(r).lines();
    return n;
  }();
  return lines;
}

// Formats and counts every event the server's filter lets through.
class CountingSink final : public utils::log::Sink {
 public:
  bool enabled(utils::log::Level, std::string_view target) const override { return target != "tessit_quern"; }
  void write(const utils::log::Event&) override { events.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<std::uint64_t> events{0};
};

// The sink at the level of range(0) (4 debug, 3 info) while it lives.
struct LogAt {
  CountingSink sink;
  explicit LogAt(std::int64_t level) { utils::log::set_sink(&sink, static_cast<utils::log::Level>(level)); }
  ~LogAt() { utils::log::set_sink(nullptr, utils::log::Level::Error); }
};

bool corpus_missing(benchmark::State& state) {
  if (!corpus().empty()) return false;
  state.SkipWithError("corpus not found");
  return true;
}

void BM_Lexer(benchmark::State& state) {
  if (corpus_missing(state)) return;
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (const Repo& r : corpus())
    for (const auto& u : r.units) bytes += texts.emplace_back(read_file(u)).size();
  for (auto _ : state) {
    std::size_t tokens = 0;
    for (const std::string& t : texts) {
      lexer::Lexer lex(t);
      while (lexer::next_raw_token(lex, lexer::LexMode::Normal)) ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void set_lines_rate(benchmark::State& state, std::uint64_t events) {
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(corpus_lines() * state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["log_events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

// Every project analysed on this thread.
void BM_ParseAnalyse(benchmark::State& state) {
  if (corpus_missing(state)) return;
  LogAt log(state.range(0));
  for (auto _ : state) {
    for (const Repo& r : corpus()) {
      state.PauseTiming();
      auto p = std::make_unique<Project>(r);
      state.ResumeTiming();
      p->analyse_all();
      state.PauseTiming();
      p.reset();
      state.ResumeTiming();
    }
  }
  set_lines_rate(state, log.sink.events.load());
}

// Every project analysed by range(1) threads, each on its own snapshot
// taking every range(1)-th unit.
void BM_ParseAnalysePool(benchmark::State& state) {
  if (corpus_missing(state)) return;
  LogAt log(state.range(0));
  const auto threads = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    for (const Repo& r : corpus()) {
      state.PauseTiming();
      auto p = std::make_unique<Project>(r);
      state.ResumeTiming();
      {
        std::vector<db::DatabaseSnapshot> snapshots;
        for (std::size_t i = 0; i < threads; ++i) snapshots.push_back(p->db.snapshot());
        std::vector<std::jthread> pool;
        for (std::size_t i = 0; i < threads; ++i) {
          pool.emplace_back([&, i] {
            for (std::size_t u = i; u < p->units.size(); u += threads) Project::analyse(snapshots[i], p->units[u]);
          });
        }
      }
      state.PauseTiming();
      p.reset();
      state.ResumeTiming();
    }
  }
  set_lines_rate(state, log.sink.events.load());
}

// Every file open: the plain parse builds the syntax tree too.
void BM_TreeParse(benchmark::State& state) {
  if (corpus_missing(state)) return;
  for (auto _ : state) {
    for (const Repo& r : corpus()) {
      state.PauseTiming();
      auto p = std::make_unique<Project>(r, true);
      state.ResumeTiming();
      for (types::UnitInfo u : p->units) {
        types::Unit unit = p->db.unit(u);
        (void)p->db.fetch<db::queries::unit_module>(unit);
        benchmark::DoNotOptimize(p->db.fetch<db::queries::syntax_tree>(unit).tree);
      }
      state.PauseTiming();
      p.reset();
      state.ResumeTiming();
    }
  }
  set_lines_rate(state, 0);
}

// Completion with the cursor before the closing "end." of the corpus's
// largest unit, the project analysed beforehand: the unit's parse to the
// cursor, as a request runs it.
void BM_CodeInsightAtEnd(benchmark::State& state) {
  if (corpus_missing(state)) return;
  const Repo* repo = nullptr;
  std::size_t size = 0;
  for (const Repo& r : corpus()) {
    Project p(r);
    for (types::SourceFile f : p.files)
      if (p.db.SourceFile_text(f).size() > size) {
        size = p.db.SourceFile_text(f).size();
        repo = &r;
      }
  }
  Project p(*repo);
  p.analyse_all();
  auto at = std::max_element(p.files.begin(), p.files.end(), [&](types::SourceFile a, types::SourceFile b) {
    return p.db.SourceFile_text(a).size() < p.db.SourceFile_text(b).size();
  });
  types::SourceFile file = *at;
  types::UnitInfo info = p.units[static_cast<std::size_t>(at - p.files.begin())];
  const std::string& text = p.db.SourceFile_text(file);
  std::size_t end = text.rfind("end.");
  auto offset = static_cast<std::uint32_t>(end == std::string::npos ? text.size() : end);
  std::uint64_t stopped = 0;
  for (auto _ : state) {
    p.db.set_kibitz(db::Kibitz{info, {file, offset}, db::KibitzMode::Completion});
    try {
      Project::analyse(p.db, info);
    } catch (const sema::KibitzResult&) {
      ++stopped;
    }
    state.PauseTiming();
    p.db.set_kibitz(std::nullopt);
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(line_count(text));
  state.counters["stopped"] = static_cast<double>(stopped) / static_cast<double>(state.iterations());
}

// Resident memory and heap in use per source line with every project of
// the corpus analysed and held at once.
void BM_MemoryPerLine(benchmark::State& state) {
  if (corpus_missing(state)) return;
  for (auto _ : state) {
    malloc_trim(0);
    std::size_t rss = resident_bytes(), heap = heap_bytes();
    std::vector<std::unique_ptr<Project>> projects;
    for (const Repo& r : corpus()) {
      projects.push_back(std::make_unique<Project>(r));
      projects.back()->analyse_all();
    }
    auto lines = static_cast<double>(corpus_lines());
    state.counters["rss_bytes/line"] = static_cast<double>(resident_bytes() - rss) / lines;
    state.counters["heap_bytes/line"] = static_cast<double>(heap_bytes() - heap) / lines;
  }
}

// 1 000 edits inside the implementation part of the corpus's first unit with
// a routine body, each followed by re-analysing every unit of its project:
// the growth of resident memory and heap, and of the tracked tables.
void BM_BodyEdits(benchmark::State& state) {
  if (corpus_missing(state)) return;
  for (auto _ : state) {
    Project p(corpus().front());
    p.analyse_all();
    auto at = std::find_if(p.files.begin(), p.files.end(), [&](types::SourceFile f) {
      return p.db.SourceFile_text(f).rfind("end;") != std::string::npos;
    });
    types::SourceFile file = *at;
    const std::string original = p.db.SourceFile_text(file);
    const std::size_t body = original.rfind("end;");
    auto edit = [&](int i) {
      std::string text = original;
      text.insert(body, std::string(std::size_t(i % 7) + 1, ' '));
      p.db.set<db::queries::SourceFile_text>(file, std::move(text));
      p.analyse_all();
    };
    edit(0);
    malloc_trim(0);
    const std::size_t rss = resident_bytes(), heap = heap_bytes();
    const std::size_t syms = p.db.tables().Sym.size(), tys = p.db.tables().Ty.size();
    for (int i = 1; i <= 1000; ++i) edit(i);
    malloc_trim(0);
    state.counters["rss_growth_kB"] = (static_cast<double>(resident_bytes()) - static_cast<double>(rss)) / 1024;
    state.counters["heap_growth_kB"] = (static_cast<double>(heap_bytes()) - static_cast<double>(heap)) / 1024;
    state.counters["sym_growth"] = static_cast<double>(p.db.tables().Sym.size()) - static_cast<double>(syms);
    state.counters["ty_growth"] = static_cast<double>(p.db.tables().Ty.size()) - static_cast<double>(tys);
    state.counters["units"] = static_cast<double>(p.units.size());
  }
}

// Every unit of every repository, mutated once per kind in a fresh
// database, analysed one by one: the slowest unit in seconds (a unit's time
// includes the interfaces of the units it reaches first).
void BM_MutatedUnits(benchmark::State& state) {
  using namespace db::corpus;
  auto repos = corpus_units();
  if (repos.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  double slowest = 0;
  std::size_t units = 0;
  for (auto _ : state) {
    for (const auto& [repo, paths] : repos) {
      std::mt19937 rng(static_cast<unsigned>(paths.size()));
      for (Mutation m : {Mutation::FlipBytes, Mutation::DeleteTokens, Mutation::DuplicateTokens}) {
        CorpusProject p(paths);
        for (const auto& [info, file] : p.units)
          p.db.set<db::queries::SourceFile_text>(file, mutate(p.db.SourceFile_text(file), m, rng));
        for (const auto& [info, file] : p.units) {
          auto start = std::chrono::steady_clock::now();
          try {
            p.analyse(info);
          } catch (...) {
            // The test reports stops; the benchmark only times.
          }
          slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
          ++units;
        }
      }
    }
  }
  state.counters["slowest_s"] = slowest;
  state.counters["units"] = double(units);
}

BENCHMARK(BM_Lexer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAnalyse)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ParseAnalysePool)->Args({4, 3})->Args({3, 3})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TreeParse)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CodeInsightAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BodyEdits)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MutatedUnits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
