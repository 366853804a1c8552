// Keeps the warnings and errors logged while it lives.
#pragma once

#include <string>
#include <vector>

#include "utils/log.h"

namespace server::testing {

class WarningLog : public utils::log::Sink {
 public:
  WarningLog() { utils::log::set_sink(this, utils::log::Level::Trace); }
  ~WarningLog() override { utils::log::set_sink(nullptr, utils::log::Level::Error); }
  bool enabled(utils::log::Level, std::string_view) const override { return true; }
  void write(const utils::log::Event& e) override {
    if (e.level > utils::log::Level::Warn) return;
    warnings.push_back(e.message);
    targeted.push_back(std::string(e.target) + ": " + e.message);
  }
  std::vector<std::string> warnings;  // the messages
  std::vector<std::string> targeted;  // "target: message"
};

}  // namespace server::testing
