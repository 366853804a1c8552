/*
 * Follows a log event from the filter that admits it, through the text of its line, to the file it
 * is appended to. Filters, lines and paths are checked as plain functions from input to output,
 * and setup_logging is driven only into its failures. The writer tests use real descriptors: a
 * file for order and completeness, and a full pipe to hold the writer thread still. The burst test
 * joins filter, formatting and writer through a Subscriber used by several threads.
 */
#include "server/logging.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "server/transport.h"

namespace server::logging {
namespace {

using utils::log::Event;
namespace fs = std::filesystem;

Filter parse(std::string_view text) {
  auto f = Filter::parse(text);
  EXPECT_TRUE(f.ok()) << text;
  return std::move(f).value();
}

// The bare level is the default for targets without a directive of their own. An off directive
// silences its target even for errors at the Trace setting, and covers what lies below it after
// "::". A longer name that merely starts alike, such as tessit_quernx, keeps the default.
TEST(LogFilter, ServerFilterText) {
  EXPECT_EQ(filter_text(Level::Info), "INFO,tessit_quern=off,tessit_server::transport::stdio=off");
  struct Case {
    Level filter_level;
    Level event_level;
    std::string_view target;
    bool enabled;
  } cases[] = {
      {Level::Info, Level::Info, "tessit_server::server", true},
      {Level::Info, Level::Debug, "tessit_db::parse", false},
      {Level::Info, Level::Error, "corvane", true},
      {Level::Trace, Level::Trace, "tessit_db::parse", true},
      {Level::Trace, Level::Error, "tessit_quern", false},
      {Level::Trace, Level::Error, "tessit_quern::runtime", false},
      {Level::Trace, Level::Error, "tessit_quernx", true},
      {Level::Trace, Level::Error, kTransportIoTarget, false},
      {Level::Trace, Level::Error, kTransportTarget, true},
      {Level::Error, Level::Warn, "corvane", false},
  };
  for (const Case& c : cases) {
    Filter f = parse(filter_text(c.filter_level));
    EXPECT_EQ(f.enabled(c.event_level, c.target), c.enabled)
        << filter_text(c.filter_level) << " " << utils::log::level_name(c.event_level) << " " << c.target;
  }
}

TEST(LogFilter, DirectivesByLongestTargetPrefix) {
  // Also covers blanks around a directive and level names in mixed case. For a::b::c::e the
  // longest match is a::b::c=Info, so Debug is refused although the shorter a=trace would admit
  // it.
  Filter f = parse("warn, a=trace ,a::b=off,a::b::c=Info,x=ERROR,x=debug");
  struct Case {
    Level level;
    const char* target;
    bool enabled;
  } cases[] = {
      {Level::Warn, "other", true},     {Level::Info, "other", false},
      {Level::Trace, "a", true},        {Level::Trace, "a::z", true},
      {Level::Error, "a::b", false},    {Level::Error, "a::b::d", false},
      {Level::Info, "a::b::c", true},   {Level::Debug, "a::b::c::e", false},
      {Level::Debug, "x", true},  // the later of two equal targets wins
  };
  for (const Case& c : cases) EXPECT_EQ(f.enabled(c.level, c.target), c.enabled) << c.target;
  // The maximum is the most verbose level of all directives, here from a=trace. When they are all
  // off there is no level to report.
  EXPECT_EQ(f.max_level(), Level::Trace);
  EXPECT_EQ(parse("off,a=off").max_level(), std::nullopt);
  EXPECT_FALSE(parse("").enabled(Level::Warn, "a"));  // the default is ERROR
}

TEST(LogFilter, RefusesUnknownLevelsAndEmptyTargets) {
  // One bad directive refuses the whole text: "info,a=loud" fails although its first part is
  // valid.
  for (const char* text : {"verbose", "info,a=loud", "=info", "a="})
    EXPECT_FALSE(Filter::parse(text).ok()) << text;
}

// The level is padded on the left to five characters, so INFO and WARN follow two spaces and ERROR
// one. The target "t" does not appear in the line, and an empty message still leaves the space
// after the level.
TEST(LogLine, TimeLevelMessageAndFields) {
  struct Case {
    Event event;
    const char* line;
  } cases[] = {
      {{Level::Info, "t", "Starting LSP Server...", {}}, "12:34:56  INFO Starting LSP Server...\n"},
      {{Level::Warn, "t", "failed", {{"e", "no such file"}}}, "12:34:56  WARN failed e=no such file\n"},
      {{Level::Error, "t", "m", {{"a", "1"}, {"b", "2"}}}, "12:34:56 ERROR m a=1 b=2\n"},
      {{Level::Debug, "t", "d", {}}, "12:34:56 DEBUG d\n"},
      {{Level::Trace, "t", "", {}}, "12:34:56 TRACE \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_line(c.event, "12:34:56"), c.line);

  // The clock moves on and local time depends on the zone, so only the shape is checked.
  EXPECT_TRUE(RE2::FullMatch(format_time(std::time(nullptr)), R"(\d\d:\d\d:\d\d)"));
  // std::time returns -1 when it fails, and that value must not be printed as a real time.
  EXPECT_EQ(format_time(std::time_t(-1)), "<unknown time>");
}

TEST(LogLine, NoColorChangesNothing) {
  Event e{Level::Warn, "t", "same", {{"k", "v"}}};
  // The variable may be set in the environment of the test run, so it is removed before the first
  // line is made.
  unsetenv("NO_COLOR");
  std::string plain = format_line(e, format_time(0));
  setenv("NO_COLOR", "1", 1);
  EXPECT_EQ(format_line(e, format_time(0)), plain);
  unsetenv("NO_COLOR");
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
}

// The paths need not exist: ".." removes the part before it in the text, so
// /var/log/../tmp/./s.log becomes /var/tmp/s.log without a look at the disk. Relative paths start
// at the current directory.
TEST(LogPath, MadeAbsoluteByText) {
  std::string cwd = fs::current_path().string();
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/var/log/../tmp/./s.log", "/var/tmp/s.log"},
      {"a/b/../s.log", cwd + "/a/s.log"},
      {"../s.log", fs::current_path().parent_path().string() + "/s.log"},
  };
  for (const Case& c : cases) EXPECT_EQ(absolute_log_path(c.in).value(), c.out) << c.in;
}

fs::path fresh_dir(const char* name) {
  // The process id keeps parallel test runs apart. A directory left by an earlier process with the
  // same id is cleared first, and the caller removes the new one at its end.
  fs::path dir = fs::temp_directory_path() / fmt::format("corvane-{}-{}", name, ::getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(LogSetup, FailuresBeforeInstalling) {
  fs::path dir = fresh_dir("setup");
  // A regular file where the last case needs a directory, so that "plain/sub" cannot be created.
  std::ofstream(dir / "plain").put('x');
  struct Case {
    std::string path;
    const char* prefix;
  } cases[] = {
      {"/", "expected parent directory"},
      {(dir / "a" / "..").string() + "/", "expected file name"},
      {(dir / "bad\xff.log").string(), "filename prefix must be a valid UTF-8 string"},
      {(dir / "plain" / "sub" / "s.log").string(), "initializing rolling file appender failed"},
  };
  for (const Case& c : cases) {
    // The sender is moved into the call, so each case needs a channel of its own.
    auto [tx, rx] = make_channel<trace::LogRecord>();
    auto got = setup_logging(c.path, Level::Info, std::move(tx), std::make_shared<trace::TraceCell>());
    ASSERT_FALSE(got.ok()) << c.path;
    // rfind with position 0 tests for a prefix, which leaves the rest of the message free to vary.
    EXPECT_EQ(got.error().message.rfind(c.prefix, 0), 0u) << got.error().message;
  }
  // This is state of the whole process, so the check holds as long as no earlier test has
  // installed logging.
  EXPECT_EQ(utils::log::detail::g_max_level.load(), 0) << "nothing may be installed";
  fs::remove_all(dir);
}

TEST(NonBlockingWriter, AppendsLinesInOrderAndStops) {
  fs::path dir = fresh_dir("writer");
  fs::path file = dir / "w.log";
  // The temporary stream closes at the end of the statement, so the line is in the file before the
  // writer appends to it.
  std::ofstream(file) << "kept\n";
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
  {
    // The inner scope destroys the writer before its descriptor is closed below.
    NonBlockingWriter writer(fd);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(writer.push(fmt::format("line {}\n", i)));
    EXPECT_TRUE(writer.stop(std::chrono::seconds(5)));
    // A line pushed after stop is refused and counted as dropped, and the end of the file is
    // checked for it later.
    EXPECT_FALSE(writer.push("after stop\n"));
    EXPECT_EQ(writer.dropped(), 1u);
  }
  ::close(fd);
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "kept");
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, fmt::format("line {}", i));
  }
  EXPECT_FALSE(std::getline(in, line));
  fs::remove_all(dir);
}

TEST(NonBlockingWriter, DropsTheNewestLineWhenFullWithoutWaiting) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string chunk(70000, 'x');  // more than a pipe holds: the writer thread blocks on it
  // Room for three waiting lines. The optional lets the test destroy the writer at a chosen
  // moment, before the pipe is closed.
  std::optional<NonBlockingWriter> writer(std::in_place, fds[1], 3);
  ASSERT_TRUE(writer->push(chunk + "\n"));
  // Wait until the thread has taken it (bytes show in the pipe).
  int queued = 0;
  // Without this wait the first line could still occupy one of the three places, and q2 would be
  // refused. The loop gives up after 10000 rounds instead of hanging.
  for (int i = 0; i < 10000 && queued == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(::ioctl(fds[0], FIONREAD, &queued), 0);
  }
  ASSERT_GT(queued, 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(writer->push(fmt::format("q{}\n", i)));
  // The writer thread stays blocked on the pipe until it is drained below: a
  // push that waited for room would never return, and the test would hang.
  EXPECT_FALSE(writer->push("newest\n"));
  EXPECT_EQ(writer->dropped(), 1u);
  EXPECT_FALSE(writer->stop(std::chrono::milliseconds(20)));  // still blocked on the pipe

  std::string got;
  // Needs its own thread, because reset() below blocks until the writer thread has got rid of its
  // lines.
  std::thread drain([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  });
  writer.reset();  // joins the thread once the pipe drains
  ::close(fds[1]);
  // The reading loop ends when read returns 0, which takes a closed write end, so closing fds[1]
  // must come before this join.
  drain.join();
  ::close(fds[0]);
  // The stop that timed out lost nothing: the lines already accepted still arrive in order, and
  // just the refused one is missing.
  EXPECT_EQ(got, chunk + "\nq0\nq1\nq2\n");
}

// Four threads log at once: every line reaches the file whole or is counted
// as dropped. How long a call waits is measured by bench/logging.
TEST(LoggingBurstSlow, FourThreadsLeaveWholeLinesInTheFile) {
  fs::path dir = fresh_dir("burst");
  fs::path file = dir / "burst.log";
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  NonBlockingWriter writer(fd);
  Subscriber subscriber(parse("TRACE"), &writer, std::nullopt);
  constexpr int kThreads = 4, kPerThread = 75000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        subscriber.write(Event{Level::Info, "bench", "burst line", {{"thread", std::to_string(t)}, {"i", std::to_string(i)}}});
    });
  for (auto& th : threads) th.join();
  // A true result means the queue was written out in time, so the file can be read as complete.
  EXPECT_TRUE(writer.stop(std::chrono::seconds(10)));
  ::close(fd);

  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const RE2 shape(R"(\d\d:\d\d:\d\d  INFO burst line thread=[0-3] i=\d+)");
  std::istringstream lines(text);
  std::string line;
  uint64_t count = 0;
  while (std::getline(lines, line)) {
    ++count;
    if (!RE2::FullMatch(line, shape)) {
      ADD_FAILURE() << "broken line " << count << ": " << line;
      // Ends at the first broken line to avoid a flood of failures; the count is then short, so
      // the sum below is likely to fail as well.
      break;
    }
  }
  // The total is 4 * 75000 = 300000. Drops are allowed under this load, but a line that is neither
  // in the file nor counted is not.
  EXPECT_EQ(count + writer.dropped(), uint64_t(kThreads) * kPerThread);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace server::logging
