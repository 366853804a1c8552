// Throughput of the transport's message decoding and encoding and the cost
// of one log line on the calling thread.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "server/logging.h"
#include "server/transport.h"

namespace {

std::string sample_body() {
  server::Json params = {{"textDocument", {{"uri", "file:///C:/Projects/Demo/Source/Main.Forms.pas"}}},
                         {"position", {{"line", 1203}, {"character", 17}}}};
  return server::encode_message(server::Request{server::RequestId{int64_t(42)}, "textDocument/definition", params});
}

void BM_DecodeRequest(benchmark::State& state) {
  std::string body = sample_body();
  for (auto _ : state) benchmark::DoNotOptimize(server::decode_message(body));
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
  for (auto _ : state) {
    std::string framed = server::frame(server::encode_message(message));
    bytes += framed.size();
    benchmark::DoNotOptimize(framed);
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_EncodeResponse);

// Format and queue one line; the writer thread appends to /dev/null.
void BM_LogLine(benchmark::State& state) {
  int fd = ::open("/dev/null", O_WRONLY);
  server::logging::NonBlockingWriter writer(fd);
  auto filter = server::logging::Filter::parse("INFO");
  server::logging::Subscriber subscriber(std::move(filter).value(), &writer, std::nullopt);
  utils::log::Event event{utils::log::Level::Info, "tessit_db::parse", "parsed unit", {{"unit", "Main.Forms"}, {"ms", "3"}}};
  for (auto _ : state) subscriber.write(event);
  state.SetItemsProcessed(int64_t(state.iterations()));
  writer.stop(std::chrono::seconds(5));
  ::close(fd);
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
