// Collects the log events of a test in memory.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "utils/log.h"

namespace msbuild::testing {

struct CapturedEvent {
  utils::log::Level level;
  std::string target;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;
};

// Installs itself as the global log sink for its lifetime. The destructor sets the sink to null
// instead of restoring an earlier one, so captures must not be nested.
class LogCapture final : public utils::log::Sink {
 public:
  LogCapture() { utils::log::set_sink(this, utils::log::Level::Trace); }
  ~LogCapture() override { utils::log::set_sink(nullptr, utils::log::Level::Trace); }

  bool enabled(utils::log::Level, std::string_view) const override { return true; }
  void write(const utils::log::Event& event) override {
    // Guards events against writers on several threads. Tests read events without the lock, so
    // logging must be over by then.
    std::lock_guard lock(mutex_);
    CapturedEvent e{event.level, std::string(event.target), event.message, {}};
    // Names are copied into strings, so a captured event owns its text.
    for (const auto& f : event.fields) e.fields.emplace_back(std::string(f.name), f.value);
    events.push_back(std::move(e));
  }

  std::vector<CapturedEvent> events;

 private:
  std::mutex mutex_;
};

}  // namespace msbuild::testing
