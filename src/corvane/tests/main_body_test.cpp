/*
 * Tests the program's entry from outside and from inside. The Program tests run the built
 * executable through the shell, with its streams redirected to files, and check the exit status,
 * the output and the log file. The MainBody tests pass main_body a small function in place of the
 * server, run it in a child process and then read the log the child left behind. The PanicHook
 * test stays in this process, so it has to take its sink and hook out again.
 */
#include "corvane/main_body.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include "server/transport_thread.h"
#include "utils/log.h"
#include "utils/panic.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A file that cannot be opened reads as an empty string, so a check for text in it also fails when
// the file is missing.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The process id keeps concurrent test runs apart; the removal clears what an earlier process with
// the same id may have left.
fs::path fresh_dir(const char* name) {
  fs::path dir = fs::temp_directory_path() / fmt::format("corvane-main-{}-{}", name, ::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The length counts the bytes of the body alone, without the header and the blank line: "{}" gives
// a length of 2.
std::string frame(const std::string& body) { return fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body); }

// The input of a client that completes the handshake and then closes it.
std::string handshake_input(const fs::path& dir) {
  fs::path file = dir / "handshake.in";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before its path is returned.
  std::ofstream(file, std::ios::binary)
      << frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},)"
               R"("initializationOptions":{"envVars":{}}}})")
      << frame(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  return file.string();
}

struct ProgramRun {
  int status;
  std::string out, err;
};

// Runs the built program with standard input from /dev/null.
ProgramRun run_program(const std::string& args, const fs::path& dir, const std::string& env = "",
                       const std::string& input = "/dev/null") {
  // The env text comes first in the shell command, so it can be a variable assignment or a "cd ...
  // &&" prefix. After a cd, relative paths to the program or the files would resolve in the new
  // folder.
  std::string command = fmt::format("{} {} {} <{} >{} 2>{}", env, CORVANE_EXE, args, input,
                                    (dir / "out").string(), (dir / "err").string());
  // std::system returns a wait status, not the exit code, which has to be extracted; -1 marks a
  // command that did not exit normally.
  int raw = std::system(command.c_str());
  return ProgramRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

// A marker for the table, not an expected text: the loop compares with it to choose checks on
// parts of the answer.
const std::string kAnswer = "<the initialize answer>";

TEST(Program, ExitStatusesOfTheCommandLine) {
  fs::path dir = fresh_dir("cli");
  struct Case {
    std::string args;
    int status;
    std::string out;  // exact standard output; kAnswer: the initialize answer
  } cases[] = {
      {"", 2, ""},
      {"--version", 0, "corvane 1.1.0.2\n"},
      {"-V", 0, "corvane 1.1.0.2\n"},
      {"foo", 2, ""},
      {"lsp --log-level 0", 2, ""},
      {"lsp --log-level verbose", 2, ""},
      {"lsp --log-level INFO", 0, kAnswer},
      {"lsp --stdio --log-level 3", 0, kAnswer},
  };
  // The server runs until its input ends after the handshake.
  const std::string input = handshake_input(dir);
  for (const Case& c : cases) {
    ProgramRun r = run_program(c.args, dir, "", input);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    if (c.out == kAnswer) {
      EXPECT_THAT(r.out, ::testing::StartsWith("Content-Length: ")) << c.args;
      EXPECT_THAT(r.out, HasSubstr(R"("id":1,"result":{"capabilities":)")) << c.args;
    } else {
      EXPECT_EQ(r.out, c.out) << c.args;
    }
  }
  EXPECT_THAT(run_program("", dir).err, HasSubstr("Usage: corvane"));
  // An input that ends before "initialize" is a failed run.
  ProgramRun early = run_program("lsp", dir);
  // The command line was valid, so this is the status of a server error and not the 2 of a usage
  // error.
  EXPECT_EQ(early.status, 1);
  EXPECT_THAT(early.err, HasSubstr("Error: disconnected channel"));
  ProgramRun help = run_program("lsp --help", dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("--log-file"));
  EXPECT_THAT(help.out, ::testing::Not(HasSubstr("stdio")));
  fs::remove_all(dir);
}

TEST(Program, LogFileFoldersAreCreatedAndTheFileAppendedTo) {
  fs::path dir = fresh_dir("logfile");
  fs::path log = dir / "x" / "a" / "b" / "s.log";
  const std::string input = handshake_input(dir);
  ASSERT_EQ(run_program("lsp --log-file " + log.string(), dir, "", input).status, 0);
  std::string first = slurp(log);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(run_program("lsp --log-level debug", dir, "CORVANE_LOG_FILE=" + log.string(), input).status, 0);
  std::string both = slurp(log);
  // The second run names the file through the environment, and the first run's text must still
  // stand unchanged at its start.
  EXPECT_EQ(both.substr(0, first.size()), first) << "appended, never truncated";
  EXPECT_GT(both.size(), first.size());
  // Level names are padded on the left to five characters, hence the space before INFO and WARN.
  const RE2 line(R"(\d\d:\d\d:\d\d (TRACE|DEBUG| INFO| WARN|ERROR) .*)");
  std::istringstream lines(both);
  // Multi-line messages (the environment listings) continue on indented lines.
  const RE2 continuation(R"(  .*)");
  for (std::string l; std::getline(lines, l);)
    EXPECT_TRUE(RE2::FullMatch(l, line) || RE2::FullMatch(l, continuation)) << l;

  // A relative path resolves against the current directory, ".." by text.
  fs::create_directories(dir / "cwd");
  std::string rel = fmt::format("cd {} && ", (dir / "cwd").string());
  // By text, cwd/../rel/../r.log comes down to r.log in the test's folder. No "rel" folder exists,
  // so following the path step by step on disk would fail.
  ASSERT_EQ(run_program("lsp --log-file ../rel/../r.log", dir, rel, input).status, 0);
  EXPECT_TRUE(fs::exists(dir / "r.log"));

  // An unreadable body gives a warning and the end of input a debug event;
  // at INFO only the warning is written.
  {
    // The appended header gives 4, the true size of "{bad", so the framing holds and only the JSON
    // is unreadable. The block closes both files before the program reads the result.
    std::ifstream hs(input, std::ios::binary);
    std::ofstream(dir / "bad.in", std::ios::binary) << hs.rdbuf() << "Content-Length: 4\r\n\r\n{bad";
  }
  for (const char* level : {"info", "debug"}) {
    fs::path file = dir / fmt::format("{}.log", level);
    ASSERT_EQ(run_program(fmt::format("lsp --log-level {} --log-file {}", level, file.string()), dir, "",
                          (dir / "bad.in").string())
                  .status,
              0);
    std::string text = slurp(file);
    EXPECT_THAT(text, HasSubstr(" WARN unreadable message answered code=-32700\n")) << level;
    // Compares two truth values: the line must be there at debug and must be absent at info.
    EXPECT_EQ(text.find("DEBUG input ended") != std::string::npos, std::string(level) == "debug") << text;
  }
  fs::remove_all(dir);
}

TEST(Program, LogFileThatCannotBeCreatedStopsTheProgram) {
  fs::path dir = fresh_dir("nolog");
  // A regular file where the log's folder should be, so that the folder cannot be created.
  std::ofstream(dir / "plain").put('x');
  struct Case {
    std::string path;
    const char* text;
  } cases[] = {
      {(dir / "plain" / "s.log").string(), "initializing rolling file appender failed"},
      {"/", "expected parent directory"},
  };
  for (const Case& c : cases) {
    ProgramRun r = run_program("lsp --log-file " + c.path, dir);
    EXPECT_NE(r.status, 0) << c.path;
    EXPECT_THAT(r.err, HasSubstr(c.text)) << c.path;
    // Logging is set up before the transport is opened, so a failure there leaves standard output
    // untouched.
    EXPECT_EQ(r.out, "");
  }
  fs::remove_all(dir);
}

// In-process runs of the entry. Each installs process-wide state, so each
// runs in a child process.
class MainBody : public ::testing::Test {
 protected:
  void SetUp() override {
    // This style runs the test binary again for the child instead of going on from a bare fork,
    // which matters in code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Named by the test, not the process: the child re-runs this set-up.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parent and child must arrive at the same path, or the parent could not read the child's log.
    dir_ = fs::temp_directory_path() / fmt::format("corvane-main-{}-{}", info->name(), ::getuid());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = (dir_ / "s.log").string();
  }
  // The child leaves through std::exit and does not get here, so its log survives until the parent
  // has checked it.
  void TearDown() override { fs::remove_all(dir_); }

  int body(const RunServer& run) const {
    std::vector<const char*> argv = {"corvane", "lsp", "--log-file", log_.c_str()};
    return main_body(int(argv.size()), argv.data(), run);
  }

  fs::path dir_;
  std::string log_;
};

std::optional<RunError> panic_on_main(server::Connection&, server::Receiver<server::trace::LogRecord>,
                                      std::shared_ptr<server::trace::TraceCell>) {
  utils::panic("main thread broke");
}

std::optional<RunError> panic_on_worker(server::Connection&, server::Receiver<server::trace::LogRecord>,
                                        std::shared_ptr<server::trace::TraceCell>) {
  // The guard reports what the thread function throws; an exception leaving a plain std::thread
  // would terminate the process. Joining before the next thread starts keeps the two reports in
  // order.
  std::thread worker = server::spawn_guarded("worker", [] { utils::panic("worker broke"); });
  worker.join();
  // An ordinary exception, not a panic, must be reported in the same way.
  std::thread thrower = server::spawn_guarded("thrower", [] { throw std::runtime_error("thrown on a worker"); });
  thrower.join();
  return std::nullopt;
}

std::optional<RunError> fail_with_causes(server::Connection&, server::Receiver<server::trace::LogRecord>,
                                         std::shared_ptr<server::trace::TraceCell>) {
  return RunError{"failed to run", {"first cause", "second cause"}};
}

// Counts the occurrences of `part` in standard error.
MATCHER_P2(Occurs, part, times, "") { return count_of(arg, part) == size_t(times); }

TEST_F(MainBody, PanicOnTheMainThreadExits101) {
  // std::exit turns the returned status into the child's own. The matcher reads the child's
  // standard error, where a count of one shows that main_body does not report again what the hook
  // has written.
  EXPECT_EXIT(std::exit(body(&panic_on_main)), ::testing::ExitedWithCode(101),
              Occurs(std::string("main thread broke"), 1));
  std::string log = slurp(log_);
  EXPECT_EQ(count_of(log, "main thread broke"), 1u) << log;
  EXPECT_TRUE(RE2::PartialMatch(log, R"(\d\d:\d\d:\d\d ERROR panicked at .*main_body_test.cpp)")) << log;
}

TEST_F(MainBody, PanicOnAWorkerIsReportedOnceAndTheProcessGoesOn) {
  EXPECT_EXIT(std::exit(body(&panic_on_worker)), ::testing::ExitedWithCode(0),
              ::testing::AllOf(Occurs(std::string("worker broke"), 1),
                               Occurs(std::string("thrown on a worker"), 1)));
  std::string log = slurp(log_);
  EXPECT_EQ(count_of(log, "worker broke"), 1u) << log;
  EXPECT_EQ(count_of(log, "thrown on a worker"), 1u) << log;
  EXPECT_EQ(log.find("Stack backtrace"), std::string::npos);
}

TEST_F(MainBody, BacktraceOnlyWhenEnabled) {
  // Set outside the death test; the child sees it and the hook reads it when the panic is raised.
  setenv("CORVANE_BACKTRACE", "1", 1);
  EXPECT_EXIT(std::exit(body(&panic_on_main)), ::testing::ExitedWithCode(101), HasSubstr("main thread broke"));
  unsetenv("CORVANE_BACKTRACE");
  // The backtrace goes to the log, while the hook writes only the description to standard error.
  EXPECT_THAT(slurp(log_), HasSubstr("main thread broke\n\nStack backtrace:\n"));
}

TEST_F(MainBody, ServerErrorIsLoggedAndReportedWithItsCauses) {
  EXPECT_EXIT(std::exit(body(&fail_with_causes)), ::testing::ExitedWithCode(1),
              HasSubstr("Error: failed to run\n\nCaused by:\n    first cause\n    second cause\n"));
  // The line break right after the message shows that the log entry leaves out the causes, which
  // appear only in the report on standard error.
  EXPECT_TRUE(RE2::PartialMatch(slurp(log_), R"(\d\d:\d\d:\d\d ERROR failed to run\n)"));
}

}  // namespace
}  // namespace cli

namespace cli {
namespace {

// A sink whose writing panics, as a fault in the log path would.
class PanickingSink final : public utils::log::Sink {
 public:
  bool enabled(utils::log::Level, std::string_view) const override { return true; }
  void write(const utils::log::Event&) override {
    // Counted before the panic, which leaves the function by unwinding.
    ++writes;
    utils::panic("the sink broke");
  }
  int writes = 0;
};

TEST(PanicHook, AFaultWhileLoggingThePanicDoesNotRecurse) {
  PanickingSink sink;
  utils::log::set_sink(&sink, utils::log::Level::Trace);
  // Installed as well as called directly below, because the sink's own panic reaches the hook only
  // through this registration.
  utils::set_panic_hook(&panic_hook);
  ::testing::internal::CaptureStderr();
  // Logs through the sink, whose panic enters the hook again on the same thread. The inner call
  // writes its text and returns before logging, and the outer one catches the exception.
  panic_hook("panicked at a.cpp:1:\nouter");
  std::string err = ::testing::internal::GetCapturedStderr();
  utils::set_panic_hook(nullptr);
  // The sink is a local object, so the process-wide pointer to it must be gone before the test
  // ends.
  utils::log::set_sink(nullptr, utils::log::Level::Error);
  EXPECT_EQ(sink.writes, 1);
  EXPECT_EQ(count_of(err, "outer"), 1u) << err;
  EXPECT_EQ(count_of(err, "the sink broke"), 1u) << err;
}

}  // namespace
}  // namespace cli
