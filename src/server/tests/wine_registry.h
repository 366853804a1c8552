// The toolchain tests' Wine prefix (src/env/tests/fixtures/wine) as the
// process's registry and drives, for as long as the object lives.
#pragma once

#include <optional>
#include <string>

#include "env/tests/env_fixture.h"
#include "platform/registry.h"

namespace server::testing {

inline std::string wine_fixture() { return std::string(CORVANE_SOURCE_DIR) + "/src/env/tests/fixtures/wine"; }

class WineRegistry {
 public:
  // `present` false: a prefix that does not exist (no installation at all).
  explicit WineRegistry(bool present = true)
      : prefix_("WINEPREFIX", present ? wine_fixture() : std::string("/nonexistent/corvane-no-wine")),
        files_("CORVANE_REGISTRY", std::nullopt),
        appdata_("APPDATA", env::testing::kAppData),
        path_("PATH", "/usr/bin:/bin") {
    platform::reload_process_registry();
  }
  ~WineRegistry() { platform::reload_process_registry(); }

 private:
  env::testing::ScopedEnv prefix_, files_, appdata_, path_;
};

}  // namespace server::testing
