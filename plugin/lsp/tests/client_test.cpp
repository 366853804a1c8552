/*
 * Exercises the client and the launcher on real processes and pipes. The fixture's tests start the
 * built server, a shell command or a missing program, and check that no process outlives its
 * launcher or client. The last tests cover absent arguments and, over a bare pair of pipes, the
 * exact bytes a cancelled request sends. The process checks read /proc, so they need Linux.
 * Background workers are joined after the clients are gone, so none runs on into the next test.
 */
#include "lsp/client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "lsp/launcher.h"

namespace halvik::lsp {
namespace {

using namespace std::chrono_literals;

TInitializeParams initialize_params() {
  TInitializeParams params;
  params.ClientInfo = TClientInfo{"Delphi 13 (x64)", "37.0.1"};
  // Positions are counted in UTF-8 bytes, so this is the encoding to offer.
  params.Capabilities.General.PositionEncodings = {"utf-8"};
  params.InitializationOptions.CompilerVersion = "37.0";
  return params;
}

// "R", "S", "Z", ... or empty once the process is gone.
std::string process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  // The program name stands in parentheses and may itself hold spaces or a ')', so the last one is
  // searched for. In "12 (a) b) S 1" the state is two characters after it: S.
  size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? std::string() : text.substr(close + 2, 1);
}

// A zombie counts as gone, since a grandchild is not ours to reap and may linger until its new
// parent does so.
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string state = process_state(pid);
    if (state.empty() || state == "Z" || state == "X") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Reads byte by byte so that nothing after the newline is taken from the pipe. The 5 s limit holds
// for each byte; on a timeout or at the end of input the part read so far is returned.
std::string read_line(int fd) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 5000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

class RealServer : public ::testing::Test {
protected:
  // Runs after the test body's locals are destroyed, so the client and the factory are gone by
  // then.
  void TearDown() override { CancelAndJoinWorkers(); }
};

TEST_F(RealServer, RunsTheHandshakeAndShutdownThenTheChildExits) {
  TPipeJsonRpcConnectionFactory factory;
  TLanguageServerLauncher launcher(&factory);
  auto client = launcher.Launch({CORVANE_EXE, "lsp"});
  pid_t pid = factory.LastProcessId();
  // The child leads a group of its own, so ending the group reaches its descendants and not the
  // test.
  EXPECT_EQ(::getpgid(pid), pid);
  client->Start();
  TInitializeResult result = client->Initialize(initialize_params(), TCancellationToken::None());
  EXPECT_EQ(result.Capabilities.TextDocumentSync, TTextDocumentSyncKind::Full);
  client->Initialized();
  auto symbols = client->Connection().SendRequestAsync<TWorkspaceSymbolParams, std::vector<TSymbolInfo>>(
      Contract<TWorkspaceSymbolRequestType>(), TWorkspaceSymbolParams{"Nothing"}, TCancellationToken::None());
  // No project is open, so the request may succeed or fail; the test asks just that it finishes.
  EXPECT_TRUE(symbols->WaitForCompletion(10s));
  EXPECT_NE(symbols->GetStatus(), TTaskStatus::Running);
  client->Shutdown();
  client->Exit();
  EXPECT_TRUE(client->Connection().IsClosed());
  EXPECT_TRUE(factory.Launcher().wait_exit(pid, 5s));
}

TEST_F(RealServer, DestroyingTheLauncherKillsARunningChildAndItsGroup) {
  pid_t server = -1, grandchild = -1;
  // Declared outside the block so that the client outlives the factory and its launcher.
  std::unique_ptr<TLanguageClient> client;
  {
    TPipeJsonRpcConnectionFactory factory;
    client = TLanguageServerLauncher(&factory).Launch({CORVANE_EXE, "lsp"});
    server = factory.LastProcessId();
    // The shell prints the pid of the sleep it left in the background, then becomes a second sleep
    // by exec. That keeps shell.pid as the group's leader while the grandchild is a process the
    // launcher never started itself.
    host::ChildProcess shell =
        factory.Launcher().launch({"/bin/sh", "-c", "sleep 30 & echo $!; exec sleep 30"});
    grandchild = std::stoi(read_line(shell.read_fd));
    EXPECT_EQ(::getpgid(grandchild), shell.pid);
    ::close(shell.read_fd);
    ::close(shell.write_fd);
    client->Start();
    EXPECT_EQ(process_state(server).empty(), false);
  }
  // Signal 0 just tests for existence. A zombie would still be found, so ESRCH shows that the
  // server was reaped as well as killed.
  EXPECT_EQ(::kill(server, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(gone_within(grandchild, 2s));
  // The connection sees the end of its input.
  auto task = client->Connection().SendRequestAsync(Contract<TShutdownRequestType>(), {}, TCancellationToken::None());
  EXPECT_TRUE(task->WaitForCompletion(2s));
  EXPECT_EQ(task->GetStatus(), TTaskStatus::Faulted);
  // Both calls must return without raising although the server is already dead.
  client->Shutdown();
  client->Exit();
}

TEST_F(RealServer, AServerThatReadsNothingIsEndedWhenItsClientLeaves) {
  TPipeJsonRpcConnectionFactory factory;
  // With exec the sleep replaces the shell, so the recorded pid is the process that ignores its
  // input.
  auto client = TLanguageServerLauncher(&factory).Launch({"/bin/sh", "-c", "exec sleep 60"});
  const pid_t server = factory.LastProcessId();
  client->Start();
  // Larger than the pipes: the writer waits in the middle of it.
  TDidOpenTextDocumentParams open;
  open.TextDocument.Uri = "file:///p/Big.pas";
  // 262144 bytes, four times the usual 64 KiB capacity of a Linux pipe.
  open.TextDocument.Text = std::string(1 << 18, ' ');
  client->Connection().SendNotificationAsync(Contract<TDidOpenTextDocumentNotificationType>(), TValue::From(open));
  std::promise<void> left;
  // Leaves on a thread of its own so that a hang fails the test rather than blocking it. The waits
  // add up to about 5000 + 2000 + 100 + 1000 ms, or 8.1 s, far below the 60 s allowed.
  std::thread leaving([&] {
    client->Shutdown();
    client->Exit();
    left.set_value();
  });
  const bool ended = left.get_future().wait_for(60s) == std::future_status::ready;
  // Killing the server breaks the pipe and frees a stuck writer, so that the join below can
  // return.
  if (!ended) ::kill(server, SIGKILL);
  leaving.join();
  EXPECT_TRUE(ended);
  // Ended and reaped: nothing is left to wait for.
  EXPECT_TRUE(factory.Launcher().wait_exit(server, 0ms));
  EXPECT_EQ(::kill(server, 0), -1);
}

TEST_F(RealServer, AMissingExecutableFailsWithErrorTwoAndLeavesNoChild) {
  TPipeJsonRpcConnectionFactory factory;
  TLanguageServerLauncher launcher(&factory);
  try {
    launcher.Launch({"/nonexistent/bin/corvane", "lsp"});
    ADD_FAILURE();
  } catch (const host::OsError& e) {
    // 2 is ENOENT on Linux.
    EXPECT_EQ(e.code(), 2);
    EXPECT_EQ(std::string(e.what()).rfind("System Error.  Code: 2.", 0), 0u);
  }
  // Fails with ECHILD when the test process has no children at all, not even zombies, so it also
  // depends on earlier tests having reaped theirs.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(LanguageClient, RefusesMissingPieces) {
  try {
    TLanguageClient client(nullptr);
    ADD_FAILURE();
  } catch (const EArgumentNilException& e) {
    EXPECT_STREQ(e.what(), "connection");
  }
  try {
    TLanguageServerLauncher(nullptr).Launch({"x"});
    ADD_FAILURE();
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "TLanguageServerLauncher.Factory must not be nil.");
  }
}

TEST(LanguageClient, ACancelledRequestSendsItsIdToTheServer) {
  // The client reads from to_client[0] and writes to from_client[1]; the test holds the other ends
  // and plays the server.
  int to_client[2], from_client[2];
  ASSERT_EQ(::pipe2(to_client, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(from_client, O_CLOEXEC), 0);
  {
    TLanguageClient client(std::make_unique<TJsonRpcConnection>(to_client[0], from_client[1]));
    client.Start();
    auto source = TCancellationTokenSource::Create();
    TTextDocumentPositionParams params{{"file:///C:/a.pas"}, TPosition::Create(3, 2)};
    auto task = client.Connection().SendRequestAsync<TTextDocumentPositionParams, TLocationLinks>(
        Contract<TDefinitionRequestType>(), params, source->GetToken());
    source->Cancel();
    std::string seen;
    // The slash is expected in its escaped form, which is how the JSON writer puts it out.
    const std::string cancel = R"({"jsonrpc":"2.0","method":"$\/cancelRequest","params":{"id":"1"}})";
    pollfd p{from_client[0], POLLIN, 0};
    // A message may arrive in pieces, so the bytes are collected and searched again after each
    // read. Two seconds of silence end the loop.
    while (seen.find(cancel) == std::string::npos && ::poll(&p, 1, 2000) > 0) {
      char buffer[1024];
      ssize_t n = ::read(from_client[0], buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_NE(seen.find(R"("method":"textDocument\/definition","params":{"textDocument":{"uri":)"
                        R"("file:\/\/\/C:\/a.pas"},"position":{"line":2,"character":2}}})"),
              std::string::npos);
    EXPECT_NE(seen.find(cancel), std::string::npos);
    // A server that is gone ends the shutdown at once.
    ::close(to_client[1]);
    client.Shutdown();
    client.Exit();
    // No answer ever came, so the request is expected to end as a failure of the connection, even
    // though its token was cancelled.
    EXPECT_EQ(task->GetStatus(), TTaskStatus::Faulted);
  }
  ::close(from_client[0]);
  // Called by hand because this test does not use the fixture, and after the block so that the
  // client is destroyed first.
  CancelAndJoinWorkers();
}

}  // namespace
}  // namespace halvik::lsp
