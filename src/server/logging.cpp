/*
 * Sends log events to a file through a background thread, so that the logging thread does not wait
 * for the disk, and hands the same events to a forwarding layer. An event goes from
 * `Subscriber::write` through `format_line` into a bounded queue, which the writer thread empties
 * in batches. One mutex guards the queue, the drop count and the stop and done flags.
 * `setup_logging` opens the file, builds the filter and installs the sink once per process; the
 * guard it returns gives queued lines a limited time to be written.
 */
#include "server/logging.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "server/transport.h"
#include "server/transport_thread.h"
#include "utils/ascii.h"
#include "utils/text_encoding.h"

namespace server::logging {
namespace {

namespace fs = std::filesystem;

// nullopt for "off"; an error for anything else unknown.
utils::Result<std::optional<Level>> parse_level(std::string_view text) {
  static constexpr std::pair<std::string_view, Level> kNames[] = {
      {"error", Level::Error}, {"warn", Level::Warn}, {"info", Level::Info},
      {"debug", Level::Debug}, {"trace", Level::Trace},
  };
  // Lowercasing makes names case-insensitive. "off" is a success that holds no level, so callers
  // must test the result for an error before looking at the optional.
  const std::string name = utils::ascii::to_lower(text);
  if (name == "off") return std::optional<Level>();
  for (auto [n, level] : kNames)
    if (name == n) return std::optional<Level>(level);
  return utils::Error{fmt::format("unknown log level '{}'", text)};
}

std::string_view trim(std::string_view s) { return utils::ascii::trim(s, " "); }

// A directive covers its own target and those nested under it by "::": "net" covers "net" and
// "net::http", but not "network".
bool covers(std::string_view directive, std::string_view target) {
  return target.size() >= directive.size() && target.compare(0, directive.size(), directive) == 0 &&
         (target.size() == directive.size() || target.substr(directive.size(), 2) == "::");
}

std::atomic<bool> g_installed{false};

}  // namespace

// The given level becomes the default for every target except the two switched off here, along
// with the targets nested under them.
std::string filter_text(Level level) {
  return fmt::format("{},tessit_quern=off,{}=off", utils::log::level_name(level), kTransportIoTarget);
}

// Items are separated by commas: a bare level sets the default, the last one winning, and
// "target=level" adds a directive. "warn,net=debug" gives default Warn and Debug for "net". The
// first bad item ends the parse with an error.
utils::Result<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = trim(text.substr(0, comma));
    // The npos test is needed because npos + 1 wraps to 0, which would take the same text again
    // and loop without end.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string_view level_text = eq == std::string_view::npos ? item : trim(item.substr(eq + 1));
    auto level = parse_level(level_text);
    if (!level) return level.error();
    if (eq == std::string_view::npos) {
      filter.default_level_ = *level;
      continue;
    }
    std::string_view target = trim(item.substr(0, eq));
    if (target.empty()) return utils::Error{fmt::format("a directive has no target: '{}'", item)};
    filter.directives_.push_back(Directive{std::string(target), *level});
  }
  // Longest first, so the first covering directive is the most specific one;
  // among equal targets the later directive wins.
  std::reverse(filter.directives_.begin(), filter.directives_.end());
  // The sort must be stable to keep the reversed order among targets of equal length: for
  // "net=info,net=debug" the debug directive stays in front and wins.
  std::stable_sort(filter.directives_.begin(), filter.directives_.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  return filter;
}

// The first covering directive replaces the default even when it says off, so with "info,net=off"
// nothing under "net" passes. A higher level number means more detail.
bool Filter::enabled(Level level, std::string_view target) const {
  std::optional<Level> limit = default_level_;
  for (const Directive& d : directives_)
    if (covers(d.target, target)) {
      limit = d.level;
      break;
    }
  return limit && uint8_t(level) <= uint8_t(*limit);
}

// The most detailed level that some target can reach, or nothing when all are off.
// "warn,net=debug" gives Debug, though most targets stop at Warn.
std::optional<Level> Filter::max_level() const {
  std::optional<Level> most = default_level_;
  for (const Directive& d : directives_)
    if (d.level && (!most || uint8_t(*d.level) > uint8_t(*most))) most = d.level;
  return most;
}

// -1 is what std::time returns on failure. localtime_r fills the caller's struct, so threads can
// format at the same time.
std::string format_time(std::time_t when) {
  std::tm local{};
  if (when == std::time_t(-1) || localtime_r(&when, &local) == nullptr) return "<unknown time>";
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

// The level is padded to five characters so that messages line up. The newline matters: the writer
// joins lines without adding a separator.
std::string format_line(const utils::log::Event& event, std::string_view time) {
  std::string line = fmt::format("{} {:>5} {}", time, utils::log::level_name(event.level), event.message);
  for (const utils::log::Field& f : event.fields) fmt::format_to(std::back_inserter(line), " {}={}", f.name, f.value);
  line.push_back('\n');
  return line;
}

// The thread starts in the body, once all members are initialised, because `run` uses them at
// once.
NonBlockingWriter::NonBlockingWriter(int fd, size_t capacity) : fd_(fd), capacity_(capacity) {
  thread_ = spawn_guarded("log writer", [this] { run(); });
}

// Waits without a limit for the queue to be written out, unlike `stop`. If `stop` has already
// joined the thread, nothing is left to join.
NonBlockingWriter::~NonBlockingWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();  // the thread uses this object
}

// A full or stopping queue drops the new line and counts it rather than making the caller wait.
// The capacity covers waiting lines only, not the batch being written.
bool NonBlockingWriter::push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || pending_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    pending_.push_back(std::move(line));
  }
  wake_.notify_one();
  return true;
}

uint64_t NonBlockingWriter::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void NonBlockingWriter::run() {
  std::deque<std::string> batch;
  std::string bytes;
  bool io_failed = false;
  while (true) {
    bool last;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
      // The swap empties the queue in one step, so the mutex is free during the slow write. The
      // stop flag is read under the same lock, and `push` refuses lines once it is set, so the
      // batch taken with `last` true is the final one.
      batch.swap(pending_);
      last = stopping_;
    }
    bytes.clear();
    for (const std::string& line : batch) bytes += line;
    batch.clear();
    // Errors writing the file are ignored; lines are written whole or not at all.
    std::string_view rest = bytes;
    // write may take only part of the bytes, so the loop goes on with the rest; an interrupted
    // call is repeated.
    while (!rest.empty() && !io_failed) {
      ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        io_failed = true;
        break;
      }
      rest.remove_prefix(size_t(n));
    }
    if (io_failed) io_failed = false;  // try again with the next batch
    if (last) break;
  }
  std::lock_guard lock(mutex_);
  done_ = true;
  finished_.notify_all();
}

// Returns false if the thread has not finished in time. It is then still running and uses this
// object, which must stay alive. A repeated call after success returns true at once.
bool NonBlockingWriter::stop(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_one();
  bool ended = finished_.wait_for(lock, wait, [&] { return done_; });
  lock.unlock();
  if (ended && thread_.joinable()) thread_.join();
  return ended;
}

void Subscriber::write(const utils::log::Event& event) {
  // Formatting one line per second of clock reading is enough; cache the text.
  thread_local std::time_t cached_second = std::time_t(-2);
  thread_local std::string cached_time;
  std::time_t now = std::time(nullptr);
  // The cache starts at -2, not -1, so that a failing clock on a thread's first event still
  // differs from it and gets "<unknown time>" instead of an empty text.
  if (now != cached_second) {
    cached_second = now;
    cached_time = format_time(now);
  }
  // The result is ignored: an event dropped from the file's queue is still forwarded.
  writer_->push(format_line(event, cached_time));
  if (forwarding_) forwarding_->forward_event(event);
}

WriterGuard::~WriterGuard() {
  if (writer_) writer_->stop(std::chrono::seconds(1));
}

// Relative paths start at the current directory. "." and ".." are resolved on the text alone,
// without following symbolic links.
utils::Result<std::string> absolute_log_path(std::string_view path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(std::string(path)), ec);
  if (ec) return utils::Error{fmt::format("log file path {:?}: {}", std::string(path), ec.message())};
  return absolute.lexically_normal().string();
}

utils::Result<WriterGuard> setup_logging(std::string_view path, Level level,
                                         Sender<trace::LogRecord> log_sender,
                                         std::shared_ptr<const trace::TraceCell> trace) {
  auto absolute = absolute_log_path(path);
  if (!absolute) return absolute.error();
  fs::path file_path(*absolute);
  if (file_path == file_path.root_path())
    return utils::Error{fmt::format("expected parent directory: {}", file_path.string())};
  fs::path folder = file_path.parent_path();
  std::string name = file_path.filename().string();
  // A path ending in a slash, such as "/var/log/", has an empty file name and is refused here.
  if (name.empty() || name == "." || name == "..")
    return utils::Error{fmt::format("expected file name: {}", file_path.string())};
  if (!utils::text_encoding::is_valid_utf8(name)) return utils::Error{"filename prefix must be a valid UTF-8 string"};

  // Appending keeps earlier content. The folder is created only if this first open fails, and the
  // second open alone decides success.
  int fd = ::open(file_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    fd = ::open(file_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  if (fd < 0)
    return utils::Error{fmt::format("initializing rolling file appender failed: {}: {}",
                                  file_path.string(), std::strerror(errno))};

  auto filter = Filter::parse(filter_text(level));
  if (!filter) {
    ::close(fd);
    return utils::Error{"bad log filter: " + filter.error().message};
  }
  // The exchange lets just one of several concurrent calls through. It comes after every other
  // check, so a failed setup leaves the flag clear and can be tried again.
  if (g_installed.exchange(true)) {
    ::close(fd);
    return utils::Error{"failed to set global default subscriber"};
  }
  // Taken before the filter is moved into the subscriber.
  std::optional<Level> max = filter->max_level();
  // Never freed: threads that are not joined may log until the process ends.
  auto* writer = new NonBlockingWriter(fd);
  auto* subscriber = new Subscriber(std::move(*filter), writer,
                                    trace::ForwardingLayer(std::move(log_sender), std::move(trace)));
  utils::log::set_sink(subscriber, max.value_or(Level::Error));
  return WriterGuard(writer);
}

}  // namespace server::logging
