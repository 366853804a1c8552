#pragma once
// The plug-in's log: a global level threshold and one installed sink that
// receives a record per entry.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace halvik {

enum class TLogLevel : uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view LogLevelName(TLogLevel level);
// Initially Info.
TLogLevel GetLogLevel();
void SetLogLevel(TLogLevel level);
inline bool IsLogEnabled(TLogLevel level) { return level != TLogLevel::Off && GetLogLevel() >= level; }

struct TLogRecord {
  std::string Name;
  std::string Target;
  TLogLevel Level = TLogLevel::Off;
  std::string Message;
  uint32_t ThreadId = 0;
  std::chrono::system_clock::time_point TimeStamp;
  std::exception_ptr Exception;  // kept with the entry, never written out
};

class ILogSink {
public:
  virtual ~ILogSink() = default;
  virtual void Log(const TLogRecord& record) = 0;
};

// One sink at a time. Removing it waits for entries being handed to it.
void InstallLogSink(ILogSink* sink);
void RemoveLogSink(ILogSink* sink);

// Hands an entry to the sink, whatever the threshold.
void Write(std::string_view name, TLogLevel level, std::string_view message, std::exception_ptr exception = nullptr);
void Error(std::string_view name, std::string_view message, std::exception_ptr exception = nullptr);
void Warn(std::string_view name, std::string_view message);
void Info(std::string_view name, std::string_view message);
void Debug(std::string_view name, std::string_view message);
void Trace(std::string_view name, std::string_view message);

// "hh:nn:ss Level Name: Message", the level padded to five characters.
std::string FormatLogLine(const TLogRecord& record);

}  // namespace halvik
