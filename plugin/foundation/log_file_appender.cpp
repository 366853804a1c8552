/*
 * Passes formatted log lines from any thread through a bounded queue to one writer thread. Callers
 * only format, lock and push; the writer swaps the whole queue out and writes it without holding
 * the lock. What a failing stream leaves unwritten returns to the front of the queue, so order is
 * kept, and once the bound is passed the oldest lines are dropped and counted.
 */
#include "foundation/log_file_appender.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace halvik {

TLogFileStream::TLogFileStream(std::string fileName) : fileName_(std::move(fileName)) {
  fd_ = ::open(fileName_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), fileName_);
}

TLogFileStream::~TLogFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

// Partial writes and interrupted calls are carried on with here; a short return is the failure
// signal that write_pending acts on.
size_t TLogFileStream::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

TNonBlockingFileAppender::TNonBlockingFileAppender(const std::string& fileName, size_t maxPending)
    : TNonBlockingFileAppender(std::make_unique<TLogFileStream>(fileName), maxPending) {}

// A bound of 0 becomes 1, since AddLine would otherwise drop the very line it had just pushed.
TNonBlockingFileAppender::TNonBlockingFileAppender(std::unique_ptr<ILogStream> stream, size_t maxPending)
    : stream_(std::move(stream)), maxPending_(maxPending == 0 ? 1 : maxPending) {
  thread_ = std::thread([this] { run(); });
  InstallLogSink(this);
}

TNonBlockingFileAppender::~TNonBlockingFileAppender() {
  // Uninstalling first means no line arrives after the writer's last pass.
  RemoveLogSink(this);
  // Set before the event, so that the woken writer sees the flag instead of waiting another
  // interval.
  terminated_.store(true, std::memory_order_release);
  flushEvent_.SetEvent();
  thread_.join();
}

void TNonBlockingFileAppender::Log(const TLogRecord& record) { AddLine(FormatLogLine(record)); }

void TNonBlockingFileAppender::AddLine(std::string line) {
  bool flush;
  {
    std::lock_guard lock(lock_);
    lines_.push_back(std::move(line));
    // One removal is enough, as the queue holds no more than the bound between calls. With a bound
    // below kFlushLines the count never asks for a flush and only the interval does.
    if (lines_.size() > maxPending_) {
      lines_.pop_front();
      ++dropped_;
    }
    flush = lines_.size() >= kFlushLines;
  }
  if (flush) flushEvent_.SetEvent();
}

size_t TNonBlockingFileAppender::PendingLines() const {
  std::lock_guard lock(lock_);
  return lines_.size();
}

uint64_t TNonBlockingFileAppender::DroppedLines() const {
  std::lock_guard lock(lock_);
  return dropped_;
}

void TNonBlockingFileAppender::run() {
  while (!terminated_.load(std::memory_order_acquire)) {
    flushEvent_.WaitFor(kFlushIntervalMs);
    if (!write_pending()) {
      // A failing disk is retried at the interval, not at every new line.
      for (int i = 0; i < 10 && !terminated_.load(std::memory_order_acquire); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(kFlushIntervalMs / 10));
    }
  }
  write_pending();
}

bool TNonBlockingFileAppender::write_pending() {
  std::deque<std::string> batch;
  {
    std::lock_guard lock(lock_);
    batch.swap(lines_);
  }
  // A timed wake with nothing to write counts as success, so run does not pause.
  if (batch.empty()) return true;
  std::string buffer;
  for (const std::string& line : batch) {
    buffer += line;
    buffer += '\n';
  }
  size_t written = stream_->Write(buffer);
  if (written == buffer.size()) return true;

  // Lines not wholly written go back before the newer ones, within the bound.
  size_t end = 0;
  // Lines "ab" and "cde" make 7 bytes; with 5 written, the ends 3 and 7 give first_unwritten 1, so
  // "cde" goes back whole.
  size_t first_unwritten = 0;
  for (const std::string& line : batch) {
    end += line.size() + 1;
    if (end > written) break;
    ++first_unwritten;
  }
  std::lock_guard lock(lock_);
  lines_.insert(lines_.begin(), std::make_move_iterator(batch.begin() + first_unwritten),
                std::make_move_iterator(batch.end()));
  while (lines_.size() > maxPending_) {
    lines_.pop_front();
    ++dropped_;
  }
  return false;
}

}  // namespace halvik
