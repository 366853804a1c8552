/*
 * Checks how toolchains found on the machine become the records sent to the client, first with
 * hand-made values and then with a scan of a registry fixture. The conversion test compares each
 * field and the encoded JSON. The scan tests go through process-wide state, environment variables
 * and the loaded registry, so a ScopedRegistry must be created before the scan and puts the old
 * state back when it ends.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "server/protocol_toolchain.h"

namespace server {
namespace {

using options::DelphiVersion;

// Gives a missing URL a visible name, so one string comparison covers both cases and a failure
// shows which one it was.
std::string text(const std::optional<Url>& u) { return u ? u->href() : std::string("absent"); }

TEST(ToolchainScan, ScannedToolchainsBecomeWireRecords) {
  // The trailing backslash is deliberate input: the root URI expected below has none.
  const std::string root = "C:\\Program Files (x86)\\Embarcadero\\Studio\\23.0\\";
  const env::Toolchain found[] = {
      {"delphi-12-x86", "Delphi 12", DelphiVersion::Delphi12, env::ToolchainArch::X86, std::nullopt,
       root + "bin\\bds.exe", root, root + "bin/rsvars.bat"},
      {"delphi-12-x64", "Delphi 12 (x64)", DelphiVersion::Delphi12, env::ToolchainArch::X64, std::nullopt,
       root + "bin64\\bds.exe", root, root + "bin64/rsvars64.bat"},
      {"delphi-11-x86-beta", "Delphi 11 - Beta", DelphiVersion::Delphi11, env::ToolchainArch::X86, "Beta",
       "C:\\S\\22.0\\bin\\bds.exe", std::nullopt, std::nullopt},
      {"delphi-xe7-x86", "Delphi XE7", DelphiVersion::DelphiXE7, env::ToolchainArch::X86, std::nullopt,
       "bin\\bds.exe", "relative", std::nullopt},
  };
  // Backslashes become slashes and spaces become %20, while the parentheses stay as they are.
  const std::string uri = "file:///C:/Program%20Files%20(x86)/Embarcadero/Studio/23.0";
  const struct {
    const char* id;
    const char* label;
    const char* version;
    ToolchainArch arch;
    std::string app, root_dir, rsvars;
  } expected[] = {
      {"delphi-12-x86", "Delphi 12", "12", ToolchainArch::X86, uri + "/bin/bds.exe", uri, uri + "/bin/rsvars.bat"},
      {"delphi-12-x64", "Delphi 12 (x64)", "12", ToolchainArch::X64, uri + "/bin64/bds.exe", uri,
       uri + "/bin64/rsvars64.bat"},
      {"delphi-11-x86-beta", "Delphi 11 - Beta", "11", ToolchainArch::X86, "file:///C:/S/22.0/bin/bds.exe", "absent",
       "absent"},
      // Relative paths have no file URI: their members are left out.
      {"delphi-xe7-x86", "Delphi XE7", "XE7", ToolchainArch::X86, "absent", "absent", "absent"},
  };
  // The two arrays are matched by index, so a new toolchain needs its expected row at the same
  // position.
  for (size_t i = 0; i < std::size(found); ++i) {
    Toolchain t = protocol_toolchain(found[i]);
    EXPECT_EQ(t.id, expected[i].id);
    EXPECT_EQ(t.label, std::optional<std::string>(expected[i].label));
    EXPECT_EQ(t.kind, ToolchainKind::Delphi);
    EXPECT_EQ(t.version, expected[i].version);
    EXPECT_EQ(t.arch, std::optional<ToolchainArch>(expected[i].arch));
    EXPECT_EQ(t.reg_key, found[i].reg_key);
    EXPECT_EQ(text(t.app), expected[i].app) << t.id;
    EXPECT_EQ(text(t.root_dir), expected[i].root_dir) << t.id;
    EXPECT_EQ(text(t.rsvars), expected[i].rsvars) << t.id;
  }
  // This entry has a registry key but no root directory and no rsvars, so the text shows that
  // absent members are left out and not written as null. Comparing the text also fixes the member
  // order.
  auto encoded = json::encode(protocol_toolchain(found[2]));
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded.value().dump(),
            R"({"id":"delphi-11-x86-beta","label":"Delphi 11 - Beta","kind":"delphi","version":"11","arch":"x86",)"
            R"("regKey":"Beta","app":"file:///C:/S/22.0/bin/bds.exe"})");
}

// Points the process registry at a Wine prefix (or at nothing) for one test.
class ScopedRegistry {
 public:
  // The old values are saved before anything is changed. CORVANE_REGISTRY is removed so that a
  // value from the surrounding environment takes no part, and the reload comes last because it has
  // to see the new variables.
  explicit ScopedRegistry(const std::string& wine_prefix) {
    save("WINEPREFIX", wine_prefix_);
    save("CORVANE_REGISTRY", registry_);
    setenv("WINEPREFIX", wine_prefix.c_str(), 1);
    unsetenv("CORVANE_REGISTRY");
    platform::reload_process_registry();
  }
  // The variables go back first and the reload follows, so later tests get a registry that matches
  // the original environment.
  ~ScopedRegistry() {
    restore("WINEPREFIX", wine_prefix_);
    restore("CORVANE_REGISTRY", registry_);
    platform::reload_process_registry();
  }

 private:
  // Copies the value into a string, because the pointer from getenv may no longer be valid after
  // setenv. An unset variable leaves the slot empty.
  static void save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void restore(const char* name, const std::optional<std::string>& slot) {
    // A variable that was not set is removed again, which is not the same as setting it to an
    // empty text.
    if (slot) setenv(name, slot->c_str(), 1);
    else unsetenv(name);
  }
  std::optional<std::string> wine_prefix_, registry_;
};

TEST(ToolchainScan, ScansTheRegistry) {
  ScopedRegistry registry(std::string(CORVANE_SOURCE_DIR) + "/src/env/tests/fixtures/wine");
  std::vector<Toolchain> found = scan_toolchains();
  // Must stop the test on failure, since the lines below take the first four entries without
  // checking.
  ASSERT_GE(found.size(), 4u);
  std::vector<std::string> ids, labels;
  for (const Toolchain& t : found) ids.push_back(t.id), labels.push_back(t.label.value_or(""));
  // The order is part of the answer: the newer version comes first, and x86 comes before x64
  // within a version. The fixture may hold further toolchains after these.
  const std::vector<std::string> first_ids = {"delphi-13-x86", "delphi-13-x64", "delphi-12-x86", "delphi-12-x64"};
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 4), first_ids);
  EXPECT_EQ(labels[3], "Delphi 12 (x64)");
  EXPECT_EQ(text(found[2].app), "file:///C:/Program%20Files%20(x86)/Embarcadero/Studio/23.0/bin/bds.exe");
  EXPECT_EQ(text(found[3].rsvars), "file:///C:/Program%20Files%20(x86)/Embarcadero/Studio/23.0/bin64/rsvars64.bat");
}

// A prefix that does not exist is no error. The list is empty, and it is encoded as an empty array
// and not as null.
TEST(ToolchainScan, EmptyRegistryGivesAnEmptyAnswer) {
  ScopedRegistry registry("/nonexistent/wine-prefix");
  std::vector<Toolchain> found = scan_toolchains();
  EXPECT_TRUE(found.empty());
  auto encoded = json::encode(found);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded.value().dump(), "[]");
}

}  // namespace
}  // namespace server
