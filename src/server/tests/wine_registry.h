// The toolchain tests' Wine prefix (src/env/tests/fixtures/wine) as the
// process's registry and drives, for as long as the object lives.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace server::testing {

class ScopedVariable {
 public:
  ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedVariable() { set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) setenv(name_.c_str(), value->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

class WineRegistry {
 public:
  // `present` false: a prefix that does not exist (no installation at all).
  explicit WineRegistry(bool present = true)
      : prefix_("WINEPREFIX", present ? std::string(CORVANE_SOURCE_DIR) + "/src/env/tests/fixtures/wine"
                                      : std::string("/nonexistent/corvane-no-wine")),
        files_("CORVANE_REGISTRY", std::nullopt),
        appdata_("APPDATA", "C:\\users\\dev\\AppData\\Roaming"),
        path_("PATH", "/usr/bin:/bin") {
    platform::reload_process_registry();
  }
  ~WineRegistry() { platform::reload_process_registry(); }

 private:
  ScopedVariable prefix_, files_, appdata_, path_;
};

}  // namespace server::testing
