/*
 * Delivers log messages to one installed sink. The functions named after a level check it through
 * IsLogEnabled and then call Write, which does no check of its own, builds the record and hands it
 * to the sink. Without a sink, messages are dropped.
 */
#include "foundation/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace halvik {
namespace {

std::atomic<uint8_t> g_level{static_cast<uint8_t>(TLogLevel::Info)};
// Writers share the lock and so may call the sink at the same time; changing the sink takes it
// exclusively.
std::shared_mutex g_sink_mutex;
// Not owned; whoever installs the sink must keep it alive until it is removed or replaced.
ILogSink* g_sink = nullptr;

uint32_t current_thread_id() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void write_if(TLogLevel level, std::string_view name, std::string_view message, std::exception_ptr exception) {
  if (IsLogEnabled(level)) Write(name, level, message, std::move(exception));
}

}  // namespace

std::string_view LogLevelName(TLogLevel level) {
  switch (level) {
    case TLogLevel::Off: return "Off";
    case TLogLevel::Error: return "Error";
    case TLogLevel::Warn: return "Warn";
    case TLogLevel::Info: return "Info";
    case TLogLevel::Debug: return "Debug";
    case TLogLevel::Trace: return "Trace";
  }
  return "?";
}

// Relaxed order is enough because no other data is published through the level.
TLogLevel GetLogLevel() { return static_cast<TLogLevel>(g_level.load(std::memory_order_relaxed)); }

void SetLogLevel(TLogLevel level) { g_level.store(static_cast<uint8_t>(level), std::memory_order_relaxed); }

void InstallLogSink(ILogSink* sink) {
  std::unique_lock lock(g_sink_mutex);
  g_sink = sink;
}

void RemoveLogSink(ILogSink* sink) {
  // Waits for calls to Log still running, so the sink is no longer in use once this returns.
  std::unique_lock lock(g_sink_mutex);
  // Removing a sink that has already been replaced leaves its successor installed.
  if (g_sink == sink) g_sink = nullptr;
}

void Write(std::string_view name, TLogLevel level, std::string_view message, std::exception_ptr exception) {
  // Held during Log, so a sink must not install or remove sinks from there: that would wait for
  // this very lock.
  std::shared_lock lock(g_sink_mutex);
  if (!g_sink) return;
  TLogRecord record{std::string(name), {}, level, std::string(message), current_thread_id(),
                    std::chrono::system_clock::now(), std::move(exception)};
  g_sink->Log(record);
}

void Error(std::string_view name, std::string_view message, std::exception_ptr exception) {
  write_if(TLogLevel::Error, name, message, std::move(exception));
}
void Warn(std::string_view name, std::string_view message) { write_if(TLogLevel::Warn, name, message, nullptr); }
void Info(std::string_view name, std::string_view message) { write_if(TLogLevel::Info, name, message, nullptr); }
void Debug(std::string_view name, std::string_view message) { write_if(TLogLevel::Debug, name, message, nullptr); }
void Trace(std::string_view name, std::string_view message) { write_if(TLogLevel::Trace, name, message, nullptr); }

std::string FormatLogLine(const TLogRecord& record) {
  std::time_t t = std::chrono::system_clock::to_time_t(record.TimeStamp);
  std::tm local{};
  localtime_r(&t, &local);
  char head[64];
  std::string_view level = LogLevelName(record.Level);
  // The precision is needed because a string_view need not end in a zero byte. Levels are padded
  // to five characters, so a line starts like "09:05:03 Warn  ".
  std::snprintf(head, sizeof head, "%02d:%02d:%02d %-5.*s ", local.tm_hour, local.tm_min, local.tm_sec,
                int(level.size()), level.data());
  std::string line = head;
  line += record.Name;
  line += ": ";
  line += record.Message;
  return line;
}

}  // namespace halvik
