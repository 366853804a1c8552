// Throughput of the foundation pieces on real Pascal text: line maps (MB/s,
// lookups/s), UTF-8 validation and decoding (MB/s), and RuneStr creation,
// comparison and hashing against std::string (ns per operation).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "runestr/rune_str.h"
#include "source/line_map.h"
#include "utils/text_encoding.h"

namespace {

namespace fs = std::filesystem;

// Up to 32 MB of Pascal sources: FPC's sources when installed, else the
// corpus, else generated text.
const std::string& pascal_text() {
  // Built on the first call and kept for the process; the benchmarks call it before their loops,
  // so reading files is not timed.
  static const std::string text = [] {
    std::string out;
    constexpr std::size_t kLimit = 32u << 20;
    // The roots are tried in order and the first that yields text wins. A missing directory sets
    // `ec`, so its loop body never runs.
    for (const fs::path& root : {fs::path("/usr/share/fpcsrc"), fs::path(CORVANE_CORPUS_DIR)}) {
      std::error_code ec;
      // The size is checked before each file, not within it, so the last file read may carry the
      // text past the limit.
      for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end && out.size() < kLimit;
           it.increment(ec)) {
        // The comparison is case-sensitive: a file ending in ".PAS" is passed over.
        auto ext = it->path().extension();
        // An error from this check skips only this entry, as `increment` overwrites `ec` before
        // the loop tests it.
        if (it->is_regular_file(ec) && (ext == ".pas" || ext == ".pp" || ext == ".inc")) {
          std::ifstream in(it->path(), std::ios::binary);
          out.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
      }
      if (!out.empty()) break;
    }
    if (out.empty()) {
      // Guarantees a non-empty text of at least 8 MB, with CRLF line ends, when neither root
      // yields anything.
      for (int i = 0; out.size() < (8u << 20); ++i) {
        out += "procedure TForm" + std::to_string(i) + ".ButtonClick(Sender: TObject);\r\nbegin\r\n"
               "  Caption := 'Hello';\r\nend;\r\n\r\n";
      }
    }
    return out;
  }();
  return text;
}

// The valid-UTF-8 part of the text (some FPC sources are Latin-1).
const std::string& utf8_text() {
  static const std::string text = utils::text_encoding::decode_utf8_lossy(pascal_text());
  return text;
}

// Splits the text into runs of letters, digits and underscores, up to 200 000 of them. Keywords,
// numbers and words from comments count too, and repeats are kept, so the lengths and frequencies
// are those of the source text. Each call scans again, which is why callers keep the result in a
// static.
std::vector<std::string> identifiers() {
  std::vector<std::string> out;
  const std::string& t = utf8_text();
  std::size_t i = 0;
  while (i < t.size() && out.size() < 200000) {
    // The cast is needed because `std::isalnum` is undefined for negative values, which bytes from
    // 0x80 up have where `char` is signed.
    auto is_id = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < t.size() && !is_id(t[i])) ++i;
    std::size_t start = i;
    while (i < t.size() && is_id(t[i])) ++i;
    // Separators at the end of the text leave `i` equal to `start`; without the test an empty word
    // would be added.
    if (i > start) out.emplace_back(t, start, i - start);
  }
  return out;
}

void BM_LineMapBuild(benchmark::State& state) {
  const std::string& text = utf8_text();
  for (auto _ : state) {
    source::LineMap map = source::LineMap::from_text(text);
    benchmark::DoNotOptimize(map.line_count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // Built once more outside the loop, because the timed maps die with their iteration.
  state.counters["lines"] = static_cast<double>(source::LineMap::from_text(text).line_count());
}
BENCHMARK(BM_LineMapBuild)->Unit(benchmark::kMillisecond);

void BM_LineMapOffsetToLine(benchmark::State& state) {
  const std::string& text = utf8_text();
  source::LineMap map = source::LineMap::from_text(text);
  // The fixed seed gives the same offsets in each run over the same text. They are drawn before
  // the loop, so the generator is not timed.
  std::mt19937 rng(1);
  std::vector<std::uint32_t> offsets(4096);
  for (auto& o : offsets) o = static_cast<std::uint32_t>(rng() % text.size());
  std::size_t k = 0;
  for (auto _ : state) {
    // 4096 is a power of two, so the mask wraps the index without a division: 4096 & 4095 is 0.
    benchmark::DoNotOptimize(map.line_col_of(offsets[k++ & 4095]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LineMapOffsetToLine);

void BM_Utf8Validate(benchmark::State& state) {
  const std::string& text = utf8_text();
  for (auto _ : state) benchmark::DoNotOptimize(utils::text_encoding::is_valid_utf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8Validate)->Unit(benchmark::kMillisecond);

// The common case: valid UTF-8 taken over without a copy (the copy into the
// owned buffer is outside the timing).
void BM_DecodeSourceTextValid(benchmark::State& state) {
  const std::string& text = utf8_text();
  for (auto _ : state) {
    state.PauseTiming();
    // The decoder is given the string by `std::move`, so each iteration needs a fresh one.
    std::string bytes = text;
    state.ResumeTiming();
    benchmark::DoNotOptimize(utils::text_encoding::decode_source_text(std::move(bytes), nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSourceTextValid)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf8Lossy(benchmark::State& state) {
  // Takes the raw text rather than `utf8_text`, so any invalid sequences in the sources are part
  // of the work.
  const std::string& text = pascal_text();
  for (auto _ : state) benchmark::DoNotOptimize(utils::text_encoding::decode_utf8_lossy(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeUtf8Lossy)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf16(benchmark::State& state) {
  const std::string& text = utf8_text();
  std::string utf16;
  // Writes the low byte first, so "A" becomes 41 00. A multi-byte UTF-8 character is not decoded:
  // C3 A9 becomes the two units 00C3 and 00A9.
  for (char c : text.substr(0, 8u << 20)) {  // ASCII-heavy text, one unit per byte
    utf16 += c;
    utf16 += '\0';
  }
  for (auto _ : state) benchmark::DoNotOptimize(utils::text_encoding::decode_utf16_lossy(utf16, false));
  // Counts the encoded input, two bytes per source byte: 8 MB of text is reported as 16 MB per
  // iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf16.size()));
}
BENCHMARK(BM_DecodeUtf16)->Unit(benchmark::kMillisecond);

void BM_DecodeCodePage1252(benchmark::State& state) {
  // Made once before the loop, so setting up the decoder is not part of the measured throughput.
  auto decoder = utils::text_encoding::LegacyDecoder::for_code_page(1252);
  const std::string text = pascal_text().substr(0, 8u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(decoder->decode(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeCodePage1252)->Unit(benchmark::kMillisecond);

template <typename Str>
void BM_Create(benchmark::State& state) {
  // Each instantiation has its own static, but both are filled from the same text, so the two
  // string types see the same words in the same order.
  static const std::vector<std::string> ids = identifiers();
  std::size_t k = 0;
  for (auto _ : state) {
    // Both types are built from a `string_view`, so they start from the same kind of input. The
    // string is destroyed within the iteration, so that cost is included.
    Str s{std::string_view(ids[k++ % ids.size()])};
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Create<runestr::RuneStr>)->Name("BM_Create/RuneStr");
BENCHMARK(BM_Create<std::string>)->Name("BM_Create/std::string");

template <typename Str>
void BM_Copy(benchmark::State& state) {
  static const std::vector<std::string> ids = identifiers();
  // Converted before the loop, so an iteration measures one copy and its destruction, not the
  // construction from text.
  std::vector<Str> values;
  for (const auto& id : ids) values.emplace_back(std::string_view(id));
  std::size_t k = 0;
  for (auto _ : state) {
    Str copy = values[k++ % values.size()];
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_Copy<runestr::RuneStr>)->Name("BM_Copy/RuneStr");
BENCHMARK(BM_Copy<std::string>)->Name("BM_Copy/std::string");

template <typename Str>
void BM_CompareEqual(benchmark::State& state) {
  static const std::vector<std::string> ids = identifiers();
  // Two separately built sets of the same words, so an equal pair consists of two distinct
  // objects.
  std::vector<Str> a, b;
  for (const auto& id : ids) {
    a.emplace_back(std::string_view(id));
    b.emplace_back(std::string_view(id));
  }
  std::size_t k = 0;
  for (auto _ : state) {
    std::size_t i = k++ % a.size();
    // Pairs word i with word 7i modulo the count, so index 1 meets index 7. With 200 000 words the
    // two indices coincide only at 0 and 100 000; other pairs are equal only where the text
    // repeats a word.
    benchmark::DoNotOptimize(a[i] == b[(i * 7) % b.size()]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CompareEqual<runestr::RuneStr>)->Name("BM_CompareEqual/RuneStr");
BENCHMARK(BM_CompareEqual<std::string>)->Name("BM_CompareEqual/std::string");

void BM_NameEqIgnoringCase(benchmark::State& state) {
  static const std::vector<std::string> ids = identifiers();
  std::vector<runestr::RuneStr> a;
  for (const auto& id : ids) a.emplace_back(id);
  std::size_t k = 0;
  for (auto _ : state) {
    std::size_t i = k++ % a.size();
    // Pairs words as `BM_CompareEqual` does, but within one vector, so where the indices coincide
    // an object is compared with itself.
    benchmark::DoNotOptimize(runestr::NameEq{}(a[i], a[(i * 7) % a.size()]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_NameEqIgnoringCase);

void BM_HashName(benchmark::State& state) {
  static const std::vector<std::string> ids = identifiers();
  std::vector<runestr::RuneStr> a;
  for (const auto& id : ids) a.emplace_back(id);
  std::size_t k = 0;
  // The values are built beforehand, so only the index step and the hash are timed.
  for (auto _ : state) benchmark::DoNotOptimize(runestr::NameHash{}(a[k++ % a.size()]));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HashName);

// The baseline for `BM_HashName`: the same words and the same index step, with the standard
// library's hash.
void BM_HashStdString(benchmark::State& state) {
  static const std::vector<std::string> ids = identifiers();
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(std::hash<std::string>{}(ids[k++ % ids.size()]));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HashStdString);

}  // namespace

BENCHMARK_MAIN();
