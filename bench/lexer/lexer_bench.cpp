// Lexing throughput over real Pascal code: Free Pascal's sources under
// /usr/share/fpcsrc when installed, else the Delphi corpus. Reports MB/s,
// tokens/s and heap allocations per token (counted by the global operator new
// of this program).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/keyword_table.h"
#include "lexer/lexer.h"
#include "utils/ascii.h"

// GCC pairs the replaced operators with the library's and warns wrongly.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Measures lexing speed over Pascal sources held in memory: full tokenizing, block skimming on a
// chosen path, depth-only token reading and keyword lookup. The replaced operator new counts heap
// requests, and the plain lexing benchmark takes the difference between two readings to get
// allocations per token. The benchmarks that read files share one corpus, loaded on first use and
// before their timed loops, so disk access stays out of the results.
std::atomic<std::size_t> g_allocations{0};

}  // namespace

// malloc(0) may return null, which would look like exhaustion here, so an empty request asks for
// one byte. The library's default array form forwards to this operator and is counted too.
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Blocks come from malloc above, so both the plain and the sized form must hand them to free;
// change allocation and release together.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

// 64 << 20 is 67,108,864 bytes. The limit is tested before a file is read, so the last file loaded
// may carry the total past it.
constexpr std::size_t kMaxCorpusBytes = std::size_t(64) << 20;

struct Corpus {
  std::string where;
  std::vector<std::string> files;
  std::size_t bytes = 0;
};

bool is_pascal(const fs::path& p) {
  const std::string ext = utils::ascii::to_lower(p.extension().string());
  return ext == ".pas" || ext == ".pp" || ext == ".inc" || ext == ".dpr" || ext == ".dpk";
}

// A root that is not a directory yields an empty corpus rather than an error; callers test files
// for emptiness.
Corpus load_from(const fs::path& root) {
  Corpus c;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return c;
  std::vector<fs::path> paths;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file(ec) && is_pascal(it->path())) paths.push_back(it->path());
  }
  // Directory iteration has no specified order. Sorting makes the size cutoff pick the same files
  // on each run over an unchanged tree.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& p : paths) {
    if (c.bytes >= kMaxCorpusBytes) break;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    // The size is added before the next line moves the text out of the buffer.
    c.bytes += buf.str().size();
    c.files.push_back(std::move(buf).str());
  }
  c.where = root.string();
  return c;
}

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus fpc = load_from("/usr/share/fpcsrc");
    // The fallback is taken only when the first root gave no files; the two are never mixed.
    if (!fpc.files.empty()) return fpc;
    return load_from(CORVANE_CORPUS_DIR);
  }();
  return c;
}

void BM_LexPlain(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.files.empty()) {
    state.SkipWithError("no Pascal sources: neither /usr/share/fpcsrc nor the corpus is present");
    return;
  }
  std::size_t tokens = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    // The counter covers the whole process and is never reset, so only its growth across this pass
    // is added.
    std::size_t before = g_allocations.load(std::memory_order_relaxed);
    for (const std::string& text : c.files) {
      lexer::Lexer lex(text);
      while (auto t = lexer::next_raw_token(lex, lexer::LexMode::Normal)) {
        benchmark::DoNotOptimize(t);
        ++tokens;
      }
    }
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  // c.bytes is the size of one pass and is multiplied by the iterations, while tokens has already
  // been summed over them.
  state.SetBytesProcessed(std::int64_t(c.bytes) * state.iterations());
  state.counters["tokens/s"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
  state.counters["allocs/token"] = double(allocations) / double(std::max<std::size_t>(tokens, 1));
  state.SetLabel(c.where + ", " + std::to_string(c.files.size()) + " files");
}
BENCHMARK(BM_LexPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Passing whole files as the skim passes a block (a depth that never falls
// to the last level), against the token-by-token depth reading it replaced.
void skim_files(benchmark::State& state, bool by_tokens) {
  const Corpus& c = corpus();
  if (c.files.empty()) {
    state.SkipWithError("no Pascal sources: neither /usr/share/fpcsrc nor the corpus is present");
    return;
  }
  std::size_t stops = 0;
  // The hook bumps stops through its context pointer, so semicolons and the token stops below land
  // in one count.
  lexer::SemicolonHook hook{[](void* n) { ++*static_cast<std::size_t*>(n); }, &stops};
  for (auto _ : state) {
    for (const std::string& text : c.files) {
      lexer::Lexer lex(text);
      lexer::BlockSkim skim{1u << 30, false};
      while (!lex.at_end()) {
        if (by_tokens) {
          // The token kind is taken from the low eight bits of the scan result.
          auto k = static_cast<lexer::TokenKind>(lexer::detail::scan_depth_token(lex) & 0xFF);
          if (k == lexer::TokenKind::Semicolon) hook.call(hook.context);
        } else if (lexer::skim_block_tokens(lex, skim, hook) == lexer::SkimStop::Token) {
          lexer::next_raw_token(lex, lexer::LexMode::Normal);  // as the token pump reads it
          ++stops;
        }
      }
    }
  }
  benchmark::DoNotOptimize(stops);
  state.SetBytesProcessed(std::int64_t(c.bytes) * state.iterations());
  state.SetLabel(c.where + ", " + std::to_string(c.files.size()) + " files");
}
// The argument is the skim path (lexer::SkimPath: 0 bytes, 1 SSE2, 2 AVX2,
// 3 AVX-512); a path the CPU lacks is skipped.
void BM_SkimBlock(benchmark::State& state) {
  // The path setting outlives this function, so the one in force is saved here and put back after
  // the run for later benchmarks.
  const lexer::SkimPath widest = lexer::detail::skim_path();
  if (!lexer::detail::set_skim_path(static_cast<lexer::SkimPath>(state.range(0)))) {
    state.SkipWithError("the CPU lacks this skim path");
    return;
  }
  skim_files(state, false);
  lexer::detail::set_skim_path(widest);
}
void BM_DepthTokens(benchmark::State& state) { skim_files(state, true); }
BENCHMARK(BM_SkimBlock)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DepthTokens)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_KeywordLookup(benchmark::State& state) {
  // Keywords in mixed case stand beside plain identifiers, so both hits and misses are timed; one
  // iteration counts as 12 items.
  const std::vector<std::string> words = {"begin", "End", "Result", "procedure", "x", "Integer",
                                          "PROPERTY", "override", "FooBar", "if", "then", "inherited"};
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& w : words) found += lexer::lookup_keyword(w).has_value();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(std::int64_t(words.size()) * state.iterations());
}
BENCHMARK(BM_KeywordLookup);

}  // namespace

BENCHMARK_MAIN();
