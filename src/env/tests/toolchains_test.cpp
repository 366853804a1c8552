/*
 * Checks how installed IDEs are found in the registry and turned into toolchain entries. The
 * fixture's Wine prefix supplies the installations, so the expected lists mirror its contents and
 * must change with it. Finding, scanning and building a single toolchain are tested apart because
 * they accept different things: an installation can be found yet give no scan entry, and a
 * toolchain can be built that the scan leaves out. The remaining tests cover the key paths, the
 * opening of install keys and the joining of paths.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "env/tests/env_fixture.h"
#include "env/toolchains.h"

namespace env {
namespace {

using ::testing::ElementsAre;
using testing::kStudio;
using V = DelphiVersion;

class Toolchains : public testing::WinePrefixTest {};

// ElementsAre also checks the order: versions descend, and for Delphi 12 the installation without
// a registry key name comes before "MyKey".
TEST_F(Toolchains, FindsTheCurrentUsersInstallationsNewestFirst) {
  // Not listed: 13.0 and 24.0 (outside the table), ELAUNCH, 21.0 (its App
  // does not exist) and the HKEY_LOCAL_MACHINE-only 20.0.
  EXPECT_THAT(find_toolchains(), ElementsAre(IdeInstall{std::nullopt, V::Delphi13}, IdeInstall{std::nullopt, V::Delphi12},
                                             IdeInstall{"MyKey", V::Delphi12}, IdeInstall{std::nullopt, V::Delphi11},
                                             IdeInstall{std::nullopt, V::Delphi2010},  // product key "bds"
                                             IdeInstall{std::nullopt, V::Delphi2007},
                                             IdeInstall{std::nullopt, V::Delphi2005},
                                             IdeInstall{std::nullopt, V::Delphi7}));
}

// Delphi 2005 and Delphi 7 are found as installations but have no row here. Delphi 13 and Delphi
// 12 each give an x86 entry followed by an x64 one.
TEST_F(Toolchains, ScanListsOneToolchainPerUsableCompiler) {
  const std::string s = kStudio;
  struct Row {
    std::string_view id, label;
    V version;
    ToolchainArch arch;
    std::optional<std::string> reg_key;
    std::string app;
    // Both are empty together, as the batch file's path is built from the root: "37.0" without and
    // "23.0\" with a trailing separator each give one separator before "bin". The root itself
    // stays as stored.
    std::optional<std::string> root_dir, rsvars;
  };
  const std::vector<Row> expected = {
      {"delphi-13-x86", "Delphi 13", V::Delphi13, ToolchainArch::X86, {}, s + "\\37.0\\bin\\bds.exe", s + "\\37.0",
       s + "\\37.0\\bin/rsvars.bat"},
      {"delphi-13-x64", "Delphi 13 (x64)", V::Delphi13, ToolchainArch::X64, {}, s + "\\37.0\\bin64\\bds.exe",
       s + "\\37.0", s + "\\37.0\\bin64/rsvars64.bat"},
      {"delphi-12-x86", "Delphi 12", V::Delphi12, ToolchainArch::X86, {}, s + "\\23.0\\bin\\bds.exe", s + "\\23.0\\",
       s + "\\23.0\\bin/rsvars.bat"},
      {"delphi-12-x64", "Delphi 12 (x64)", V::Delphi12, ToolchainArch::X64, {}, s + "\\23.0\\bin64\\bds.exe",
       s + "\\23.0\\", s + "\\23.0\\bin64/rsvars64.bat"},
      // No "App x64" below MyKey: no x64 toolchain.
      {"delphi-12-x86-mykey", "Delphi 12 - MyKey", V::Delphi12, ToolchainArch::X86, "MyKey",
       s + "\\MyKey\\bin\\bds.exe", s + "\\MyKey\\", s + "\\MyKey\\bin/rsvars.bat"},
      // "11" gives x86 only although "App x64" is there; no RootDir.
      {"delphi-11-x86", "Delphi 11", V::Delphi11, ToolchainArch::X86, {}, s + "\\22.0\\bin\\bds.exe", {}, {}},
      {"delphi-2010-x86", "Delphi 2010", V::Delphi2010, ToolchainArch::X86, {},
       "C:\\Program Files (x86)\\CodeGear\\RAD Studio\\7.0\\bin\\bds.exe",
       "C:\\Program Files (x86)\\CodeGear\\RAD Studio\\7.0\\",
       "C:\\Program Files (x86)\\CodeGear\\RAD Studio\\7.0\\bin/rsvars.bat"},
      {"delphi-2007-x86", "Delphi 2007", V::Delphi2007, ToolchainArch::X86, {},
       "C:\\Program Files (x86)\\Borland\\BDS\\5.0\\Bin\\bds.exe", "C:\\Program Files (x86)\\Borland\\BDS\\5.0\\",
       "C:\\Program Files (x86)\\Borland\\BDS\\5.0\\bin/rsvars.bat"},
  };
  const auto scan = handle_toolchain_scan();
  // Stops the test on a different count, since the loop indexes both lists by the same number.
  ASSERT_EQ(scan.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const Row& r = expected[i];
    // The entries are compared whole, and the id printed on failure tells which row differs.
    EXPECT_EQ(scan[i], (Toolchain{std::string(r.id), std::string(r.label), r.version, r.arch, r.reg_key, r.app,
                                  r.root_dir, r.rsvars}))
        << r.id;
  }
}

TEST_F(Toolchains, ToolchainFromInstallNeedsTheKeyAndItsExecutableValue) {
  EXPECT_FALSE(toolchain_from_install(V::Delphi12, ToolchainArch::Arm64, std::nullopt));
  // This installation has a key but no "App x64" value, so it is the value that is missing and not
  // the key.
  EXPECT_FALSE(toolchain_from_install(V::Delphi12, ToolchainArch::X64, "MyKey"));
  EXPECT_FALSE(toolchain_from_install(V::DelphiXE, ToolchainArch::X86, std::nullopt));
  // Only the scan checks that the executable exists.
  EXPECT_TRUE(toolchain_from_install(V::Delphi104, ToolchainArch::X86, std::nullopt));
  // Found through HKEY_LOCAL_MACHINE although the scan never lists it.
  const auto hklm = toolchain_from_install(V::Delphi103, ToolchainArch::X86, std::nullopt);
  ASSERT_TRUE(hklm);
  EXPECT_EQ(hklm->id, "delphi-10.3-x86");
  EXPECT_EQ(hklm->label, "Delphi 10.3");
}

// A registry key name takes the place of "BDS" in the path and leaves vendor and number alone.
// Delphi 7 is the one row whose product part is "Delphi".
TEST_F(Toolchains, KeyPathsFollowTheVersion) {
  struct Case {
    V version;
    std::optional<std::string> reg_key;
    std::string_view path;
  } cases[] = {
      {V::Delphi12, std::nullopt, "Software\\Embarcadero\\BDS\\23.0"},
      {V::Delphi12, "MyKey", "Software\\Embarcadero\\MyKey\\23.0"},
      {V::Delphi13, std::nullopt, "Software\\Embarcadero\\BDS\\37.0"},
      {V::DelphiXE6, std::nullopt, "Software\\Embarcadero\\BDS\\14.0"},
      {V::DelphiXE, std::nullopt, "Software\\Embarcadero\\BDS\\8.0"},
      {V::Delphi2010, std::nullopt, "Software\\CodeGear\\BDS\\7.0"},
      {V::Delphi2009, std::nullopt, "Software\\CodeGear\\BDS\\6.0"},
      {V::Delphi2007, std::nullopt, "Software\\Borland\\BDS\\5.0"},
      {V::Delphi2005, std::nullopt, "Software\\Borland\\BDS\\3.0"},
      {V::Delphi7, std::nullopt, "Software\\Borland\\Delphi\\7.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(vendor_and_product_for_version(c.version, c.reg_key), c.path);
}

// One leading backslash in the path is accepted and dropped. The Delphi 10.3 row opens under
// WOW6432Node, so the returned path can differ from the one asked for.
TEST_F(Toolchains, InstallKeysOpenUnderEitherHive) {
  struct Case {
    V version;
    std::string_view path;
    std::string_view opened;  // empty: the open fails
  } cases[] = {
      {V::Delphi12, "Software\\Embarcadero\\BDS\\23.0", "Software\\Embarcadero\\BDS\\23.0"},
      {V::Delphi12, "\\Software\\Embarcadero\\BDS\\23.0", "Software\\Embarcadero\\BDS\\23.0"},
      {V::Delphi103, "Software\\Embarcadero\\BDS\\20.0", "Software\\WOW6432Node\\Embarcadero\\BDS\\20.0"},
      {V::Delphi104, "Software\\Embarcadero\\BDS\\21.5", ""},
  };
  for (const auto& c : cases) {
    auto key = read_ide_install_key(c.version, c.path);
    if (c.opened.empty()) {
      ASSERT_FALSE(key);
      // Error 2 is the system's "file not found", the same status a missing value gives.
      EXPECT_EQ(key.error(), EnvError::os(2));
      continue;
    }
    ASSERT_TRUE(key) << c.path;
    // The key reports the path that was really opened, not the one passed in.
    EXPECT_EQ(key->path, c.opened);
    EXPECT_EQ(key->version, c.version);
  }
  auto key = read_ide_registry_key(V::Delphi12, std::nullopt);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key->root_dir(), std::string(kStudio) + "\\23.0\\");
  EXPECT_EQ(*key->app(), std::string(kStudio) + "\\23.0\\bin\\bds.exe");
  EXPECT_EQ(*key->app_x64(), std::string(kStudio) + "\\23.0\\bin64\\bds.exe");
  auto eleven = read_ide_registry_key(V::Delphi11, std::nullopt);
  ASSERT_TRUE(eleven);
  // The key itself opens without a RootDir; the error appears only when that value is asked for.
  EXPECT_EQ(eleven->root_dir().error().message, "The system cannot find the file specified. (os error 2)");
}

// A separator is added only if the first part does not end in one, and "/" counts as well as "\".
// Slashes inside the second part are left as they are.
TEST(ToolchainPaths, JoinAddsOneSeparator) {
  EXPECT_EQ(join_windows_path("C:\\R", "bin/rsvars.bat"), "C:\\R\\bin/rsvars.bat");
  EXPECT_EQ(join_windows_path("C:\\R\\", "bin/rsvars.bat"), "C:\\R\\bin/rsvars.bat");
  EXPECT_EQ(join_windows_path("C:/R/", "bin"), "C:/R/bin");
}

}  // namespace
}  // namespace env
