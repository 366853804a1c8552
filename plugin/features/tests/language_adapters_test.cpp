/*
 * Drives the provider adapters over a pipe to a scripted peer and checks both the JSON that goes
 * out and the task that comes back. An adapter turns its arguments into a request, the script
 * picks an answer by method name, and the answer completes or faults the task. Calls return before
 * the answer is in, so the tests wait for the task before they look at its result or at the
 * frames. The client is started without a handshake, so the first frame on the wire is the test's
 * own request.
 */
#include "features/language_adapters.h"

#include <gtest/gtest.h>

#include "kit/tests/pipe_peer.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing_peer::json;
using testing_peer::PipePeer;

// Copies the request's id into the answer, which is how JSON-RPC matches a response to the call
// that is waiting for it.
json reply(const json& request, json result) {
  return {{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"result", std::move(result)}};
}

// Answers "textDocument/prepareTypeHierarchy" with one item carrying data,
// "boom" methods with an error and everything else with null.
std::optional<json> script(const json& request) {
  std::string method = request.at("method");
  // The item's data is a string that itself holds JSON, with escaped quotes and a non-ASCII
  // letter. Any decoding or rewriting on the way back would show up in it.
  if (method == "textDocument/prepareTypeHierarchy")
    return reply(request, json::parse(R"([{"name":"TFoo","kind":5,"detail":"class","uri":"file:///w/a.pas",
      "range":{"start":{"line":3,"character":2},"end":{"line":9,"character":6}},
      "selectionRange":{"start":{"line":3,"character":2},"end":{"line":3,"character":6}},
      "data":"{\"id\":7,\"unit\":\"Main\",\"µ\":\"x\"}"}])"));
  if (method == "halvik/textDocument/containingDeclaration")
    return json{{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"error", {{"code", -32603}, {"message", "boom"}}}};
  // A null result is still a complete answer, so the waiting task ends normally.
  return reply(request, nullptr);
}

class Providers : public ::testing::Test {
protected:
  // Declared before the client, which is made from it, so the peer is built first and destroyed
  // last.
  PipePeer peer{script};
  std::unique_ptr<TLanguageClient> client = peer.make_client();
  TextDocument doc = std::make_shared<ambrel::THostTextDocument>("file:///w/a.pas", "pascal", 1);

  void SetUp() override { client->Start(); }
  void TearDown() override {
    // The client goes first, while the peer still exists, and only then are the remaining workers
    // joined.
    client.reset();
    halvik::CancelAndJoinWorkers();
  }
  // Returns the newest frame, which is the wanted one only when no other request has been sent
  // since.
  json last_request() { return peer.frames().back(); }
};

TEST_F(Providers, ANullAnswerCompletesWithAnEmptyArrayForEveryLocationRequest) {
  // Each adapter is a temporary that is gone once the call returns. The pending task may therefore
  // depend on the client, but not on the adapter.
  const struct {
    std::function<Task<std::vector<TLocationLink>>()> call;
    std::string method;
  } cases[] = {
      {[&] { return TDefinitionProvider(*client).GetDefinitionsAsync(doc, TPosition::Create(4, 3), {}); },
       "textDocument/definition"},
      {[&] { return TTypeDefinitionProvider(*client).GetTypeDefinitionsAsync(doc, TPosition::Create(4, 3), {}); },
       "textDocument/typeDefinition"},
      {[&] { return TImplementationProvider(*client).GetImplementationsAsync(doc, TPosition::Create(4, 3), {}); },
       "textDocument/implementation"},
  };
  size_t sent = 0;
  for (const auto& c : cases) {
    auto task = c.call();
    ASSERT_TRUE(task->WaitForCompletion(5s)) << c.method;
    EXPECT_EQ(task->GetStatus(), halvik::TTaskStatus::RanToCompletion) << c.method;
    EXPECT_TRUE(task->GetResult().empty()) << c.method;
    // The peer keeps its frames across the cases, so the expected number is a running total.
    ASSERT_TRUE(peer.wait_for(++sent));
    json request = last_request();
    EXPECT_EQ(request["method"], c.method);
    // Only the method differs: the position goes out 0-based.
    EXPECT_EQ(request["params"], json::parse(R"({"textDocument":{"uri":"file:///w/a.pas"},
                                                 "position":{"line":3,"character":3}})"));
  }
}

TEST_F(Providers, AnErrorAnswerFaultsTheTaskWithTheResponseError) {
  auto task = TContainingDeclarationProvider(*client).GetContainingDeclarationAsync(doc, TPosition::Create(1, 0), {});
  ASSERT_TRUE(task->WaitForCompletion(5s));
  EXPECT_EQ(task->GetStatus(), halvik::TTaskStatus::Faulted);
  try {
    task->GetResult();
    // Reached only if the faulted task returns a result instead of throwing.
    ADD_FAILURE();
  } catch (const halvik::EAggregateException& e) {
    ASSERT_EQ(e.Count(), 1u);
    try {
      // The inner exception is held as a pointer without its type, so it has to be rethrown to be
      // caught as the response error with its code and text.
      std::rethrow_exception(e.InnerExceptions(0));
    } catch (const halvik::EJsonRpcResponseError& inner) {
      EXPECT_EQ(inner.ErrorCode, -32603);
      EXPECT_STREQ(inner.what(), "boom");
    }
  }
}

TEST_F(Providers, APreCancelledTokenEndsCancelledAndWritesNothing) {
  auto source = halvik::TCancellationTokenSource::Create();
  // Cancelled before the call is made, so the request must be stopped before anything is written.
  source->Cancel();
  auto cancelled = TDefinitionProvider(*client).GetDefinitionsAsync(doc, TPosition::Create(1, 0), source->GetToken());
  ASSERT_TRUE(cancelled->WaitForCompletion(5s));
  // Compares the number itself, so a change in the order of the status values is noticed here.
  EXPECT_EQ(static_cast<int>(cancelled->GetStatus()), 6);
  // The next request is the first frame on the wire, and it takes id "1".
  auto next = TWorkspaceSymbolProvider(*client).GetSymbolsAsync("", {});
  ASSERT_TRUE(next->WaitForCompletion(5s));
  ASSERT_TRUE(peer.wait_for(1));
  auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]["method"], "workspace/symbol");
  EXPECT_EQ(frames[0]["id"], "1");
  EXPECT_EQ(frames[0]["params"], json::parse(R"({"query":""})"));
}

TEST_F(Providers, APreparedItemGoesBackUnchangedDataIncluded) {
  TTypeHierarchyProvider hierarchy(*client);
  auto prepared = hierarchy.PrepareAsyc(doc, TPosition::Create(4, 2), {});
  ASSERT_TRUE(prepared->WaitForCompletion(5s));
  std::vector<TTypeHierarchyItem> items = prepared->GetResult();
  ASSERT_EQ(items.size(), 1u);
  // Calls the script directly with a made-up request to get the very item the peer sends, so the
  // expected value is not written out twice.
  json sent_item = script(json{{"id", "0"}, {"method", "textDocument/prepareTypeHierarchy"}})->at("result")[0];
  // Both methods have the same signature, so pointers to them let one body test the two
  // directions.
  for (auto [call, method] : {std::pair{&TTypeHierarchyProvider::GetBaseSymbolsAsync, "typeHierarchy/supertypes"},
                              std::pair{&TTypeHierarchyProvider::GetDerivedSymbolsAsync, "typeHierarchy/subtypes"}}) {
    auto task = (hierarchy.*call)(items[0], {});
    ASSERT_TRUE(task->WaitForCompletion(5s));
    EXPECT_TRUE(task->GetResult().empty());
    json request = last_request();
    EXPECT_EQ(request["method"], method);
    json echoed = request["params"]["item"];
    echoed.erase("tags");  // a nullable written as null
    EXPECT_EQ(echoed, sent_item) << method;
    // The data has to come back as a string: if it had been parsed into an object, reading it this
    // way would throw.
    EXPECT_EQ(request["params"]["item"]["data"].get<std::string>(), sent_item["data"].get<std::string>());
  }
}

TEST_F(Providers, DocumentSymbolsSendTheUriAndResolvingSendsNothing) {
  auto symbols = TDocumentSymbolProvider(*client).GetSymbolsAsync(doc, {});
  ASSERT_TRUE(symbols->WaitForCompletion(5s));
  EXPECT_TRUE(symbols->GetResult().empty());
  EXPECT_EQ(last_request()["method"], "halvik/textDocument/mergedDocumentSymbol");
  EXPECT_EQ(last_request()["params"], json::parse(R"({"textDocument":{"uri":"file:///w/a.pas"}})"));

  TSymbolInfo symbol;
  symbol.Name = "TFoo";
  symbol.ContainerName = "Main";
  // The token is already cancelled, yet the task completes with the symbol it was given, because
  // resolving needs no request that could be cancelled.
  auto resolved = TWorkspaceSymbolProvider(*client).ResolveSymbolAsync(symbol, halvik::TCancellationToken::Canceled());
  // The status is read without waiting, so the task has to be finished when the call returns.
  EXPECT_EQ(resolved->GetStatus(), halvik::TTaskStatus::RanToCompletion);
  EXPECT_EQ(resolved->GetResult().Name, "TFoo");
  EXPECT_EQ(resolved->GetResult().ContainerName, "Main");
  // The single frame is the document symbol request from above; resolving has added none.
  EXPECT_EQ(peer.frames().size(), 1u);
}

TEST_F(Providers, OverlappingRequestsGetTheirOwnIdsAndTasks) {
  TDefinitionProvider definitions(*client);
  auto a = definitions.GetDefinitionsAsync(doc, TPosition::Create(1, 0), {});
  auto b = definitions.GetDefinitionsAsync(doc, TPosition::Create(2, 0), {});
  EXPECT_NE(a, b);
  // Both answers are in before the frames are read, so both requests are sure to have reached the
  // peer.
  ASSERT_TRUE(a->WaitForCompletion(5s) && b->WaitForCompletion(5s));
  auto frames = peer.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0]["id"], frames[1]["id"]);
}

}  // namespace
}  // namespace corvane
