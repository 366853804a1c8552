/*
 * Follows a log record from its formatting to its arrival in a file. Calls such as Info are
 * checked against a shared threshold and then reach the one installed sink; RecordingSink takes
 * that place to capture records, while TNonBlockingFileAppender leaves the writing to a background
 * writer. Tests therefore put the level back to Info and destroy an appender before reading its
 * file. FlakyStream replaces the file where failing writes are needed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "foundation/log.h"
#include "foundation/log_file_appender.h"

namespace halvik {
namespace {

// mktime reads the fields as local time. tm_year counts from 1900 and tm_mon from 0, so 124 means
// 2024 and 4 means May; tm_isdst of -1 lets the library work out daylight saving, which keeps the
// hour as given.
std::chrono::system_clock::time_point local_time(int h, int m, int s) {
  std::tm fields{};
  fields.tm_year = 124;
  fields.tm_mon = 4;
  fields.tm_mday = 2;
  fields.tm_hour = h;
  fields.tm_min = m;
  fields.tm_sec = s;
  fields.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TempFile {
  std::string path;
  TempFile() {
    char name[] = "/tmp/corvane-log-XXXXXX";
    // mkstemp replaces the X's in place and creates the file; only the name is needed afterwards,
    // so the descriptor is closed.
    int fd = ::mkstemp(name);
    ::close(fd);
    path = name;
  }
  ~TempFile() { ::unlink(path.c_str()); }
};

// Installs itself on construction and removes itself on destruction, so a test that ends early
// leaves no dangling sink behind.
class RecordingSink : public ILogSink {
public:
  RecordingSink() { InstallLogSink(this); }
  ~RecordingSink() override { RemoveLogSink(this); }
  void Log(const TLogRecord& r) override { records.push_back(r); }
  std::vector<TLogRecord> records;
};

// Fails its first `failures` writes (writing `partial` bytes of each), then
// keeps everything.
class FlakyStream : public ILogStream {
public:
  FlakyStream(int failures, size_t partial, std::string* out, std::mutex* mutex)
      : failures_(failures), partial_(partial), out_(out), mutex_(mutex) {}
  size_t Write(std::string_view bytes) override {
    std::lock_guard lock(*mutex_);
    if (failures_ != 0) {
      // A negative count is never decremented, so -1 keeps failing for good.
      if (failures_ > 0) --failures_;
      // The short return value tells the caller how much arrived; those bytes stay in the output,
      // as with a partly completed write.
      size_t n = std::min(partial_, bytes.size());
      out_->append(bytes.substr(0, n));
      return n;
    }
    out_->append(bytes);
    return bytes.size();
  }

private:
  int failures_;  // -1: always
  size_t partial_;
  std::string* out_;
  std::mutex* mutex_;
};

TEST(Log, LineFormat) {
  struct Case {
    TLogLevel level;
    const char* name;
    const char* message;
    const char* expected;
  } cases[] = {
      {TLogLevel::Debug, "JsonRpc", "Closing connection...", "14:03:27 Debug JsonRpc: Closing connection..."},
      {TLogLevel::Warn, "Workspace", "slow", "14:03:27 Warn  Workspace: slow"},
      {TLogLevel::Error, "A", "", "14:03:27 Error A: "},
      {TLogLevel::Info, "B", "x", "14:03:27 Info  B: x"},
  };
  for (const Case& c : cases) {
    // The level is padded to five characters so that names line up, and the attached exception
    // must not appear in the line.
    TLogRecord r{c.name, "", c.level, c.message, 1, local_time(14, 3, 27),
                 std::make_exception_ptr(std::runtime_error("not shown"))};
    EXPECT_EQ(FormatLogLine(r), c.expected);
  }
}

TEST(Log, ThresholdDecidesWhatIsProduced) {
  RecordingSink sink;
  EXPECT_EQ(GetLogLevel(), TLogLevel::Info);
  Debug("T", "hidden");
  Trace("T", "hidden");
  Info("T", "shown");
  Error("T", "failed", std::make_exception_ptr(std::runtime_error("cause")));
  SetLogLevel(TLogLevel::Trace);
  Trace("T", "traced");
  SetLogLevel(TLogLevel::Off);
  Error("T", "off");
  Write("T", TLogLevel::Debug, "written directly");  // the caller tested the threshold
  // The level outlives this test, and the appender tests below need Info to pass.
  SetLogLevel(TLogLevel::Info);
  std::vector<std::string> messages;
  for (const auto& r : sink.records) messages.push_back(r.Message);
  EXPECT_EQ(messages, (std::vector<std::string>{"shown", "failed", "traced", "written directly"}));
  EXPECT_TRUE(sink.records[1].Exception);
  EXPECT_EQ(sink.records[0].ThreadId, sink.records[2].ThreadId);
  EXPECT_NE(sink.records[0].ThreadId, 0u);
}

TEST(Log, RemovedSinkGetsNothing) {
  RecordingSink sink;
  RecordingSink other;  // installing replaces the first
  RemoveLogSink(&sink);  // not installed: changes nothing
  Info("T", "to other");
  RemoveLogSink(&other);
  Info("T", "to nobody");
  EXPECT_TRUE(sink.records.empty());
  ASSERT_EQ(other.records.size(), 1u);
  EXPECT_EQ(other.records[0].Message, "to other");
}

TEST(LogFileAppender, LinesLoggedJustBeforeDestroyAreWritten) {
  TempFile file;
  {
    // The inner scope matters: the appender's destructor must write out pending lines before the
    // file is read.
    TNonBlockingFileAppender appender(file.path);
    for (int i = 0; i < 25; ++i) Info("Test", "line " + std::to_string(i));
  }
  auto lines = read_lines(file.path);
  ASSERT_EQ(lines.size(), 25u);
  // A line starts with the current time, so only the rest is compared.
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(lines[size_t(i)].ends_with(" Info  Test: line " + std::to_string(i))) << lines[size_t(i)];
}

TEST(LogFileAppender, AppendsWhileAnotherDescriptorHoldsTheFile) {
  TempFile file;
  int other = ::open(file.path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "before\n", 7), 7);
  {
    TNonBlockingFileAppender appender(file.path);
    Info("Test", "from the appender");
  }
  // This descriptor's own offset is still 7 after its write. Without moving to the end, the next
  // write would overwrite the appender's line.
  ASSERT_GT(::lseek(other, 0, SEEK_END), off_t(7));
  ASSERT_EQ(::write(other, "after\n", 6), 6);
  ::close(other);
  auto lines = read_lines(file.path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "before");
  EXPECT_TRUE(lines[1].ends_with("Info  Test: from the appender"));
  EXPECT_EQ(lines[2], "after");
}

TEST(LogFileAppender, UnopenableFileThrows) {
  EXPECT_THROW(TNonBlockingFileAppender("/nonexistent-dir/corvane/client.log"), std::system_error);
}

TEST(LogFileAppender, WriterSurvivesAFailingWriteAndRewritesWhatWasLost) {
  std::string out;
  std::mutex mutex;
  // Nine bytes hold line0 with its newline (6) plus lin (3). line0 counts as written, while line1
  // is sent again in full, which leaves linline1 in the output.
  auto appender = std::make_unique<TNonBlockingFileAppender>(std::make_unique<FlakyStream>(1, 9, &out, &mutex));
  for (int i = 0; i < 20; ++i) appender->AddLine("line" + std::to_string(i));
  // The first batch fails after 9 bytes, inside line1; the writer retries without being
  // destroyed. A writer that stopped after the failure never writes line19: CTest's timeout.
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (out.find("line19\n") != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The output is read below without the lock, so the writer has to be gone first.
  appender.reset();
  std::string expected = "line0\nlin";  // what made it before the failure
  for (int i = 1; i < 20; ++i) expected += "line" + std::to_string(i) + "\n";
  EXPECT_EQ(out, expected);
}

TEST(LogFileAppender, HeldLinesAreBoundedWhileWritesFail) {
  std::string out;
  std::mutex mutex;
  TNonBlockingFileAppender appender(std::make_unique<FlakyStream>(-1, 0, &out, &mutex), 10);
  for (int i = 0; i < 25; ++i) appender.AddLine("x" + std::to_string(i));
  // Every line ends up held or dropped; a writer that lost count never gets there.
  while (appender.PendingLines() + appender.DroppedLines() != 25) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // With a limit of 10 and no write succeeding, at least 25 - 10 = 15 lines are dropped.
  EXPECT_LE(appender.PendingLines(), 10u);
  EXPECT_GE(appender.DroppedLines(), 15u);
}

TEST(LogFileAppender, LinesOfManyThreadsKeepEachThreadsOrder) {
  TempFile file;
  {
    TNonBlockingFileAppender appender(file.path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < 200; ++i) Info("T" + std::to_string(t), std::to_string(i));
      });
    for (auto& th : threads) th.join();
  }
  auto lines = read_lines(file.path);
  ASSERT_EQ(lines.size(), 800u);
  int next[4] = {0, 0, 0, 0};
  for (const std::string& line : lines) {
    // In a line ending in "Info  T2: 17", at is the space before T, at + 2 the thread digit and at
    // + 5 the start of the number. This works only while thread numbers have one digit.
    size_t at = line.find(" T");
    ASSERT_NE(at, std::string::npos) << line;
    int t = line[at + 2] - '0';
    EXPECT_EQ(line.substr(at + 5), std::to_string(next[t]));
    ++next[t];
  }
}

}  // namespace
}  // namespace halvik
