// The Wine prefix under fixtures/wine as the process's registry and drives,
// with APPDATA set as Wine sets it; every registry key must be closed again.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "utils/log.h"

namespace env::testing {

// Sets or unsets one environment variable and restores the earlier state on destruction, including
// the state of not being set at all.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied into a string at once, because the storage behind getenv's pointer may change with
    // the setenv or unsetenv that follows.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  void set(const std::optional<std::string>& value) {
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Keeps WARN events of one target.
class CollectingSink : public utils::log::Sink {
 public:
  explicit CollectingSink(std::string target) : target_(std::move(target)) {
    utils::log::set_sink(this, utils::log::Level::Trace);
  }
  // Installs a null sink, not the one that was there before, so two collectors must not overlap in
  // time.
  ~CollectingSink() override { utils::log::set_sink(nullptr, utils::log::Level::Error); }
  bool enabled(utils::log::Level, std::string_view target) const override { return target == target_; }
  void write(const utils::log::Event& event) override {
    if (event.level == utils::log::Level::Warn) warnings.push_back(event.message);
  }
  std::vector<std::string> warnings;

 private:
  std::string target_;
};

inline constexpr const char* kAppData = "C:\\users\\dev\\AppData\\Roaming";
inline constexpr const char* kStudio = "C:\\Program Files (x86)\\Embarcadero\\Studio";

class WinePrefixTest : public ::testing::Test {
 protected:
  WinePrefixTest()
      : prefix_("WINEPREFIX", std::string(CORVANE_FIXTURES_DIR) + "/wine"),
        registry_files_("CORVANE_REGISTRY", std::nullopt),
        appdata_("APPDATA", kAppData) {
    // The ScopedEnv members are initialised before this body runs, so the reload takes place with
    // the new variables in force.
    platform::reload_process_registry();
  }
  ~WinePrefixTest() override {
    // A destructor body runs before the members are destroyed, so the count is taken while the
    // prefix variables are still set.
    EXPECT_EQ(platform::process_registry().open_key_count(), 0u) << "a registry key was left open";
  }

  ScopedEnv prefix_, registry_files_, appdata_;
};

}  // namespace env::testing
