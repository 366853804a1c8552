/*
 * Checks what toolchain_library_paths stores in the database's EnvOptions: version, platform,
 * environment variables and library paths. The fixture points the process at a Wine prefix and
 * reloads the process registry from it, so every test starts from the same installed keys.
 * Expected values come from calling the lower-level registry and discovery functions directly and
 * comparing their result with what was stored. A log sink that lives for one scope shows which
 * failures are reported and which stay silent.
 */
#include "db/env_options.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/database.h"
#include "env/ide_environment.h"
#include "env/library_paths.h"
#include "env/tests/env_fixture.h"
#include "env/toolchains.h"
#include "platform/registry.h"
#include "utils/log.h"

namespace db::env {
namespace {

using options::DelphiVersion;
using options::Platform;

using ::env::testing::ScopedEnv;

// Installs itself as the log sink while it lives and keeps the messages of the environment target.
// The destructor sets the sink to null instead of restoring an earlier one, so two of these must
// not overlap.
class Warnings : public utils::log::Sink {
 public:
  Warnings() { utils::log::set_sink(this, utils::log::Level::Trace); }
  ~Warnings() override { utils::log::set_sink(nullptr, utils::log::Level::Error); }
  bool enabled(utils::log::Level, std::string_view target) const override { return target == kEnvTarget; }
  void write(const utils::log::Event& e) override {
    // Events of other levels pass enabled() but are dropped here, so the counts the tests assert
    // cover warnings and debug lines alone.
    if (e.level == utils::log::Level::Warn) messages.push_back(e.message);
    if (e.level == utils::log::Level::Debug) debug.push_back(e.message);
  }
  std::vector<std::string> messages, debug;
};

// The toolchain tests' Wine prefix as the process registry.
class EnvOptionsFromToolchain : public ::testing::Test {
 protected:
  // The ScopedEnv members are initialised before this body runs, so the reload already sees the
  // test's WINEPREFIX. Reloading in a member initialiser above them would read the caller's
  // environment.
  EnvOptionsFromToolchain() { platform::reload_process_registry(); }
  ~EnvOptionsFromToolchain() override {
    // A test's local key handles are gone by the time the fixture is destroyed, so a count above
    // zero means a key outlived its use.
    EXPECT_EQ(platform::process_registry().open_key_count(), 0u) << "a registry key was left open";
  }

  ::env::LibraryPaths library(DelphiVersion v, Platform p) {
    // Reads the expected paths without going through toolchain_library_paths. The function returns
    // a value, so it can't use ASSERT; it records the failure and returns empty paths instead of
    // dereferencing an empty result.
    auto key = ::env::read_ide_registry_key(v, std::nullopt);
    EXPECT_TRUE(key);
    if (!key) return {};
    auto paths = ::env::read_platform_library_paths(*key, p);
    EXPECT_TRUE(paths);
    return paths ? *paths : ::env::LibraryPaths{};
  }

  ScopedEnv prefix_{"WINEPREFIX", std::string(CORVANE_SOURCE_DIR) + "/src/env/tests/fixtures/wine"};
  ScopedEnv files_{"CORVANE_REGISTRY", std::nullopt};
  ScopedEnv appdata_{"APPDATA", ::env::testing::kAppData};
  // A fixed value, so that NoInstallationUsesTheProcessEnvironment can look for this exact string.
  ScopedEnv path_{"PATH", "/usr/bin:/bin"};
  Database db;
};

// Variables given by the caller are stored as they are, while the library paths still come from
// the registry.
TEST_F(EnvOptionsFromToolchain, OverrideSkipsDiscoveryButLibraryPathsAreRead) {
  Warnings log;
  EnvVarList given{{"BDS", "C:\\mine"}};
  toolchain_library_paths(db, DelphiVersion::Delphi12, Platform::Win64, given, std::nullopt, true);
  const EnvOptionsData& e = db.EnvOptions();
  EXPECT_EQ(e.version, DelphiVersion::Delphi12);
  EXPECT_EQ(e.platform, Platform::Win64);
  EXPECT_EQ(e.env_vars, given);
  // Without this check, two empty results would satisfy the comparison that follows.
  EXPECT_FALSE(e.library_paths.search_path.empty());
  EXPECT_EQ(e.library_paths, library(DelphiVersion::Delphi12, Platform::Win64));
  EXPECT_TRUE(log.messages.empty());
  // The order matters as well as the count: the variables are logged first, then the library
  // paths. ASSERT stops the test before the indexing below could run past the end.
  ASSERT_EQ(log.debug.size(), 2u);
  EXPECT_EQ(log.debug[0], "Environment variables:\n    BDS") << "names only, never values";
  EXPECT_EQ(log.debug[1], ::env::debug_text(e.library_paths));
}

// With no variables given, the stored ones must be those that discover_ide_environment finds for
// the same key.
TEST_F(EnvOptionsFromToolchain, DiscoversTheIdeEnvironmentWithoutOverride) {
  toolchain_library_paths(db, DelphiVersion::Delphi12, Platform::Win32, std::nullopt, std::nullopt, true);
  auto key = ::env::read_ide_registry_key(DelphiVersion::Delphi12, std::nullopt);
  ASSERT_TRUE(key);
  auto discovered = ::env::discover_ide_environment(*key);
  ASSERT_TRUE(discovered);
  const EnvOptionsData& e = db.EnvOptions();
  // The loop below only looks up the stored names, so a discovered variable that was never stored
  // would go unnoticed without the equal sizes.
  ASSERT_EQ(e.env_vars.size(), discovered->size());
  for (const auto& [name, value] : e.env_vars) EXPECT_EQ(discovered->at(runestr::RuneStr(name)), value) << name;
  EXPECT_EQ(e.library_paths, library(DelphiVersion::Delphi12, Platform::Win32));
}

TEST_F(EnvOptionsFromToolchain, DegradesToEmptyLibraryPaths) {
  // Only the two Delphi 11 rows expect a warning. A version that isn't installed, an unknown key
  // name and paths that weren't asked for also end with empty paths, but silently.
  struct Case {
    DelphiVersion version;
    Platform platform;
    std::optional<std::string> reg_key;
    bool with_paths;
    const char* warning;  // empty: none
  } cases[] = {
      {DelphiVersion::Delphi11, Platform::Win64x, std::nullopt, true, "Failed to read library paths: Delphi 11 - Win64x"},
      {DelphiVersion::Delphi11, Platform::Win32, std::nullopt, true, "Failed to read library paths: Delphi 11 - Win32"},
      {DelphiVersion::DelphiXE7, Platform::Win32, std::nullopt, true, ""},   // not installed
      {DelphiVersion::Delphi12, Platform::Win32, std::string("NoSuchKey"), true, ""},
      {DelphiVersion::Delphi12, Platform::Win32, std::nullopt, false, ""},  // not asked for
  };
  for (const Case& c : cases) {
    // A new sink for each case keeps the warnings of one row out of the next. The database is
    // shared, so each call must also replace what the row before it stored.
    Warnings log;
    toolchain_library_paths(db, c.version, c.platform, EnvVarList{}, c.reg_key, c.with_paths);
    EXPECT_EQ(db.EnvOptions().library_paths, ::env::LibraryPaths{}) << DelphiVersion::label(c.version);
    EXPECT_EQ(db.EnvOptions().version, c.version);
    std::vector<std::string> expected;
    // An empty string leaves the expected list empty, so the comparison fails on an unexpected
    // warning as well as on a missing one.
    if (*c.warning) expected.push_back(c.warning);
    EXPECT_EQ(log.messages, expected) << DelphiVersion::label(c.version);
  }
}

TEST_F(EnvOptionsFromToolchain, NoInstallationUsesTheProcessEnvironment) {
  toolchain_library_paths(db, DelphiVersion::DelphiXE7, Platform::Win32, std::nullopt, std::nullopt, true);
  EXPECT_EQ(db.EnvOptions().env_vars, process_environment());
  bool has_path = false;
  // The comparisons bind tighter than && and that tighter than |=, so one matching entry sets the
  // flag for good. This proves the fixture's PATH arrived, which the equality above can't show by
  // itself.
  for (const auto& [name, value] : db.EnvOptions().env_vars) has_path |= name == "PATH" && value == "/usr/bin:/bin";
  EXPECT_TRUE(has_path);
}

TEST_F(EnvOptionsFromToolchain, RegKeyIsAProductNameOrAWholePath) {
  // MyKey\23.0 exists in the fixture, as a product name and as a path.
  for (const char* reg_key : {"MyKey", "Software\\Embarcadero\\MyKey\\23.0"}) {
    Warnings log;
    toolchain_library_paths(db, DelphiVersion::Delphi12, Platform::Win32, std::nullopt, std::string(reg_key), true);
    // The warning is the evidence that the key was found: DegradesToEmptyLibraryPaths shows that a
    // key name that can't be opened logs none.
    ASSERT_EQ(log.messages.size(), 1u) << reg_key << ": the key opened, its library paths are missing";
    EXPECT_EQ(log.messages[0], "Failed to read library paths: Delphi 12 - Win32");
  }
}

// The second call repeats the first one's arguments, and the revision must still move on.
TEST_F(EnvOptionsFromToolchain, EachCallIsANewRevision) {
  toolchain_library_paths(db, DelphiVersion::Delphi12, Platform::Win32, EnvVarList{}, std::nullopt, true);
  auto before = db.runtime().current_revision();
  toolchain_library_paths(db, DelphiVersion::Delphi12, Platform::Win32, EnvVarList{}, std::nullopt, true);
  EXPECT_GT(db.runtime().current_revision(), before);
  EXPECT_EQ(version_of_options(db), DelphiVersion::Delphi12);
}

}  // namespace
}  // namespace db::env
