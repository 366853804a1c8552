/*
 * Feeds JSON texts through a router and compares the answer text, the bodies that ran, the log
 * lines and the panic hook reports. The fixture registers small handlers, each producing one
 * outcome, and answer and notify decode a text and dispatch it to them. Bodies record into the
 * shared state, while the sink and the hook collect what is reported outside the answer. These
 * records pile up within a test, so the checks either count on from earlier steps or clear first.
 */
#include "server/router.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/protocol_update.h"
#include "server/protocol_workspace.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace server {
namespace {

struct TestState {
  std::vector<std::string> ran;  // bodies that ran, in order
};

// Collects every event.
class CaptureSink : public utils::log::Sink {
 public:
  // Accepting all levels matters to the tests that expect no line: even a trace message would show
  // up.
  bool enabled(utils::log::Level, std::string_view) const override { return true; }
  void write(const utils::log::Event& e) override {
    // The expected log strings in NotificationsAnswerNothing depend on this form: level, target
    // and message, joined by single spaces.
    lines.push_back(std::string(utils::log::level_name(e.level)) + " " + std::string(e.target) + " " + e.message);
  }
  std::vector<std::string> lines;
};

// Global because the hook is a plain function that cannot reach the fixture. It therefore outlives
// each test and SetUp has to empty it.
std::vector<std::string> g_hook_reports;
void capture_hook(std::string_view description) { g_hook_reports.emplace_back(description); }

// The log sink and the panic hook are process-wide, so SetUp installs them and TearDown undoes
// that. The router, state and sink object are members, and GoogleTest builds a new fixture for
// each test, so they start out empty.
class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utils::log::set_sink(&sink_, utils::log::Level::Trace);
    // Must be read before the next line replaces it, or TearDown would put capture_hook back.
    previous_hook_ = utils::panic_hook();
    utils::set_panic_hook(capture_hook);
    g_hook_reports.clear();
    register_handlers();
  }
  void TearDown() override {
    // The logger holds a pointer to a member of this fixture, so it must be detached before the
    // fixture is destroyed.
    utils::log::set_sink(nullptr, utils::log::Level::Error);
    utils::set_panic_hook(previous_hook_);
  }

  // Bodies come in three forms here: with state and params, with params only, and with no
  // arguments. The request types still decide decoding: NoParams accepts absent or null params but
  // refuses an empty object.
  void register_handlers() {
    using routing::notification_handler;
    using routing::request_handler;
    router_.on_request("test/echo", request_handler<ProjectIdentifier, ProjectIdentifier, TestState>(
                                        [](TestState& s, ProjectIdentifier p) -> RequestResult<ProjectIdentifier> {
                                          s.ran.push_back("echo");
                                          return p;
                                        }));
    router_.on_request("test/fail", request_handler<NoParams, std::vector<int32_t>, TestState>(
                                        [](TestState& s, NoParams) -> RequestResult<std::vector<int32_t>> {
                                          s.ran.push_back("fail");
                                          return Failure{"No active project."};
                                        }));
    // A failure with a cause: only the outer message reaches the client, and "connection reset"
    // stays out of the answer.
    router_.on_request("test/wrapped", request_handler<NoParams, std::vector<int32_t>, TestState>(
                                           [](NoParams) -> RequestResult<std::vector<int32_t>> {
                                             return Failure{"Failed to download update",
                                                            Failure{"connection reset"}};
                                           }));
    router_.on_request("test/cancel", request_handler<NoParams, std::vector<int32_t>, TestState>(
                                          []() -> RequestResult<std::vector<int32_t>> { return CanceledError{}; }));
    // A cancellation found as the cause outweighs the failure around it, so this is answered
    // exactly like test/cancel.
    router_.on_request("test/cancelCause",
                       request_handler<NoParams, std::vector<int32_t>, TestState>(
                           []() -> RequestResult<std::vector<int32_t>> {
                             return Failure{"Outline failed", CanceledError{}};
                           }));
    router_.on_request("test/empty", request_handler<NoParams, std::vector<int32_t>, TestState>(
                                         []() -> RequestResult<std::vector<int32_t>> { return std::vector<int32_t>{}; }));
    // An empty optional is still a success and is answered with an explicit null result.
    router_.on_request("test/none", request_handler<NoParams, std::optional<ProjectIdentifier>, TestState>(
                                        []() -> RequestResult<std::optional<ProjectIdentifier>> { return std::nullopt; }));
    // The body succeeds, but its result cannot be encoded because 0xff is not UTF-8. The router
    // has to turn that into an error answer.
    router_.on_request("test/badPath", request_handler<NoParams, UpdateDownloadResponse, TestState>(
                                           []() -> RequestResult<UpdateDownloadResponse> {
                                             return UpdateDownloadResponse{json::FilePath{"C:\\\xff"}};
                                           }));
    router_.on_request("test/throw", request_handler<NoParams, std::vector<int32_t>, TestState>(
                                         []() -> RequestResult<std::vector<int32_t>> {
                                           throw std::runtime_error("query cycle on unit_module");
                                         }));
    router_.on_request("test/panic", request_handler<NoParams, std::vector<int32_t>, TestState>(
                                         []() -> RequestResult<std::vector<int32_t>> {
                                           utils::panic("Expect source_map for the unit");
                                         }));
    // An int carries no message, so the answer falls back to "internal error".
    router_.on_request("test/throwOther", request_handler<NoParams, std::vector<int32_t>, TestState>(
                                              []() -> RequestResult<std::vector<int32_t>> { throw 42; }));
    // The name is given twice, as the routing key and to the handler itself; keep the two equal.
    router_.on_notification("test/open", notification_handler<DidChangeActiveProjectParams, TestState>(
                                             "test/open", [](TestState& s, DidChangeActiveProjectParams p) {
                                               s.ran.push_back("open " + p.project.uri.href());
                                             }));
    router_.on_notification("test/throwing", notification_handler<NoParams, TestState>(
                                                 "test/throwing", [](TestState& s, NoParams) {
                                                   // Recorded before the throw, so a test can tell that
                                                   // the body was entered.
                                                   s.ran.push_back("throwing");
                                                   throw std::runtime_error("broken body");
                                                 }));
  }

  // The response text for one request text.
  std::string answer(std::string_view text) {
    // A text that does not decode, or decodes to something else, yields a fixed string, so a bad
    // test case shows up as a mismatch.
    Decoded d = decode_message(text);
    auto* m = std::get_if<Message>(&d);
    if (!m || !std::holds_alternative<Request>(*m)) return "not a request";
    // value() throws if dispatch gave no response, so this also checks that a request gets one.
    Response r = routing::dispatch_request(router_, state_, std::get<Request>(std::move(*m))).value();
    return encode_message(Message{std::move(r)});
  }

  void notify(std::string_view text) {
    // Unlike answer, this has no fallback: a text that is not a notification makes std::get throw.
    Decoded d = decode_message(text);
    routing::dispatch_notification(router_, state_, std::get<Notification>(std::get<Message>(std::move(d))));
  }

  Router<TestState> router_;
  TestState state_;
  CaptureSink sink_;
  utils::PanicHook previous_hook_ = nullptr;
};

struct RequestCase {
  const char* request;
  const char* response;
  const char* ran;  // body that ran, or "" for none
};

TEST_F(RouterTest, AnswersEveryOutcome) {
  // The ids come back with their own type, number or string. Method names are case-sensitive, so
  // Test/Echo is not found. For test/echo an unknown member x is ignored, and an array fills the
  // record by position. The codes are those of JSON-RPC: -32601 for an unknown method, -32602 for
  // params that do not decode, -32603 for a failed body or result; -32800 is the Language Server
  // Protocol's code for a cancelled request.
  const RequestCase cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"foo/bar"})",
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method not found: foo/bar"}})", ""},
      {R"({"jsonrpc":"2.0","id":"a-1","method":"foo/bar","params":{"x":1}})",
       R"({"jsonrpc":"2.0","id":"a-1","error":{"code":-32601,"message":"Method not found: foo/bar"}})", ""},
      {R"({"jsonrpc":"2.0","id":8,"method":"Test/Echo"})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"Method not found: Test/Echo"}})", ""},
      {R"({"jsonrpc":"2.0","id":1,"method":"test/echo","params":{"uri":"file:///C:/A.dproj","x":[]}})",
       R"({"jsonrpc":"2.0","id":1,"result":{"uri":"file:///C:/A.dproj"}})", "echo"},
      {R"({"jsonrpc":"2.0","id":"s","method":"test/echo","params":["file:///C:/A.dproj"]})",
       R"({"jsonrpc":"2.0","id":"s","result":{"uri":"file:///C:/A.dproj"}})", "echo"},
      {R"({"jsonrpc":"2.0","id":2,"method":"test/echo"})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Invalid params. invalid type: null, expected struct ProjectIdentifier"}})",
       ""},
      {R"({"jsonrpc":"2.0","id":3,"method":"test/echo","params":{"uri":"Unit1.pas"}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params. invalid value: string \"Unit1.pas\", expected relative URL without a base"}})",
       ""},
      {R"({"jsonrpc":"2.0","id":4,"method":"test/fail"})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32603,"message":"No active project."}})", "fail"},
      {R"({"jsonrpc":"2.0","id":5,"method":"test/fail","params":null})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32603,"message":"No active project."}})", "fail"},
      {R"({"jsonrpc":"2.0","id":6,"method":"test/fail","params":{}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"Invalid params. invalid type: map, expected unit"}})", ""},
      {R"({"jsonrpc":"2.0","id":9,"method":"test/wrapped"})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32603,"message":"Failed to download update"}})", ""},
      {R"({"jsonrpc":"2.0","id":10,"method":"test/cancel"})",
       R"({"jsonrpc":"2.0","id":10,"error":{"code":-32800,"message":"Request canceled"}})", ""},
      {R"({"jsonrpc":"2.0","id":11,"method":"test/cancelCause"})",
       R"({"jsonrpc":"2.0","id":11,"error":{"code":-32800,"message":"Request canceled"}})", ""},
      {R"({"jsonrpc":"2.0","id":12,"method":"test/empty"})", R"({"jsonrpc":"2.0","id":12,"result":[]})", ""},
      {R"({"jsonrpc":"2.0","id":13,"method":"test/none"})", R"({"jsonrpc":"2.0","id":13,"result":null})", ""},
      {R"({"jsonrpc":"2.0","id":14,"method":"test/badPath"})",
       R"({"jsonrpc":"2.0","id":14,"error":{"code":-32603,"message":"path contains invalid UTF-8 characters"}})", ""},
  };
  for (const RequestCase& c : cases) {
    state_.ran.clear();
    EXPECT_EQ(answer(c.request), c.response) << c.request;
    std::vector<std::string> expected_ran;
    // Only the echo and fail bodies record themselves. From test/wrapped on the bodies run
    // unrecorded, so an empty entry there says nothing about them.
    if (*c.ran) expected_ran.push_back(c.ran);
    EXPECT_EQ(state_.ran, expected_ran) << c.request;
  }
  // GoogleTest evaluates the streamed message only when the check fails, and then there is a first
  // line to read.
  EXPECT_TRUE(sink_.lines.empty()) << "the router logs nothing for requests: " << sink_.lines.front();
  // Returned failures and cancellations are ordinary answers; the hook is for bodies that unwind.
  EXPECT_TRUE(g_hook_reports.empty());
}

TEST_F(RouterTest, BodiesThatUnwindAreAnsweredAndTheRouterServesOn) {
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"test/throw"})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"query cycle on unit_module"}})");
  // An assertion rather than an expectation, because the next line indexes the vector.
  ASSERT_EQ(g_hook_reports.size(), 1u);
  EXPECT_EQ(g_hook_reports[0], "handler of test/throw failed: query cycle on unit_module");

  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":2,"method":"test/panic"})"),
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":"Expect source_map for the unit"}})");
  // Two reports in total, one per request so far: the router adds none of its own for a panic, as
  // it does for a thrown exception.
  ASSERT_EQ(g_hook_reports.size(), 2u) << "a panic reports itself once, when raised";
  EXPECT_NE(g_hook_reports[1].find("Expect source_map for the unit"), std::string::npos);

  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":3,"method":"test/throwOther"})"),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":"internal error"}})");
  EXPECT_EQ(g_hook_reports.size(), 3u);

  // After three unwound bodies the same router and state still answer normally.
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":4,"method":"test/echo","params":{"uri":"file:///x"}})"),
            R"({"jsonrpc":"2.0","id":4,"result":{"uri":"file:///x"}})");

  // A notification has no answer to carry the error, so the hook report, the fourth, is where it
  // shows. An exception escaping dispatch would fail the test here.
  notify(R"({"jsonrpc":"2.0","method":"test/throwing"})");
  EXPECT_EQ(state_.ran.back(), "throwing");
  ASSERT_EQ(g_hook_reports.size(), 4u);
  EXPECT_EQ(g_hook_reports[3], "handler of test/throwing failed: broken body");
}

TEST_F(RouterTest, NotificationsAnswerNothing) {
  notify(R"({"jsonrpc":"2.0","method":"test/open","params":{"project":{"uri":"file:///C:/A.dproj"}}})");
  EXPECT_EQ(state_.ran, (std::vector<std::string>{"open file:///C:/A.dproj"}));
  EXPECT_TRUE(sink_.lines.empty());

  // Unknown methods, $/cancelRequest among them: neither a body nor a log line.
  notify(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":3}})");
  // Differs from the registered name only in case, so it counts as unknown and the list of bodies
  // stays at one entry.
  notify(R"({"jsonrpc":"2.0","method":"Test/Open","params":{"project":{"uri":"file:///C:/B.dproj"}}})");
  EXPECT_EQ(state_.ran.size(), 1u);
  EXPECT_TRUE(sink_.lines.empty());

  struct BadCase {
    const char* notification;
    const char* log;
  };
  // Params that are absent, lack a field, or hold a bad value deeper down. With no id to answer,
  // each leaves exactly one error line.
  const BadCase bad[] = {
      {R"({"jsonrpc":"2.0","method":"test/open"})",
       "ERROR tessit_server::routing Invalid params for method test/open. invalid type: null, expected struct "
       "DidChangeActiveProjectParams"},
      {R"({"jsonrpc":"2.0","method":"test/open","params":{}})",
       "ERROR tessit_server::routing Invalid params for method test/open. missing field `project`"},
      {R"({"jsonrpc":"2.0","method":"test/open","params":{"project":{"uri":"a.dproj"}}})",
       "ERROR tessit_server::routing Invalid params for method test/open. invalid value: string \"a.dproj\", "
       "expected relative URL without a base"},
  };
  for (const BadCase& c : bad) {
    // Cleared for each case, so the comparison also catches a second line.
    sink_.lines.clear();
    notify(c.notification);
    EXPECT_EQ(sink_.lines, (std::vector<std::string>{c.log})) << c.notification;
  }
  // The one entry is still that of the valid notification at the start.
  EXPECT_EQ(state_.ran.size(), 1u) << "no body runs on undecodable params";
}

TEST_F(RouterTest, SecondRegistrationReplacesTheFirst) {
  // The new handler takes no params, which the first one would refuse with -32602. The answer
  // "second" thus shows that the first is gone, and the empty list below that its body did not run
  // as well.
  router_.on_request("test/echo", routing::request_handler<NoParams, std::string, TestState>(
                                      []() -> RequestResult<std::string> { return std::string("second"); }));
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"test/echo"})"), R"({"jsonrpc":"2.0","id":1,"result":"second"})");
  EXPECT_TRUE(state_.ran.empty());
}

TEST(Router, EmptyRouterAnswersMethodNotFound) {
  Router<int> router;
  int state = 0;
  Response r = routing::dispatch_request(router, state, Request{RequestId{int64_t(3)}, "initialize", Json()}).value();
  ASSERT_TRUE(r.error);
  // A response carries either an error or a result, so the failed lookup must leave the result
  // unset.
  EXPECT_FALSE(r.result);
  EXPECT_EQ(r.error->code, kMethodNotFound);
  EXPECT_EQ(r.error->message, "Method not found: initialize");
  EXPECT_FALSE(r.error->data);
  EXPECT_EQ(r.id, std::optional<RequestId>(RequestId{int64_t(3)}));
  // Nothing to compare: the check is that an unknown notification passes through an empty router
  // without throwing.
  routing::dispatch_notification(router, state, Notification{"initialized", Json()});
}

}  // namespace
}  // namespace server
