// The server's log subscriber behind utils/log.h: the level filter with
// target-prefix directives, the one-line format, the bounded lossy writer
// thread that appends to the log file, and the forwarding hook.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "server/trace.h"
#include "utils/log.h"
#include "utils/result.h"

namespace server::logging {

using utils::log::Level;

// "LEVEL,tessit_quern=off,<transport io target>=off": the level for every
// target but the engine's and the transport's message trace.
std::string filter_text(Level level);

// Comma-separated directives: a bare level ("info") sets the default, and
// "target=level" sets the level of a target and every target below it
// ("tessit_db" covers "tessit_db::parse"); the longest matching target wins.
// Levels: off, error, warn, info, debug, trace, in any letter case.
class Filter {
 public:
  static utils::Result<Filter> parse(std::string_view text);

  bool enabled(Level level, std::string_view target) const;
  // The most verbose level that any target passes; nullopt when all are off.
  std::optional<Level> max_level() const;

 private:
  struct Directive {
    std::string target;
    std::optional<Level> level;  // nullopt: off
  };
  std::optional<Level> default_level_ = Level::Error;
  std::vector<Directive> directives_;  // longest target first
};

// "hh:mm:ss" in local time, "<unknown time>" when it cannot be determined.
std::string format_time(std::time_t when);
// One log line with its line feed: time, level right-aligned in five, message, fields.
std::string format_line(const utils::log::Event& event, std::string_view time);

// A bounded queue of lines and the one thread that appends them to a file.
// A line that finds the queue full is dropped; `push` never waits on I/O.
class NonBlockingWriter {
 public:
  static constexpr size_t kDefaultCapacity = 128000;

  NonBlockingWriter(int fd, size_t capacity = kDefaultCapacity);
  ~NonBlockingWriter();
  NonBlockingWriter(const NonBlockingWriter&) = delete;
  NonBlockingWriter& operator=(const NonBlockingWriter&) = delete;

  bool push(std::string line);
  // Asks the thread to write out what is queued and end, waiting at most
  // `wait`; later lines are dropped. True when the thread ended in time.
  bool stop(std::chrono::milliseconds wait);
  uint64_t dropped() const;

 private:
  void run();

  int fd_;
  size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::string> pending_;  // grows without moving what it holds
  uint64_t dropped_ = 0;
  bool stopping_ = false;
  bool done_ = false;
  std::thread thread_;
};

// The process-wide sink: filter, formatting into the writer, forwarding.
class Subscriber final : public utils::log::Sink {
 public:
  Subscriber(Filter filter, NonBlockingWriter* writer,
             std::optional<trace::ForwardingLayer> forwarding)
      : filter_(std::move(filter)), writer_(writer), forwarding_(std::move(forwarding)) {}

  bool enabled(Level level, std::string_view target) const override {
    return filter_.enabled(level, target);
  }
  void write(const utils::log::Event& event) override;

 private:
  Filter filter_;
  NonBlockingWriter* writer_;
  std::optional<trace::ForwardingLayer> forwarding_;
};

// Kept by the program's entry until its end; stops the writer thread, giving
// it at most one second to write out the queued lines.
class WriterGuard {
 public:
  explicit WriterGuard(NonBlockingWriter* writer) : writer_(writer) {}
  WriterGuard(WriterGuard&& other) noexcept : writer_(std::exchange(other.writer_, nullptr)) {}
  WriterGuard& operator=(WriterGuard&&) = delete;
  ~WriterGuard();

 private:
  NonBlockingWriter* writer_;
};

// The log file path made absolute against the current directory, with "."
// and ".." resolved by text.
utils::Result<std::string> absolute_log_path(std::string_view path);

// Opens (creating its folder when needed) the log file for appending, starts
// the writer and installs the subscriber as the process-wide sink. The
// subscriber and writer live until the process ends, so threads that are
// never joined can log to the last moment. At most once per process. An
// error's text begins with the fixed text of the step that failed.
utils::Result<WriterGuard> setup_logging(std::string_view path, Level level,
                                         Sender<trace::LogRecord> log_sender,
                                         std::shared_ptr<const trace::TraceCell> trace);

}  // namespace server::logging
