// Throughput of the transport's message decoding and encoding and the cost
// of one log line on the calling thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "server/logging.h"
#include "server/transport.h"

namespace {

// One encoded request with nested params, so decoding meets objects, strings and numbers.
std::string sample_body() {
  server::Json params = {{"textDocument", {{"uri", "file:///C:/Projects/Demo/Source/Main.Forms.pas"}}},
                         {"position", {{"line", 1203}, {"character", 17}}}};
  return server::encode_message(server::Request{server::RequestId{int64_t(42)}, "textDocument/definition", params});
}

void BM_DecodeRequest(benchmark::State& state) {
  std::string body = sample_body();
  for (auto _ : state) benchmark::DoNotOptimize(server::decode_message(body));
  // Body size times passes makes the benchmark report bytes per second.
  state.SetBytesProcessed(int64_t(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeRequest);

void BM_EncodeResponse(benchmark::State& state) {
  server::Json result = server::Json::array();
  for (int i = 0; i < 50; ++i)
    result.push_back({{"name", "TForm" + std::to_string(i)}, {"kind", 5},
                      {"range", {{"start", {{"line", i}, {"character", 2}}}, {"end", {{"line", i}, {"character", 30}}}}}});
  server::Message message = server::make_result(server::RequestId{int64_t(7)}, result);
  size_t bytes = 0;
  // Encoding and framing are both timed; the 50-element result was built before the loop.
  for (auto _ : state) {
    std::string framed = server::frame(server::encode_message(message));
    // Taken after framing, so the bytes that frame adds are counted too.
    bytes += framed.size();
    benchmark::DoNotOptimize(framed);
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_EncodeResponse);

// Format and queue one line; the writer thread appends to /dev/null.
void BM_LogLine(benchmark::State& state) {
  // With Threads(4) each thread runs this whole function, so each has its own descriptor, writer
  // and subscriber and they share no queue.
  int fd = ::open("/dev/null", O_WRONLY);
  server::logging::NonBlockingWriter writer(fd);
  auto filter = server::logging::Filter::parse("INFO");
  server::logging::Subscriber subscriber(std::move(filter).value(), &writer, std::nullopt);
  // Built once outside the loop, so making its strings is not part of the cost.
  utils::log::Event event{utils::log::Level::Info, "tessit_db::parse", "parsed unit", {{"unit", "Main.Forms"}, {"ms", "3"}}};
  for (auto _ : state) subscriber.write(event);
  state.SetItemsProcessed(int64_t(state.iterations()));
  // The writer must stop before the close below, as it holds the same descriptor.
  writer.stop(std::chrono::seconds(5));
  ::close(fd);
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(4);

// A burst of 4 × 75000 lines from four threads into a real file: how long
// one call waits (99th percentile and longest, microseconds) and how many
// lines the writer had to drop.
void BM_LogBurstToFile(benchmark::State& state) {
  constexpr int kThreads = 4, kPerThread = 75000;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("corvane-log-burst-" + std::to_string(::getpid()))).string();
  std::vector<int64_t> waits;
  uint64_t dropped = 0;
  for (auto _ : state) {
    // O_TRUNC lets every pass start with an empty file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    server::logging::NonBlockingWriter writer(fd);
    server::logging::Subscriber subscriber(server::logging::Filter::parse("TRACE").value(), &writer, std::nullopt);
    // Sized before the threads start and not resized after, so each thread fills its own slot
    // without a lock.
    std::vector<std::vector<int64_t>> per_thread(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Room for all samples up front keeps the vector from reallocating during the burst.
        per_thread[t].reserve(kPerThread);
        for (int i = 0; i < kPerThread; ++i) {
          // The span up to the second clock reading includes building the event and its strings,
          // not just the write.
          auto start = std::chrono::steady_clock::now();
          subscriber.write(utils::log::Event{utils::log::Level::Info, "bench", "burst line",
                                             {{"thread", std::to_string(t)}, {"i", std::to_string(i)}}});
          per_thread[t].push_back((std::chrono::steady_clock::now() - start).count());
        }
      });
    // All threads must be done before the writer stops, and the drop count is read only after
    // that.
    for (auto& th : threads) th.join();
    writer.stop(std::chrono::seconds(10));
    dropped += writer.dropped();
    ::close(fd);
    for (auto& w : per_thread) waits.insert(waits.end(), w.begin(), w.end());
  }
  std::filesystem::remove(path);
  // Both the percentile index and back() need the waits in ascending order.
  std::sort(waits.begin(), waits.end());
  // Three passes of 300 000 lines give 900 000 waits, so this reads index 891 000. Dividing by
  // 1000 turns nanosecond ticks into microseconds.
  state.counters["p99_us"] = double(waits[waits.size() * 99 / 100]) / 1000;
  state.counters["max_us"] = double(waits.back()) / 1000;
  // Averaged over the passes, while the waits above are pooled.
  state.counters["dropped"] = double(dropped) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kThreads * kPerThread);
}
// The work runs in threads of its own, so the rate is based on wall time rather than the main
// thread's CPU time.
BENCHMARK(BM_LogBurstToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
