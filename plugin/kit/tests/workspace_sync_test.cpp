/*
 * Runs the workspace sync between a fake IDE and a language client whose other end is a pipe peer
 * that records the frames it gets. IDE events, edits and a hand-moved clock go in; the tests then
 * compare the recorded methods and parameters, and the sync's state and notifier count. Frames
 * cross the pipe, so a test waits for a count or a method before it reads them. The later tests
 * call the functions that build documents, project records and initialize parameters directly,
 * without a peer.
 */
#include "kit/workspace_sync.h"

#include <gtest/gtest.h>

#include "host/application.h"
#include "ide/fake_ide.h"
#include "kit/tests/pipe_peer.h"
#include "lsp/protocols.h"

namespace ambrel {
namespace {

using namespace std::chrono_literals;
using testing_peer::json;
using testing_peer::PipePeer;

// The active project is the second one, so taking the first would show. App.dpr is both an open
// buffer and a main source, Lib.dpk has no file entry at all, and Tool.dpr exists without being
// open.
constexpr const char* kScenario = R"({
  "unixTime": 1750000000,
  "files": [
    {"name": "/w/App.dpr", "text": "program App;", "open": true},
    {"name": "/w/Main.pas", "text": "unit Main;", "open": true},
    {"name": "/w/Notes.txt", "text": "notes", "open": true},
    {"name": "/w/Defs.inc", "text": "{$DEFINE X}", "open": true},
    {"name": "/w/Tool.dpr", "text": "program Tool;"}
  ],
  "projectGroup": {"file": "/w/All.groupproj", "active": "/w/Lib.dproj", "projects": [
    {"file": "/w/App.dproj", "mainSource": "/w/App.dpr", "guid": "{11111111-2222-3333-4444-555555555555}",
     "personality": "Delphi.Personality.12", "config": "Debug", "platform": "Win64", "platforms": ["Win32", "Win64"]},
    {"file": "/w/Lib.dproj", "mainSource": "/w/Lib.dpk", "config": "Release", "platform": "Win32"}
  ]}
})";

// Holds a running sync with the scenario loaded. Members are initialised in declaration order, and
// that matters: the application takes the clock, and the client is made from the peer.
class WorkspaceSync : public ::testing::Test {
protected:
  host::ManualClock clock;
  host::Application app{clock};
  std::unique_ptr<ide::FakeIde> ide;
  PipePeer peer{testing_peer::answer_null};
  std::unique_ptr<halvik::lsp::TLanguageClient> client = peer.make_client();
  std::unique_ptr<TWorkspaceSync> sync;
  Disposable started;

  // The IDE is loaded before the sync starts, because starting reports the group and buffers that
  // are already open. The client is started first so that those messages have a connection to go
  // out on.
  void SetUp() override {
    std::string error;
    ide = ide::FakeIde::FromScenario(kScenario, &error);
    ASSERT_TRUE(ide) << error;
    client->Start();
    sync = std::make_unique<TWorkspaceSync>(*client);
    started = sync->Start();
  }
  // Takes things down against the order of SetUp. The sync was built on a reference to the client,
  // so it has to go before the client does; the workers are joined last.
  void TearDown() override {
    started->Dispose();
    sync.reset();
    client.reset();
    halvik::CancelAndJoinWorkers();
  }
  // Moves the time, then runs the main loop, so that a timer that has come due can fire before the
  // caller checks.
  void advance(host::Millis by) {
    clock.advance(by);
    app.main_loop().process_idle();
  }
  // Returns copies of the frames recorded so far, in order of arrival; later frames need a new
  // call. A frame without a method, such as a reply, counts as "" and is passed over.
  std::vector<json> frames_of(const std::string& method) {
    std::vector<json> found;
    for (const json& f : peer.frames())
      if (f.value("method", "") == method) found.push_back(f);
    return found;
  }
};

TEST_F(WorkspaceSync, StartSendsTheGroupOnceAndOpensOnlyPasAndIncBuffers) {
  // Three frames are due: one for the group and two for the opened buffers.
  ASSERT_TRUE(peer.wait_for(3));
  auto groups = frames_of("halvik/workspace/didOpenProjectGroup");
  ASSERT_EQ(groups.size(), 1u);
  const json& params = groups[0]["params"];
  EXPECT_EQ(params["activeProject"], json::parse(R"({"uri":"file:///w/Lib.dproj"})"));
  const json& group = params["projectGroup"];
  // The name is the group's file name without its folder and extension.
  EXPECT_EQ(group["name"], "All");
  EXPECT_EQ(group["uri"], "file:///w/All.groupproj");
  EXPECT_EQ(group["dependencies"], json::array());
  ASSERT_EQ(group["projects"].size(), 2u);
  const json& app_project = group["projects"][0];
  EXPECT_EQ(app_project["mainSource"], "file:///w/App.dpr");
  // The open main source travels inside the group message, which is why no didOpen follows for it.
  EXPECT_EQ(app_project["mainSourceDocument"]["text"], "program App;");
  // The version is the IDE's time in seconds, here the scenario's unixTime.
  EXPECT_EQ(app_project["mainSourceDocument"]["version"], 1750000000);
  EXPECT_EQ(app_project["projectGuid"], "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(app_project["platforms"], json::array({"Win32", "Win64"}));
  // No editor for the package's source: still named, without a document.
  const json& lib = group["projects"][1];
  EXPECT_EQ(lib["mainSource"], "file:///w/Lib.dpk");
  EXPECT_TRUE(lib["mainSourceDocument"].is_null());
  // Lib lists no platforms, so its current platform stands as the only entry.
  EXPECT_EQ(lib["platforms"], json::array({"Win32"}));

  auto opened = frames_of("textDocument/didOpen");
  // Four buffers are open, but App.dpr went with the group and Notes.txt isn't a Pascal file,
  // which leaves Main.pas and Defs.inc.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0]["params"]["textDocument"]["uri"], "file:///w/Main.pas");
  EXPECT_EQ(opened[0]["params"]["textDocument"]["languageId"], "pascal");
  EXPECT_EQ(opened[1]["params"]["textDocument"]["uri"], "file:///w/Defs.inc");
  EXPECT_EQ(sync->state(), TWorkspaceSync::State::GroupOpen);
  // The group's main source already had the notifier every buffer gets.
  EXPECT_EQ(ide->notifier_count("/w/App.dpr"), 1u);
  // Notes.txt is counted too: a buffer gets its notifier even when nothing is sent for it.
  EXPECT_EQ(sync->editor_notifier_count(), 4u);
}

TEST_F(WorkspaceSync, EditsWithinTheDelayGiveOneFullTextChangeAfterIt) {
  ASSERT_TRUE(peer.wait_for(3));
  // Ten edits with nine gaps of 150 ms put the last one at 1350 ms. Each edit restarts the
  // two-second wait, so the change is due at 3350 ms; a wait counted from the first edit would
  // have ended at 2000 ms.
  for (int i = 0; i < 10; ++i) {
    if (i) advance(150ms);
    // Gives each edit its own time, so the version sent shows which edit it belongs to: 1750000109
    // is the one with i = 9.
    ide->set_unix_time(1750000100 + i);
    ASSERT_TRUE(ide->EditFile("/w/Main.pas", "unit Main; // " + std::to_string(i)));
  }
  // One millisecond short of the delay, so the timer still has to be waiting.
  advance(1999ms);
  EXPECT_TRUE(sync->timer_running());
  EXPECT_TRUE(frames_of("textDocument/didChange").empty());
  advance(1ms);
  EXPECT_FALSE(sync->timer_running());
  ASSERT_TRUE(peer.wait_for_method("textDocument/didChange"));
  // A later request shows that nothing else was pending.
  client->Connection().SendNotificationAsync(halvik::Contract<halvik::lsp::TDidCloseTextDocumentNotificationType>(),
                                             halvik::TValue::From(halvik::lsp::TDidCloseTextDocumentParams{{"file:///x"}}));
  ASSERT_TRUE(peer.wait_for_method("textDocument/didClose"));
  auto changes = frames_of("textDocument/didChange");
  ASSERT_EQ(changes.size(), 1u);
  // A null range means the text replaces the whole document, so the nine texts in between can be
  // dropped without loss.
  EXPECT_EQ(changes[0]["params"], json::parse(R"({"textDocument":{"uri":"file:///w/Main.pas","version":1750000109},
                                                  "contentChanges":[{"range":null,"rangeLength":null,
                                                  "text":"unit Main; // 9"}]})"));
}

TEST_F(WorkspaceSync, ARequestSoonAfterAnEditSendsTheChangeFirst) {
  ASSERT_TRUE(peer.wait_for(3));
  ASSERT_TRUE(ide->EditFile("/w/Defs.inc", "{$DEFINE Y}"));
  // Well inside the two seconds, so the change is still waiting when the request is made.
  advance(500ms);
  // The request goes straight to the connection without a call to the sync. The waiting text must
  // still leave first, or the server would look up the position in outdated text.
  auto task = client->Connection().SendRequestAsync<halvik::lsp::TTextDocumentPositionParams, halvik::lsp::TLocationLinks>(
      halvik::Contract<halvik::lsp::TDefinitionRequestType>(), {{"file:///w/Defs.inc"}, {1, 0}},
      halvik::TCancellationToken::None());
  // Once the reply is here, the request and what was sent before it have reached the peer, so the
  // methods can be read without another wait.
  ASSERT_TRUE(task->WaitForCompletion(5s));
  std::vector<std::string> methods = peer.methods();
  // Three frames from the start plus the change and the request. It also keeps the index size() -
  // 2 below in range.
  ASSERT_GE(methods.size(), 5u);
  EXPECT_EQ(methods[methods.size() - 2], "textDocument/didChange");
  EXPECT_EQ(methods.back(), "textDocument/definition");
  EXPECT_EQ(frames_of("textDocument/didChange")[0]["params"]["contentChanges"][0]["text"], "{$DEFINE Y}");
  // Sending early uses up the pending change, so the timer must not send it a second time.
  EXPECT_FALSE(sync->timer_running());
}

TEST_F(WorkspaceSync, FileNotificationsOpenCloseAndFollowTheActiveProject) {
  ASSERT_TRUE(peer.wait_for(3));
  // Tool.dpr isn't the main source of a project in the group, so it is opened as a document of its
  // own.
  ide->UserOpenFile("/w/Tool.dpr");
  // App.dproj is already part of the group that was sent, so naming the new active project is
  // enough and the group isn't sent again.
  ide->FileNotify(ide::TOTAFileNotification::ofnActiveProjectChanged, "/w/App.dproj");
  ide->FileNotify(ide::TOTAFileNotification::ofnFileClosing, "/w/Main.pas");
  ide->FileNotify(ide::TOTAFileNotification::ofnFileClosing, "/w/All.groupproj");
  ASSERT_TRUE(peer.wait_for_method("halvik/workspace/didCloseProjectGroup"));
  std::vector<std::string> methods = peer.methods();
  // Skips the three frames that the start produced; the same offset makes frames[3] the first one
  // caused by this test.
  EXPECT_EQ(std::vector<std::string>(methods.begin() + 3, methods.end()),
            (std::vector<std::string>{"textDocument/didOpen", "halvik/workspace/didChangeActiveProject",
                                      "textDocument/didClose", "halvik/workspace/didCloseProjectGroup"}));
  auto frames = peer.frames();
  EXPECT_EQ(frames[3]["params"]["textDocument"]["uri"], "file:///w/Tool.dpr");
  EXPECT_EQ(frames[4]["params"], json::parse(R"({"project":{"uri":"file:///w/App.dproj"}})"));
  EXPECT_EQ(frames[6]["params"], json::parse(R"({"projectGroup":{"uri":"file:///w/All.groupproj"}})"));
  EXPECT_EQ(sync->state(), TWorkspaceSync::State::NoGroup);
  // Closing the group releases the notifiers of all buffers, also of those still open in the IDE,
  // such as Notes.txt.
  EXPECT_EQ(sync->editor_notifier_count(), 0u);
  EXPECT_EQ(ide->notifier_count("/w/Main.pas"), 0u);
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

// Fills in the two paths and leaves the other settings at their defaults.
ide::FakeIde::ProjectSetup project(std::string file, std::string main_source) {
  ide::FakeIde::ProjectSetup setup;
  setup.file = std::move(file);
  setup.main_source = std::move(main_source);
  return setup;
}

// Follows a project from opening to opened, then a second one that becomes active before it has
// loaded. The IDE's group is changed between the two notifications, because the sync has to read
// it when the file has opened, not earlier.
TEST(WorkspaceSyncProjects, ASingleProjectAndALateActiveProjectAreSentWhenTheirModulesOpen) {
  using ide::TOTAFileNotification;
  host::ManualClock clock;
  host::Application app{clock};
  ide::FakeIde ide;
  PipePeer peer{testing_peer::answer_null};
  {
    auto client = peer.make_client();
    client->Start();
    TWorkspaceSync sync(*client);
    Disposable started = sync.Start();
    EXPECT_EQ(sync.state(), TWorkspaceSync::State::NoGroup);

    // Opening only changes the state. No frame may go out yet, as the IDE has no group to describe
    // at this point.
    ide.FileNotify(TOTAFileNotification::ofnFileOpening, "/p/One.dproj");
    EXPECT_EQ(sync.state(), TWorkspaceSync::State::OpeningProject);
    ide.set_project_group("/p/Default.groupproj", {project("/p/One.dproj", "/p/One.dpr")}, "/p/One.dproj");
    ide.FileNotify(TOTAFileNotification::ofnFileOpened, "/p/One.dproj");
    EXPECT_EQ(sync.state(), TWorkspaceSync::State::GroupOpen);

    // The IDE names the new active project before its file has opened.
    ide.FileNotify(TOTAFileNotification::ofnActiveProjectChanged, "/p/Two.dproj");
    ide.set_project_group("/p/Default.groupproj",
                          {project("/p/One.dproj", "/p/One.dpr"), project("/p/Two.dproj", "/p/Two.dpr")},
                          "/p/Two.dproj");
    ide.FileNotify(TOTAFileNotification::ofnFileOpened, "/p/Two.dproj");
    // Disposed before the exit message, which then marks the end of the traffic: a frame caused by
    // disposing would show up ahead of "exit" in the list below.
    started->Dispose();
    client->Connection().SendNotificationAsync(halvik::Contract<halvik::lsp::TExitNotificationType>(), {});
    ASSERT_TRUE(peer.wait_for_method("exit"));
  }
  // The active project is announced as soon as the IDE names it. When its file has opened, the
  // whole group is sent again, now with both projects.
  EXPECT_EQ(peer.methods(),
            (std::vector<std::string>{"halvik/workspace/didOpenProjectGroup", "halvik/workspace/didChangeActiveProject",
                                      "halvik/workspace/didOpenProjectGroup", "exit"}));
  auto frames = peer.frames();
  EXPECT_EQ(frames[0]["params"]["projectGroup"]["projects"].size(), 1u);
  EXPECT_EQ(frames[1]["params"]["project"]["uri"], "file:///p/Two.dproj");
  EXPECT_EQ(frames[2]["params"]["projectGroup"]["projects"].size(), 2u);
  EXPECT_EQ(frames[2]["params"]["activeProject"]["uri"], "file:///p/Two.dproj");
  halvik::CancelAndJoinWorkers();
}

TEST(WorkspaceHost, TextDocumentsAndProjectRecords) {
  ide::FakeIde ide;
  ide.set_unix_time(1760000000);
  // The extension is matched without regard to case, as "B.DPR" shows. A file of another type gets
  // an empty language but still has a version, a name and a URI.
  const struct {
    const char* file;
    const char* language;
  } cases[] = {{"/p/a.pas", "pascal"}, {"/p/B.DPR", "pascal"}, {"/p/c.dpk", "pascal"},
               {"/p/d.inc", "pascal"}, {"/p/e.txt", ""},       {"/p/f.dproj", ""}};
  for (const auto& c : cases) {
    auto editor = ide.OpenFile(c.file, "x");
    TextDocument document = CreateTextDocument(editor->GetEditView(0)->GetBuffer());
    EXPECT_EQ(document->GetLanguageId(), c.language) << c.file;
    EXPECT_EQ(document->GetVersion(), 1760000000) << c.file;
    EXPECT_EQ(document->GetFileName(), c.file) << c.file;
    EXPECT_EQ(document->GetUri(), std::string("file://") + c.file) << c.file;
    // Every document item is Pascal to the server, whatever its extension.
    EXPECT_EQ(CreateTextDocumentItem(editor).LanguageId, "pascal") << c.file;
  }
  // Caught by hand instead of with EXPECT_THROW, because the message has to match as well,
  // including the name of the argument.
  try {
    CreateProjectInfo(nullptr);
    ADD_FAILURE();
  } catch (const halvik::EArgumentNilException& e) {
    EXPECT_STREQ(e.what(), "Specified argument cannot be nil: project");
  }
  EXPECT_EQ(DelphiDisplayName(ide::TDelphiVersion::Delphi101), "Delphi 10.1");
  EXPECT_EQ(DelphiDisplayName(ide::TDelphiVersion::DelphiXE7), "Delphi XE7");
}

TEST(WorkspaceHost, InitializeParamsCarryTheToolchainAndTheEnvironmentSplitAtTheFirstEquals) {
  ide::FakeIde ide(ide::BuildProfile{ide::TDelphiVersion::Delphi12, false});
  ::setenv("CORVANE_SIM_PAIR", "a=b=c", 1);
  // The environment is read during this call, so the variable is set just before and removed right
  // after; the checks below use the finished record.
  halvik::lsp::TInitializeParams params = CreateInitializeParams();
  ::unsetenv("CORVANE_SIM_PAIR");
  ASSERT_TRUE(params.ClientInfo);
  EXPECT_EQ(params.ClientInfo->Name, "Delphi 12");
  ASSERT_TRUE(params.InitializationOptions.Toolchain);
  EXPECT_EQ(params.InitializationOptions.Toolchain->Version, "12");
  EXPECT_EQ(params.InitializationOptions.Toolchain->Arch, "x86");
  EXPECT_EQ(params.InitializationOptions.Toolchain->Kind, "delphi");
  const auto& vars = params.InitializationOptions.EnvironmentVariables;
  // The list also holds the variables of the test process itself, so the pair is searched for by
  // name.
  auto found = std::find_if(vars.begin(), vars.end(), [](const auto& p) { return p.first == "CORVANE_SIM_PAIR"; });
  ASSERT_NE(found, vars.end());
  // Only the first "=" separates name from value; the others belong to the value.
  EXPECT_EQ(found->second, "a=b=c");
  EXPECT_TRUE(params.InitializationOptions.CompilerVersion.empty());
  EXPECT_FALSE(params.RootUri);
  // The IDE reports no key of its own: its version's default.
  EXPECT_EQ(params.InitializationOptions.Toolchain->RegKey, "\\Software\\Embarcadero\\BDS\\23.0");
  ide.set_base_registry_key("\\Software\\Embarcadero\\Custom\\23.0");
  // The key is read again on each call, and one reported by the IDE takes precedence over the
  // version's default.
  EXPECT_EQ(CreateInitializeParams().InitializationOptions.Toolchain->RegKey,
            "\\Software\\Embarcadero\\Custom\\23.0");
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

// Project A names its configuration "debug" and overrides the define as "dcc_define", so the test
// also covers matching of both kinds of name without regard to case.
TEST(WorkspaceHost, TheActiveConfigurationCollectsItsOwnThenInheritedProperties) {
  std::string error;
  auto ide = ide::FakeIde::FromScenario(R"({"projectGroup": {"file": "/p/G.groupproj", "projects": [
    {"file": "/p/A.dproj", "mainSource": "/p/A.dpr", "config": "debug", "platform": "Win64", "configurations": [
      {"name": "Base", "properties": [["DCC_Define", "BASE"], ["DCC_UnitSearchPath", "lib"]]},
      {"name": "Debug", "parent": "Base", "properties": [["DCC_Optimize", "false"], ["dcc_define", "DEBUG"]]},
      {"name": "Release", "parent": "Base", "properties": [["DCC_Optimize", "true"]]}]},
    {"file": "/p/B.dproj", "mainSource": "/p/B.dpr", "config": "Missing", "configurations": [{"name": "Base"}]}]}})",
                                        &error);
  ASSERT_TRUE(ide) << error;
  auto projects = ide->ProjectGroup()->Projects();
  halvik::lsp::TProjectInfo a = CreateProjectInfo(projects[0]);
  // Base only serves as a parent here and isn't offered as a configuration.
  EXPECT_EQ(a.Configurations, (std::vector<std::string>{"Debug", "Release"}));
  ASSERT_TRUE(a.ActiveConfiguration);
  EXPECT_EQ(a.ActiveConfiguration->Name, "Debug");
  EXPECT_EQ(a.ActiveConfiguration->Platform, "Win64");
  // The configuration's own properties come first, in their order, then those of the parent it
  // doesn't set itself. "dcc_define" hides Base's "DCC_Define", so the value BASE is gone, while
  // the search path is inherited.
  EXPECT_EQ(a.ActiveConfiguration->Properties,
            (std::vector<halvik::TStringPair>{{"DCC_Optimize", "false"}, {"dcc_define", "DEBUG"},
                                              {"DCC_UnitSearchPath", "lib"}}));
  // A configuration name without a configuration gives an empty record; a
  // project without the interface gives none at all.
  auto configurations = projects[0]->BuildConfigurations();
  EXPECT_TRUE(CreateBuildConfigurationInfo(configurations, "Win32", "Nope").Name.empty());
  // An empty platform falls back to the project's own, which is Win64 for A.
  EXPECT_EQ(CreateBuildConfigurationInfo(configurations, "", "release").Platform, "Win64");
  // B asks for a configuration that doesn't exist, and the project record then has no active one
  // instead of an empty one.
  halvik::lsp::TProjectInfo b = CreateProjectInfo(projects[1]);
  EXPECT_FALSE(b.ActiveConfiguration);
  EXPECT_THROW(CreateBuildConfigurationInfo(nullptr, "", ""), halvik::EArgumentNilException);
}

}  // namespace
}  // namespace ambrel
