/*
 * Checks where facts about an IDE version are read in the registry and what comes back when they
 * are absent. The version gives a default base key and a library subkey for each platform, and
 * TIdeEnvironmentOptions reads folders, variables and paths below that key or below one it is
 * given. The registry contents are shared by the whole process, so a test that loads them clears
 * them afterwards. The last two tests ask about the running IDE instead, so a fake one has to
 * exist during the call.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/registry.h"
#include "ide/fake_ide.h"
#include "kit/registry_facts.h"

namespace ambrel {
namespace {

using P = TPlatformType;
using V = TDelphiVersion;

TEST(RegistryFacts, DefaultBaseKeys) {
  struct Case {
    V version;
    const char* key;
  };
  // The key cannot be computed from the order of the versions. The number skips from 12.0 to 14.0
  // between XE5 and XE6 and from 23.0 to 37.0 between Delphi 12 and 13, and the vendor part
  // changes before Delphi 2009 and again before XE.
  const Case cases[] = {
      {V::Delphi7, "\\Software\\Borland\\Delphi\\7.0"},      {V::Delphi2005, "\\Software\\Borland\\BDS\\3.0"},
      {V::Delphi2007, "\\Software\\Borland\\BDS\\5.0"},      {V::Delphi2009, "\\Software\\CodeGear\\BDS\\6.0"},
      {V::Delphi2010, "\\Software\\CodeGear\\BDS\\7.0"},     {V::DelphiXE, "\\Software\\Embarcadero\\BDS\\8.0"},
      {V::DelphiXE5, "\\Software\\Embarcadero\\BDS\\12.0"},  {V::DelphiXE6, "\\Software\\Embarcadero\\BDS\\14.0"},
      {V::DelphiXE7, "\\Software\\Embarcadero\\BDS\\15.0"},  {V::Delphi104, "\\Software\\Embarcadero\\BDS\\21.0"},
      {V::Delphi11, "\\Software\\Embarcadero\\BDS\\22.0"},   {V::Delphi12, "\\Software\\Embarcadero\\BDS\\23.0"},
      {V::Delphi13, "\\Software\\Embarcadero\\BDS\\37.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TIdeRegistryFacts::GetDefaultBaseRegistryKey(c.version), c.key) << ide::DelphiVersionName(c.version);
}

TEST(RegistryFacts, LibrarySubKeyNames) {
  struct Case {
    V version;
    P platform;
    const char* name;
  };
  // An empty name means that the version lacks the platform, as XE7 does 64-bit iOS. Delphi 7 and
  // 2010 have one "Library" key without platforms, so the platform asked for makes no difference.
  // The 32-bit iOS key is "iOSDevice" in XE7 and "iOSDevice32" in XE8.
  const Case cases[] = {
      {V::DelphiXE7, P::ptLinux64, ""},
      {V::DelphiXE7, P::ptiOSDevice64, ""},
      {V::DelphiXE7, P::ptIOSDevice32, "Library\\iOSDevice"},
      {V::DelphiXE, P::ptAndroid32, "Library\\Android32"},
      {V::DelphiXE8, P::ptIOSDevice32, "Library\\iOSDevice32"},
      {V::Delphi13, P::ptiOSDevice64, "Library\\iOSDevice64"},
      {V::Delphi13, P::ptLinux64, "Library\\Linux64"},
      {V::Delphi2010, P::ptWin64, "Library"},
      {V::Delphi7, P::ptWin32, "Library"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TIdeRegistryFacts::GetLibrarySubKeyName(c.version, c.platform), c.name)
        << ide::DelphiVersionName(c.version) << " " << static_cast<int>(c.platform);
}

class RegistryFactsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Binary mode hands the loader the file's bytes unchanged, line ends included.
    std::ifstream in(std::string(CORVANE_FIXTURES_DIR) + "/bds.reg", std::ios::binary);
    // A fatal failure in SetUp skips the test body, so no test runs against an empty registry.
    ASSERT_TRUE(in) << "missing fixture bds.reg";
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(host::load_registry(text.str()), std::nullopt);
  }
  // Runs after a failed SetUp too, so nothing loaded reaches the next test.
  void TearDown() override { host::clear_registry(); }
};

TEST_F(RegistryFactsFixture, ReadsTheDefaultKeyOfTheVersion) {
  // The empty key selects the default of the version, here the one ending in 37.0.
  TIdeEnvironmentOptions options(V::Delphi13, "");
  EXPECT_EQ(options.BaseRegistryKey(), "\\Software\\Embarcadero\\BDS\\37.0");
  EXPECT_EQ(options.GetRootDir(), "C:\\Program Files (x86)\\Embarcadero\\Studio\\37.0\\");
  EXPECT_EQ(options.GetProductVersion(), "37.0.1234.5678");
  auto vars = options.GetEnvironmentVariables();
  // Fatal, because the next lines index into the list. ZLIB comes before ALPHA, so the variables
  // are not sorted by name, and macros such as $(BDS) stay unexpanded in the values.
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0], (std::pair<std::string, std::string>{"ZLIB", "C:\\libs\\zlib"}));
  EXPECT_EQ(vars[1], (std::pair<std::string, std::string>{"ALPHA", "$(BDS)\\alpha"}));
  TLibraryPaths paths = options.GetLibraryPaths(P::ptWin64);
  EXPECT_EQ(paths.BrowsingPath, "$(BDS)\\source\\rtl\\common;$(BDS)\\source\\vcl");
  EXPECT_EQ(paths.SearchPath, "$(BDSLIB)\\$(Platform)\\release");
  EXPECT_EQ(paths.NamespaceSearchPath, "System;Xml;Data");
  EXPECT_EQ(paths.TranslatedResourcePath, "$(BDSLIB)\\$(Platform)\\release\\$(LANGDIR)");
  EXPECT_EQ(paths.DebugDcuPath, "");
  EXPECT_EQ(options.GetLibraryPaths(P::ptWin32).SearchPath, "");  // no such subkey
}

// The given key wins over the version: Delphi 12 would by default read under 23.0, yet the product
// version is that of 37.0. The key is reported back as it was given, and its trailing backslash
// must not break the subkeys appended to it.
TEST_F(RegistryFactsFixture, TrailingBackslashMakesNoDifference) {
  for (const char* key : {"\\Software\\Embarcadero\\BDS\\37.0", "\\Software\\Embarcadero\\BDS\\37.0\\"}) {
    TIdeEnvironmentOptions options(V::Delphi12, key);
    EXPECT_EQ(options.BaseRegistryKey(), key);
    EXPECT_EQ(options.GetProductVersion(), "37.0.1234.5678") << key;
    EXPECT_EQ(options.GetEnvironmentVariables().size(), 2u) << key;
    EXPECT_EQ(options.GetLibraryPaths(P::ptWin64).SearchPath, "$(BDSLIB)\\$(Platform)\\release") << key;
  }
}

// Environment options fall back to the local machine when the current user lacks the key, unlike
// GetIdeProductInfo, which reads the current user alone.
TEST_F(RegistryFactsFixture, KeyOnlyUnderLocalMachineIsReadThere) {
  TIdeEnvironmentOptions options(V::Delphi12, "");
  EXPECT_EQ(options.GetRootDir(), "D:\\Studio\\23.0\\");
  EXPECT_EQ(options.GetProductVersion(), "29.0.0.0");
  EXPECT_EQ(options.GetLibraryPaths(P::ptWin32).SearchPath, "machine-wide");
  EXPECT_TRUE(options.GetEnvironmentVariables().empty());
}

// An absent key is no error: strings come back empty and lists without entries.
TEST_F(RegistryFactsFixture, MissingDataReadsEmpty) {
  TIdeEnvironmentOptions options(V::Delphi11, "");
  EXPECT_EQ(options.GetRootDir(), "");
  EXPECT_EQ(options.GetProductVersion(), "");
  EXPECT_TRUE(options.GetEnvironmentVariables().empty());
  EXPECT_EQ(options.GetLibraryPaths(P::ptWin64).BrowsingPath, "");
  // A platform the version lacks reads nothing, not the base key's values.
  TIdeEnvironmentOptions xe7(V::DelphiXE7, "");
  EXPECT_EQ(xe7.GetLibrarySubKey(P::ptLinux64), "");
  EXPECT_EQ(xe7.GetLibraryPaths(P::ptLinux64).SearchPath, "");
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

TEST(IdeProductInfo, ComesFromTheVersionAndTheRunningIdesKeyUnderTheCurrentUser) {
  // Backslashes are escaped twice, once for C++ and once for the registry text: four in the source
  // are two in the text and one in the value, as in C:\Studio.
  ASSERT_EQ(host::load_registry("Windows Registry Editor Version 5.00\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0]\r\n"
                                "\"InstallLanguage\"=\"EN\"\r\n\"App\"=\"C:\\\\Studio\\\\bin\\\\bds.exe\"\r\n\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Embarcadero\\Alt\\23.0]\r\n"
                                "\"App\"=\"D:\\\\bds.exe\"\r\n\r\n"
                                "[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\37.0]\r\n"
                                "\"InstallLanguage\"=\"DE\"\r\n\"App\"=\"E:\\\\bds.exe\"\r\n"),
            std::nullopt);
  struct Case {
    V version;
    const char* reported_key;
    TIdeProductInfo info;
  };
  // A key reported by the IDE replaces the default one completely. The Alt key holds no language,
  // so that stays empty although the default key has "EN". The version name does not depend on the
  // registry.
  const Case cases[] = {
      {V::Delphi12, "", {"Delphi 12", "EN", "C:\\Studio\\bin\\bds.exe"}},
      {V::Delphi12, "\\Software\\Embarcadero\\Alt\\23.0", {"Delphi 12", "", "D:\\bds.exe"}},
      // Only under the local machine: not read.
      {V::Delphi13, "", {"Delphi 13", "", ""}},
      {V::DelphiXE7, "", {"Delphi XE7", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ide::DelphiVersionName(c.version));
    // Each case gets its own running IDE, since GetIdeProductInfo takes no argument and learns the
    // version and key from it.
    ide::FakeIde fake(ide::BuildProfile{c.version, true});
    fake.set_base_registry_key(c.reported_key);
    TIdeProductInfo info = GetIdeProductInfo();
    EXPECT_EQ(info.Version, c.info.Version);
    EXPECT_EQ(info.Language, c.info.Language);
    EXPECT_EQ(info.App, c.info.App);
  }
  // Without a fixture there is no TearDown to do this.
  host::clear_registry();
}

TEST(IdeRootMacros, AreTheRunningIdesAndLeaveUnknownOnesAlone) {
  EXPECT_EQ(ExpandRootMacros("$(BDS)\\lib"), "$(BDS)\\lib");  // no IDE
  std::string error;
  auto fake = ide::FakeIde::FromScenario(R"({"folders": {"root": "C:\\S\\", "vars": {"BDSUSERDIR": "C:\\U"}},
      "projectGroup": {"file": "/w/G.groupproj", "active": "/w/A.dproj",
                       "projects": [{"file": "/w/A.dproj", "platform": "Win64"}]}})",
                                         &error);
  ASSERT_TRUE(fake) << error;
  // The root ends in a backslash, yet $(BDS)\source gives C:\S\source with a single one, so the
  // macro's value drops it. $(BDSLIB) is the lib folder below the root, and $(Platform) comes from
  // the active project, here Win64.
  EXPECT_EQ(ExpandRootMacros("$(BDSLIB)\\$(Platform)\\release;$(BDS)\\source;$(BDSUSERDIR);$(NOPE)"),
            "C:\\S\\lib\\Win64\\release;C:\\S\\source;C:\\U;$(NOPE)");
  fake->close_project_group();
  // With no project left to ask, the platform falls back to Win32.
  EXPECT_EQ(ExpandRootMacros("$(Platform)"), "Win32");
}

}  // namespace
}  // namespace ambrel
