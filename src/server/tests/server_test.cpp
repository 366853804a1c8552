/*
 * Checks how a Server starts, how the initialize handshake and later toolchain changes alter its
 * inputs, how trace records reach the client, and which handlers get registered. There is no real
 * client: a helper sends one request through a Router, and the tests then read the outcome from
 * the server's fields and its database. Registry fixtures are set up before the handshake because
 * that is when the toolchain is looked up. A WarningLog has to exist before the call whose
 * warnings are to be counted. The trace tests join the forwarding thread before looking at the
 * output, so they need no waiting.
 */
#include "server/server.h"

#include <thread>

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/env_options.h"
#include "env/ide_environment.h"
#include "env/library_paths.h"
#include "server/forwarding.h"
#include "server/initialize.h"
#include "server/main_loop.h"
#include "server/toolchain_options.h"
#include "warning_log.h"
#include "wine_registry.h"

namespace server {
namespace {

using options::DelphiVersion;
using options::Platform;


// Creates a new trace cell on each call, so a test that changes the trace level cannot affect
// another one. The server and its config share this cell by pointer.
ServerConfig test_config() {
  ServerConfig config;
  config.capabilities = Json::object({{"hoverProvider", true}});
  config.version = Version{1, 1, 0, 2};
  config.trace = std::make_shared<trace::TraceCell>();
  return config;
}

// Registers the handlers from the server's own capabilities and dispatches in the calling thread,
// so server state can be read as soon as this returns. A failed handshake still comes back as a
// Response with its error set; value() only demands that there is a response. Calling it twice on
// one server is allowed and repeats the handshake, since each call builds its own router.
Response initialize(Server& server, const Json& params) {
  Router<Server> router;
  register_handlers(router, server.config.capabilities);
  return routing::dispatch_request(router, server, Request{RequestId{int64_t(1)}, "initialize", params}).value();
}

TEST(Server, StartsWithSeededInputsAndNoClient) {
  Server server(test_config());
  EXPECT_FALSE(server.client_info);
  EXPECT_FALSE(server.client_capabilities);
  EXPECT_TRUE(server.documents.empty());
  EXPECT_TRUE(server.active_project.is_none());
  EXPECT_EQ(server.position_encoding, PositionEncoding::Utf16);
  // Compares the pointers, not the levels: the server must use the config's cell itself, or a
  // later change would be seen by only one of them.
  EXPECT_EQ(server.trace, server.config.trace);
  EXPECT_EQ(server.trace->load(), trace::TraceValue::Off);
  EXPECT_TRUE(server.database->OpenFiles().files.empty());
  EXPECT_TRUE(server.database->ProjectGroup().projects.empty());
  // Library paths are still empty here because they come with initialize, while the environment
  // already starts as that of the process.
  const db::EnvOptionsData& env = server.database->EnvOptions();
  EXPECT_EQ(env.version, DelphiVersion::Delphi12);
  EXPECT_EQ(env.platform, Platform::Win32);
  EXPECT_EQ(env.library_paths, ::env::LibraryPaths{});
  EXPECT_EQ(env.env_vars, db::env::process_environment());
}

// Follows one full handshake: the client's offers go in as JSON, and the answer, the server fields
// and the database inputs must all agree with them.
TEST(Server, InitializeAppliesTheDiscoveredToolchain) {
  testing::WineRegistry wine;
  Server server(test_config());
  Response r = initialize(server, Json::parse(R"({"capabilities":{"general":{"positionEncodings":["utf-8"]}},
      "trace":"messages","clientInfo":{"name":"ide","version":"9"},
      "initializationOptions":{"toolchain":{"kind":"delphi","version":"12","arch":"x86"}}})"));
  ASSERT_TRUE(r.result) << r.error->message;
  // The client offers only utf-8, so it replaces the Utf16 a new server starts with, both in the
  // answer and in the server's own field.
  EXPECT_EQ((*r.result)["capabilities"]["positionEncoding"], "utf-8");
  EXPECT_EQ(server.position_encoding, PositionEncoding::Utf8);
  EXPECT_EQ(server.trace->load(), trace::TraceValue::Messages);
  ASSERT_TRUE(server.client_info);
  EXPECT_EQ(server.client_info->name, "ide");
  ASSERT_TRUE(server.client_capabilities);
  EXPECT_TRUE(server.client_capabilities->value.contains("general"));

  // The expected values are read from the same registry through the env functions, so the test
  // does not repeat the fixture's contents and stays valid when they change.
  auto key = ::env::read_ide_registry_key(DelphiVersion::Delphi12, std::nullopt);
  ASSERT_TRUE(key);
  auto discovered = ::env::discover_ide_environment(*key);
  ASSERT_TRUE(discovered) << discovered.error().message;
  auto win32 = ::env::read_platform_library_paths(*key, Platform::Win32);
  ASSERT_TRUE(win32);
  const db::EnvOptionsData& env = server.database->EnvOptions();
  EXPECT_EQ(env.version, DelphiVersion::Delphi12);
  EXPECT_EQ(env.platform, Platform::Win32);
  // Without this check the next comparison would also pass if both sides had found nothing.
  EXPECT_FALSE(env.library_paths.search_path.empty());
  EXPECT_EQ(env.library_paths, *win32);
  // The two sides are different kinds of container. Equal sizes together with a successful lookup
  // of each name show that nothing is missing and nothing was added.
  ASSERT_EQ(env.env_vars.size(), discovered->size());
  for (const auto& [name, value] : env.env_vars) {
    auto it = discovered->find(runestr::RuneStr(name));
    ASSERT_NE(it, discovered->end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
}

// Covers both sources of the environment: variables sent by the client replace the discovered
// ones, and options that cannot be decoded count as if none had been sent.
TEST(Server, ClientEnvironmentIsUsedAsGivenAndBadOptionsAreIgnored) {
  testing::WineRegistry wine(false);
  Server server(test_config());
  Response r = initialize(server, Json::parse(R"({"capabilities":{},
      "initializationOptions":{"envVars":{"Zed":"1","alpha":"2"}}})"));
  ASSERT_TRUE(r.result);
  // Exactly the two given variables are expected, so nothing from the process environment may be
  // mixed in.
  EXPECT_EQ(server.database->EnvOptions().env_vars,
            (db::env::EnvVarList{{"Zed", "1"}, {"alpha", "2"}}));

  // Created after the first handshake, so that only warnings from the second one are counted.
  testing::WarningLog log;
  // A toolchain of 7 is valid JSON but has the wrong type, so the request is read and only the
  // decoding of its options fails.
  r = initialize(server, Json::parse(R"({"capabilities":{},"initializationOptions":{"toolchain":7}})"));
  ASSERT_TRUE(r.result) << "options that do not decode do not fail the handshake";
  ASSERT_EQ(log.targeted.size(), 1u);
  EXPECT_NE(log.targeted[0].find("Ignoring initialization options that do not decode"), std::string::npos);
  // The empty options: the default toolchain and the process environment.
  EXPECT_EQ(server.database->EnvOptions().env_vars, db::env::process_environment());
  EXPECT_FALSE(server.client_info);
}

// Fills the inputs before the handshake, because a new server already starts with both lists empty
// and the reset would not show.
TEST(Server, InitializeEmptiesTheWorkspaceInputs) {
  testing::WineRegistry wine(false);
  Server server(test_config());
  types::SourceFile file = server.database->intern_SourceFile("C:\\p\\a.dpr");
  types::Project project = server.database->new_Project(db::ProjectData{file});
  server.database->set_ProjectGroup(db::ProjectGroupData{{project}});
  server.database->set_OpenFiles(db::OpenFilesData{{file}});
  ASSERT_TRUE(initialize(server, Json::parse(R"({"capabilities":{}})")).result);
  EXPECT_TRUE(server.database->ProjectGroup().projects.empty());
  EXPECT_TRUE(server.database->OpenFiles().files.empty());
}

// An unusable kind or version gives Delphi 12 and one warning that tells which of the two was
// wrong. The match is exact: "XE7" is known, while "xe7" and "12.0" are not. For Fpc the kind
// decides first, so even the valid "XE7" ends at Delphi 12.
TEST(Toolchain, VersionFallbacksWarn) {
  struct Case {
    ToolchainKind kind;
    const char* version;
    DelphiVersion expected;
    const char* warning;  // empty: none
  } cases[] = {
      {ToolchainKind::Delphi, "XE7", DelphiVersion::DelphiXE7, ""},
      {ToolchainKind::Delphi, "13", DelphiVersion::Delphi13, ""},
      {ToolchainKind::Fpc, "XE7", DelphiVersion::Delphi12, "Unsupported toolchain kind: Fpc. Fallback to 12."},
      {ToolchainKind::Delphi, "12.0", DelphiVersion::Delphi12,
       "Failed to parse Delphi version string: 12.0. Fallback to 12."},
      {ToolchainKind::Delphi, "xe7", DelphiVersion::Delphi12,
       "Failed to parse Delphi version string: xe7. Fallback to 12."},
  };
  for (const Case& c : cases) {
    // A new log per case keeps the warnings of earlier rows out of the comparison.
    testing::WarningLog log;
    EXPECT_EQ(resolve_toolchain_version(ToolchainOptions{c.kind, c.version, std::nullopt, std::nullopt}), c.expected)
        << c.version;
    std::vector<std::string> expected;
    // A row without a warning leaves the expected list empty, so the comparison also fails on a
    // warning nobody asked for.
    if (*c.warning) expected.push_back(std::string(kServerTarget) + ": " + c.warning);
    EXPECT_EQ(log.targeted, expected) << c.version;
  }
}

// The two ways to change the environment options differ in what they keep. A platform change keeps
// the version and the client's variables; a toolchain change keeps the platform and drops those
// variables.
TEST(Toolchain, ChangeKeepsThePlatformAndReapplyFollowsIt) {
  testing::WineRegistry wine;
  Server server(test_config());
  // An empty envVars object is still an environment given by the client. It is easy to tell from
  // the process environment, which makes the checks below meaningful.
  ASSERT_TRUE(initialize(server, Json::parse(R"({"capabilities":{},"initializationOptions":{"envVars":{}}})")).result);

  // Only the platform is passed, so the version must come from what the handshake stored, here
  // Delphi 12.
  reapply_toolchain_for_platform(server, Platform::Win64);
  auto key = ::env::read_ide_registry_key(DelphiVersion::Delphi12, std::nullopt);
  ASSERT_TRUE(key);
  auto win64 = ::env::read_platform_library_paths(*key, Platform::Win64);
  ASSERT_TRUE(win64);
  EXPECT_EQ(server.database->EnvOptions().platform, Platform::Win64);
  EXPECT_EQ(server.database->EnvOptions().library_paths, *win64);
  EXPECT_TRUE(server.database->EnvOptions().env_vars.empty()) << "the client's environment is kept";

  workspace::handle_did_change_toolchain(
      server, DidChangeToolchainParams{Toolchain{"d", {}, ToolchainKind::Delphi, "XE7", {}, {}, {}, {}, {}}});
  const db::EnvOptionsData& env = server.database->EnvOptions();
  EXPECT_EQ(env.version, DelphiVersion::DelphiXE7);
  EXPECT_EQ(env.platform, Platform::Win64);
  EXPECT_EQ(env.library_paths, ::env::LibraryPaths{}) << "XE7 is not installed in the fixture";
  EXPECT_EQ(env.env_vars, db::env::process_environment()) << "a toolchain change discovers the environment again";
}

// Covers the two ends of tracing: the notification that sets the level, and the thread that turns
// log records into messages to the client.
TEST(Trace, SetTraceStoresAndForwardingSendsRecords) {
  Server server(test_config());
  handle_set_trace(server, SetTraceParams{TraceValue::Verbose});
  EXPECT_EQ(server.trace->load(), trace::TraceValue::Verbose);
  handle_set_trace(server, SetTraceParams{TraceValue::Off});
  EXPECT_EQ(server.trace->load(), trace::TraceValue::Off);

  auto [out_sender, out_receiver] = make_channel<Outgoing>();
  auto [log_sender, log_receiver] = make_channel<trace::LogRecord>();
  // Both records are queued before the thread starts, so the thread must still deliver them after
  // the sender is gone.
  log_sender.send(trace::LogRecord{"one", std::nullopt});
  log_sender.send(trace::LogRecord{"two", std::string("v")});
  log_sender.reset();  // the thread ends once the queue is drained
  std::thread t(trace::log_forwarding_thread, MessageSender(out_sender), std::move(log_receiver));
  t.join();
  std::vector<std::string> sent;
  for (;;) {
    // A zero timeout is enough because the thread has been joined and its output is already
    // queued. The first result that is not an Outgoing ends the loop.
    auto m = out_receiver.recv_for(std::chrono::milliseconds(0));
    if (!std::holds_alternative<Outgoing>(m)) break;
    sent.push_back(encode_message(std::get<Message>(std::get<Outgoing>(m))));
  }
  // The records keep their order, and one without verbose text leaves the member out instead of
  // sending null.
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"jsonrpc":"2.0","method":"$/logTrace","params":{"message":"one"}})",
                      R"({"jsonrpc":"2.0","method":"$/logTrace","params":{"message":"two","verbose":"v"}})"}));
}

TEST(Trace, ForwardingEndsWhenTheOutputIsGone) {
  auto [out_sender, out_receiver] = make_channel<Outgoing>();
  // Dropped before the thread starts, so its very first send fails.
  out_receiver.reset();
  auto [log_sender, log_receiver] = make_channel<trace::LogRecord>();
  log_sender.send(trace::LogRecord{"lost", std::nullopt});
  // The sender stays open: only the failed send can end the thread.
  std::thread t(trace::log_forwarding_thread, MessageSender(out_sender), std::move(log_receiver));
  // If the thread ignored the failed send, it would wait for more records and this join would
  // hang.
  t.join();
  EXPECT_FALSE(log_sender.send(trace::LogRecord{"after", std::nullopt})) << "the thread dropped its receiver";
}

// Only the boolean true counts. A member missing at any level, or the string "true", gives false
// and no error.
TEST(MainLoop, DynamicRegistrationFlag) {
  struct Case {
    const char* caps;
    bool expected;
  } cases[] = {
      {R"({"textDocument":{"documentSymbol":{"dynamicRegistration":true}}})", true},
      {R"({"textDocument":{"documentSymbol":{"dynamicRegistration":false}}})", false},
      {R"({"textDocument":{"documentSymbol":{}}})", false},
      {R"({"textDocument":{}})", false},
      {R"({})", false},
      {R"({"textDocument":{"documentSymbol":{"dynamicRegistration":"true"}}})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(supports_document_symbol_registration(Json::parse(c.caps)), c.expected) << c.caps;
}

// Registers once with a full capability record and once with an empty one. Each conditional method
// must be found in the first router and missing from the second.
TEST(MainLoop, ProviderGroupsFollowTheCapabilityRecord) {
  Router<Server> all, none;
  // The hoverProvider value is false here, yet the hover handler is expected below, so a false
  // value in this record does not hold the handler back.
  register_handlers(all, Json::parse(R"({"hoverProvider":false,"documentSymbolProvider":true,
      "completionProvider":{},"workspaceSymbolProvider":true,"definitionProvider":true,
      "typeDefinitionProvider":true,"implementationProvider":true})"));
  register_handlers(none, Json::object());
  const char* conditional[] = {"textDocument/documentSymbol", "halvik/textDocument/mergedDocumentSymbol",
                               "workspace/symbol", "textDocument/hover", "textDocument/definition",
                               "textDocument/typeDefinition", "textDocument/implementation",
                               "textDocument/completion", "completionItem/resolve"};
  for (const char* m : conditional) {
    EXPECT_NE(all.find_request(m), nullptr) << m;
    EXPECT_EQ(none.find_request(m), nullptr) << m;
  }
  // These requests, and the notifications after them, are expected even with an empty record,
  // because they do not depend on a capability.
  for (const char* m : {"initialize", "halvik/toolchain/scan", "halvik/workspace/load", "typeHierarchy/subtypes",
                        "halvik/textDocument/containingDeclaration", "halvik/update/check"})
    EXPECT_NE(none.find_request(m), nullptr) << m;
  for (const char* m : {"$/setTrace", "halvik/workspace/didChangeToolchain", "textDocument/didChange"})
    EXPECT_NE(none.find_notification(m), nullptr) << m;
  // These four must not be in the router at all, neither as requests nor as notifications.
  for (const char* m : {"shutdown", "exit", "initialized", "$/cancelRequest"}) {
    EXPECT_EQ(none.find_request(m), nullptr) << m;
    EXPECT_EQ(none.find_notification(m), nullptr) << m;
  }
}

TEST(SigningKey, SettingOrDefault) {
  auto fallback = build_update_signing_key(std::nullopt);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->size(), 18u);
  // Base64 turns each four characters into three bytes, so these 32 characters give 24 bytes.
  auto set = build_update_signing_key(std::string("AAECAwQFBgcICQoLDA0ODxAREhMUFRYX"));
  ASSERT_TRUE(set);
  // The explicit length is needed because the first byte is zero; a string built from the pointer
  // alone would end up empty.
  EXPECT_EQ(*set, std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13"
                              "\x14\x15\x16\x17", 24));
  // A setting that cannot be decoded gives no key. It does not fall back to the one used when the
  // setting is absent.
  EXPECT_FALSE(build_update_signing_key(std::string("not base64!")));
  EXPECT_FALSE(build_update_signing_key(std::string("")));
}

}  // namespace
}  // namespace server
