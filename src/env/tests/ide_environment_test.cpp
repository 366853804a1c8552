/*
 * Checks how an IDE's variables are gathered from environment.proj, rsvars.bat and the registry
 * overrides, and which message each failing source gives. The tests that need a whole map go
 * through discover(), which opens the install key under the Wine prefix and hands it to the code
 * under test. The EnvironmentFile tests bypass the registry: they write a small XML text to a
 * temporary directory and read that back. The last test changes the working directory to check how
 * relative paths are resolved.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "env/ide_environment.h"
#include "env/tests/env_fixture.h"

namespace env {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::kStudio;
using V = DelphiVersion;

// Returns a copy of the value, with nullopt for an undefined name, so that a row can tell "not
// defined" from "defined as empty".
std::optional<std::string> get(const VariableMap& map, std::string_view name) {
  auto it = map.find(runestr::RuneStr(name));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The stored spelling of a name.
std::string spelling(const VariableMap& map, std::string_view name) {
  // Lookup ignores ASCII case, so only the key held in the map shows which spelling was kept when
  // the sources were merged.
  auto it = map.find(runestr::RuneStr(name));
  return it == map.end() ? std::string() : it->first.str();
}

class IdeEnvironment : public testing::WinePrefixTest {
 protected:
  EnvResult<VariableMap> discover(V version, std::optional<std::string> reg_key = std::nullopt) {
    auto key = read_ide_registry_key(version, reg_key);
    // An EXPECT is used because the ASSERT macros return without a value and so cannot appear in a
    // function that returns a result; the next line handles the failure instead.
    EXPECT_TRUE(key) << DelphiVersion::label(version);
    if (!key) return EnvError::text("no key");
    return discover_ide_environment(*key);
  }
};

TEST_F(IdeEnvironment, MergesTheFileTheInterpreterAndTheOverrides) {
  testing::CollectingSink sink("tessit_env::fs");
  // Pinned because the expected PATH row ends with the inherited value; otherwise the result would
  // depend on the machine.
  testing::ScopedEnv path("PATH", "/usr/bin:/bin");
  auto env = discover(V::Delphi12);
  ASSERT_TRUE(env) << env.error().message;
  const std::string s = kStudio;
  struct Row {
    std::string_view name;
    std::optional<std::string> value;
  } rows[] = {
      // From rsvars.bat, over environment.proj.
      {"BDS", s + "\\23.0"},
      {"BDSCOMMONDIR", "C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\23.0"},
      {"PATH", "C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319;;" + s + "\\23.0\\bin;" + s + "\\23.0\\bin64;/usr/bin:/bin"},
      {"X", "a=b"},
      {"FrameworkSDKDir", std::nullopt},
      {"PLATFORM", std::nullopt},
      // From environment.proj only, trimmed and unescaped.
      {"BDSUSERDIR", "C:\\Users\\dev\\Documents\\Embarcadero\\Studio\\23.0"},
      {"ROOT", "second"},
      {"Escaped", "a & b A"},
      {"Blank", std::nullopt},
      {"Empty", std::nullopt},
      {"PropertyGroup", std::nullopt},
      // The overrides, each expanded against everything before it.
      {"BDSLIB", s + "\\23.0\\lib\\custom"},
      {"MYTOOLS", "C:\\Users\\dev\\Documents\\Embarcadero\\Studio\\23.0\\tools;x"},
      {"LATE", "C:\\Users\\dev\\Documents\\Embarcadero\\Studio\\23.0\\tools;x\\late"},
      {"Shadowed", "override from the file"},
      {"Ignored", std::nullopt},
  };
  // Names are looked up as written in the row, so "BDS" or "Escaped" would match in any ASCII
  // case; the stored spelling is checked separately below.
  for (const auto& r : rows) EXPECT_EQ(get(*env, r.name), r.value) << r.name;
  EXPECT_EQ(spelling(*env, "ROOT"), "root");
  EXPECT_EQ(spelling(*env, "path"), "PATH");
  EXPECT_THAT(sink.warnings, ElementsAre());
}

TEST_F(IdeEnvironment, WithoutEnvironmentProjOneWarning) {
  testing::CollectingSink sink("tessit_env::fs");
  // Nests inside the fixture's own APPDATA setting and gives that value back at the end of the
  // test. The folder has no environment.proj, which costs a warning but not the result.
  testing::ScopedEnv appdata("APPDATA", "C:\\users\\nobody\\AppData\\Roaming");
  auto env = discover(V::Delphi12);
  ASSERT_TRUE(env) << env.error().message;
  EXPECT_EQ(get(*env, "BDS"), std::string(kStudio) + "\\23.0");
  EXPECT_EQ(get(*env, "BDSUSERDIR"), std::nullopt);
  // The override is "$(BDSUSERDIR)\tools;$(UNDEFINED)x". Without the file BDSUSERDIR is undefined
  // too, so both references expand to nothing and "\tools;x" is left.
  EXPECT_EQ(get(*env, "MYTOOLS"), "\\tools;x");
  ASSERT_EQ(sink.warnings.size(), 1u);
  EXPECT_THAT(sink.warnings[0], StartsWith("Failed to read environment.proj: No such file or directory"));
}

// Each row stops discovery at a different point: the version check, the RootDir value or the run
// of the batch file. The messages are compared in full, so a change of wording or of the quoting
// in the command line fails here.
TEST_F(IdeEnvironment, Failures) {
  const std::string s = kStudio;
  struct Case {
    V version;
    std::optional<std::string> reg_key;
    std::string message;
  } cases[] = {
      {V::Delphi7, {}, "BDSVersion is required."},
      {V::Delphi2005, {}, "Delphi 2007 or higher is supported."},
      // No RootDir.
      {V::Delphi11, {}, "The system cannot find the file specified. (os error 2)"},
      // rsvars.bat ends with "exit /b 1"; RootDir has no trailing separator.
      {V::Delphi13, {}, "Failed to execute the cmd. \"cmd.exe\" /C \"\"" + s + "\\37.0\\bin\\rsvars.bat\" && set\""},
      // No rsvars.bat below the root.
      {V::Delphi12, "MyKey", "Failed to execute the cmd. \"cmd.exe\" /C \"\"" + s + "\\MyKey\\bin\\rsvars.bat\" && set\""},
  };
  for (const auto& c : cases) {
    auto env = discover(c.version, c.reg_key);
    ASSERT_FALSE(env) << c.message;
    EXPECT_EQ(env.error().message, c.message);
  }
  // An unset APPDATA is an error, unlike one that points to a folder without the file, which only
  // gives a warning.
  testing::ScopedEnv appdata("APPDATA", std::nullopt);
  auto env = discover(V::Delphi12);
  ASSERT_FALSE(env);
  EXPECT_EQ(env.error().message, "environment variable not found");
}

// The vendor part of the folder changes between Delphi 2007 and 2009 and again between 2010 and
// XE, so the rows sit on both sides of each change.
TEST_F(IdeEnvironment, UserFolderFollowsTheVendor) {
  struct Case {
    V version;
    std::string_view folder;
  } cases[] = {
      {V::Delphi2007, "C:\\A\\Borland\\BDS\\5.0"},
      {V::Delphi2009, "C:\\A\\CodeGear\\BDS\\6.0"},
      {V::Delphi2010, "C:\\A\\CodeGear\\BDS\\7.0"},
      {V::DelphiXE, "C:\\A\\Embarcadero\\BDS\\8.0"},
      {V::Delphi12, "C:\\A\\Embarcadero\\BDS\\23.0"},
      {V::Delphi13, "C:\\A\\Embarcadero\\BDS\\37.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(*ide_user_folder(c.version, "C:\\A"), c.folder);
}

class EnvironmentFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("corvane-envproj-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  EnvResult<VariableMap> read(std::string_view text) {
    const auto path = dir_ / "environment.proj";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Binary mode keeps the bytes exact, as the byte order mark and
    // invalid UTF-8 cases need.
    std::ofstream(path, std::ios::binary) << text;
    return read_ide_environment_file(path.string());
  }
  std::filesystem::path dir_;
};

// A later piece of text replaces an earlier one instead of being appended: in "one<!-- c -->two"
// the comment splits the text in two events, and A ends up as "two".
TEST_F(EnvironmentFile, EventsThatGiveVariables) {
  struct Case {
    std::string_view xml;
    std::vector<std::pair<std::string, std::string>> vars;
  } cases[] = {
      {"\xEF\xBB\xBF<Project><A>1</A></Project>", {{"A", "1"}}},
      {"<ProjectGroup><P:A>1</P:A></ProjectGroup>", {{"P:A", "1"}}},
      {"<Project><PropertyGroup Condition=\"x\"><A> C:\\Path </A></PropertyGroup></Project>", {{"A", "C:\\Path"}}},
      // An empty-element tag leaves the current element as it was.
      {"<Project><A>x<B/>y</A></Project>", {{"A", "y"}}},
      {"<Project><A><![CDATA[skipped]]></A></Project>", {}},
      {"<Project><A>one<!-- c -->two</A></Project>", {{"A", "two"}}},
      {"<Project><A>&lt;&#65;&gt;</A></Project>", {{"A", "<A>"}}},
      // Text after an end tag belongs to no element.
      {"<Project><A>1</A>loose</Project>", {{"A", "1"}}},
      {"<?xml version=\"1.0\" encoding=\"utf-16\"?><Project><A>caf\xC3\xA9</A></Project>", {{"A", "caf\xC3\xA9"}}},
  };
  for (const auto& c : cases) {
    auto vars = read(c.xml);
    ASSERT_TRUE(vars) << c.xml << ": " << vars.error().message;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [k, v] : *vars) got.emplace_back(k.str(), v);
    // The map is unordered, so the pairs are sorted to make the comparison independent of hashing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.vars) << c.xml;
  }
}

// The invalid byte is reported as a UTF-8 error without the parser's prefix, while an empty file
// does reach the parser and fails as XML.
TEST_F(EnvironmentFile, MalformedFilesFail) {
  struct Case {
    std::string_view xml;
    std::string_view message_start;
  } cases[] = {
      {"<Project><A>1</B></Project>", "Failed to parse the environment.proj. mismatched tag"},
      {"<Project><A>&bogus;</A></Project>", "Failed to parse the environment.proj. undefined entity"},
      {"<!DOCTYPE P [<!ENTITY e \"x\">]><Project><A>&e;</A></Project>",
       "Failed to parse the environment.proj. entity declarations are not supported"},
      {"<Project><A>1</A>", "Failed to parse the environment.proj. no element found"},
      {"<Project><A>\xFF</A></Project>", "stream did not contain valid UTF-8"},
      {"", "Failed to parse the environment.proj. no element found"},
  };
  for (const auto& c : cases) {
    auto vars = read(c.xml);
    ASSERT_FALSE(vars) << c.xml;
    // Only the start is compared, which leaves the rest of the message free to vary.
    EXPECT_THAT(vars.error().message, StartsWith(std::string(c.message_start))) << c.xml;
  }
  EXPECT_THAT(read_ide_environment_file((dir_ / "none.proj").string()).error().message,
              StartsWith("No such file or directory (os error 2)"));
}

TEST(AbsoluteNormalizedPath, MakesPathsAbsolute) {
  const auto dir = std::filesystem::temp_directory_path() / ("corvane-abs-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Sub");
  std::ofstream(dir / "Sub" / "Unit1.pas") << "unit Unit1;";
  const auto cwd = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is saved above and put back at the
  // end.
  std::filesystem::current_path(dir);
  // "." and "x/.." drop out although x does not exist, and the remaining parts take the spelling
  // found on disk: "sub" becomes "Sub" and "unit1.PAS" becomes "Unit1.pas".
  EXPECT_EQ(*absolute_normalized_path("sub/./x/../unit1.PAS"), (dir / "Sub" / "Unit1.pas").string());
  EXPECT_EQ(*absolute_normalized_path("missing/../Other.pas"), (dir / "Other.pas").string());
  // The explicit length 3 keeps the embedded NUL; built from the bare literal, the view would end
  // after "a".
  EXPECT_FALSE(absolute_normalized_path(std::string_view("a\0b", 3)));
  // The process must leave the directory before it is removed, since some platforms refuse to
  // delete the current one.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace env
