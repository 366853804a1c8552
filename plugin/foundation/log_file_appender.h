#pragma once
// The log sink that appends lines to a file from a writer thread of its
// own, in batches of 20 lines or every 500 ms, so no caller waits for the
// disk.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/log.h"
#include "foundation/threading.h"

namespace halvik {

class ILogStream {
public:
  virtual ~ILogStream() = default;
  // Returns how many bytes were written; fewer than asked means it failed.
  virtual size_t Write(std::string_view bytes) = 0;
};

// A file opened for appending only, created when missing; other processes
// may read and write it meanwhile. Opening failures throw std::system_error.
class TLogFileStream final : public ILogStream {
public:
  explicit TLogFileStream(std::string fileName);
  ~TLogFileStream() override;
  TLogFileStream(const TLogFileStream&) = delete;
  TLogFileStream& operator=(const TLogFileStream&) = delete;
  const std::string& FileName() const { return fileName_; }
  size_t Write(std::string_view bytes) override;

private:
  std::string fileName_;
  int fd_ = -1;
};

class TNonBlockingFileAppender final : public ILogSink {
public:
  // Lines held beyond this (while writes keep failing) drop the oldest.
  static constexpr size_t kMaxPendingLines = 10000;
  static constexpr size_t kFlushLines = 20;
  static constexpr uint32_t kFlushIntervalMs = 500;

  // Opens the file, installs itself as the sink and starts its writer.
  explicit TNonBlockingFileAppender(const std::string& fileName, size_t maxPending = kMaxPendingLines);
  explicit TNonBlockingFileAppender(std::unique_ptr<ILogStream> stream, size_t maxPending = kMaxPendingLines);
  // Uninstalls itself, then writes every pending line before returning.
  ~TNonBlockingFileAppender() override;
  TNonBlockingFileAppender(const TNonBlockingFileAppender&) = delete;
  TNonBlockingFileAppender& operator=(const TNonBlockingFileAppender&) = delete;

  void Log(const TLogRecord& record) override;
  void AddLine(std::string line);
  size_t PendingLines() const;
  uint64_t DroppedLines() const;

private:
  void run();
  // Writes what is pending; false when the stream failed.
  bool write_pending();

  std::unique_ptr<ILogStream> stream_;
  const size_t maxPending_;
  std::deque<std::string> lines_;
  uint64_t dropped_ = 0;
  mutable std::mutex lock_;
  TAutoResetEvent flushEvent_{false};
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

}  // namespace halvik
