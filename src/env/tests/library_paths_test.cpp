/*
 * Checks the way from stored registry bytes to the library path settings of one platform. The
 * first tests take the steps singly, namely splitting lists, decoding text and choosing the key
 * path, and need no registry. The LibraryPathsRegistry tests then read whole keys from the Wine
 * prefix, while the last test builds small registries in memory for contents the prefix does not
 * provide. Values are compared unexpanded throughout, because macros are not replaced at this
 * stage.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "env/library_paths.h"
#include "env/registry_text.h"
#include "env/tests/env_fixture.h"
#include "platform/registry.h"

namespace env {
namespace {

using ::testing::ElementsAre;
using platform::RegType;
using platform::RegValue;
using V = DelphiVersion;

// Builds a value from UTF-16 code units, low byte first, so u"a" is stored as 61 00. No terminator
// is added; a test that wants NULs must put them in the string.
RegValue sz(std::u16string_view s, RegType type = RegType::Sz) {
  RegValue v{type, {}};
  for (char16_t u : s) v.data.insert(v.data.end(), {uint8_t(u & 0xFF), uint8_t(u >> 8)});
  return v;
}

// Only an empty piece after the last semicolon is dropped: "a;b;;" keeps one empty entry, ";"
// gives a single empty entry and "" gives none. Spaces are not trimmed.
TEST(LibraryPaths, ListsSplitAtSemicolons) {
  struct Case {
    std::string_view text;
    std::vector<std::string> paths;
  } cases[] = {
      {"a;;b;", {"a", "", "b"}},
      {";x", {"", "x"}},
      {";", {""}},
      {"", {}},
      {" a ; b", {" a ", " b"}},
      {"a;b;;", {"a", "b", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_path_list(c.text), c.paths) << c.text;
}

// The strings with embedded NULs carry an explicit length, as a plain literal would end at the
// first one. The lone surrogate D800 has to come out as EF BF BD, the UTF-8 form of U+FFFD.
TEST(LibraryPaths, RegistryTextDecoding) {
  struct Case {
    RegValue value;
    std::optional<std::string> text;
  } cases[] = {
      {sz(u"C:\\a"), "C:\\a"},
      {sz(std::u16string(u"C:\\a\0\0", 6)), "C:\\a"},
      {sz(u"$(BDS)\\lib", RegType::ExpandSz), "$(BDS)\\lib"},
      {sz(std::u16string(u"a;b\0c\0\0", 7), RegType::MultiSz), "a;b\nc"},
      {sz(u"x\xD800y"), "x\xEF\xBF\xBDy"},
      {RegValue{RegType::Dword, {1, 0, 0, 0}}, std::nullopt},
      {RegValue{RegType::Binary, {}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_registry_text(c.value), c.text);
}

// The subkey depends on both version and platform: XE has no platform level, and iOSDevice32 is
// stored as "iOSDevice" for XE7 but under its own name from the XE8 row on.
TEST(LibraryPaths, KeyPathFollowsVersionAndPlatform) {
  struct Case {
    V version;
    Platform platform;
    std::string_view result;  // the key path, or the failure text
    bool ok;
  } cases[] = {
      {V::Delphi12, Platform::Win64, "Library\\Win64", true},
      {V::Delphi12, Platform::Linux64, "Library\\Linux64", true},
      {V::DelphiXE, Platform::Win32, "Library", true},
      {V::DelphiXE2, Platform::Win32, "Library\\Win32", true},
      {V::DelphiXE7, Platform::iOSDevice32, "Library\\iOSDevice", true},
      {V::DelphiXE8, Platform::iOSDevice32, "Library\\iOSDevice32", true},
      {V::DelphiXE8, Platform::iOSSimulator32, "Library\\iOSSimulator", true},
      {V::Delphi11, Platform::iOSSimulatorArm64, "Library\\iOSSimARM64", true},
      {V::Delphi11, Platform::Win64x, "Platform Win64x not supported by Delphi11", false},
      {V::Delphi104, Platform::OSX32, "Platform OSX32 not supported by Delphi104", false},
      {V::DelphiXE, Platform::Win64, "Platform Win64 not supported by DelphiXE", false},
  };
  for (const auto& c : cases) {
    // Only the version is filled in, so the path cannot depend on an opened key.
    const IdeInstallKey key{"", {}, c.version};
    auto path = library_key_path(key, c.platform);
    // Must stop the test on a mismatch, because the next line reads either the value or the error
    // according to c.ok.
    ASSERT_EQ(path.ok(), c.ok) << c.result;
    EXPECT_EQ(c.ok ? *path : path.error().message, c.result);
  }
}

class LibraryPathsRegistry : public testing::WinePrefixTest {};

// Compares the whole structure, so a setting read from the wrong value name shows up even if its
// text is well formed.
TEST_F(LibraryPathsRegistry, ReadsTheTwelveSettingsOfAPlatform) {
  auto key = read_ide_registry_key(V::Delphi12, std::nullopt);
  ASSERT_TRUE(key);
  auto paths = read_platform_library_paths(*key, Platform::Win64);
  ASSERT_TRUE(paths) << paths.error().message;
  LibraryPaths expected;
  expected.browsing_path = {"$(BDS)\\SOURCE\\VCL", "$(BDS)\\source\\rtl\\common", "$(BDSUSERDIR)\\Imports"};
  expected.debug_dcu_path = {"$(BDSLIB)\\$(Platform)\\debug"};
  expected.hpp_output_directory = "$(BDSCOMMONDIR)\\hpp\\$(Platform)";
  expected.language_library_path = {"$(BDSLIB)\\$(Platform)\\release\\$(LANGDIR)"};
  expected.namespace_search_path = {"System", "Xml", "Data", "Datasnap", "Web", "Soap", "Winapi", "System.Win"};
  expected.package_dcp_output = "$(BDSCOMMONDIR)\\Dcp\\Win64";
  expected.package_dpl_output = "$(BDSCOMMONDIR)\\Bpl\\Win64";
  expected.package_search_path = {};
  // Stored as REG_EXPAND_SZ, read unexpanded; the empty middle piece stays.
  expected.search_path = {"$(BDSLIB)\\$(Platform)\\release", "", "$(BDSUSERDIR)\\Imports", "$(BDS)\\Imports"};
  expected.translated_debug_library_path = {"", "x"};
  // One empty entry is what ";" splits into; an empty text would give an empty list, as in
  // package_search_path.
  expected.translated_library_path = {""};
  expected.translated_resource_path = {"$(BDSLIB)\\$(Platform)\\release\\$(LANGDIR)"};
  EXPECT_EQ(*paths, expected);
  EXPECT_THAT(debug_text(expected), ::testing::StartsWith("LibraryPaths\n  browsing_path: [$(BDS)\\SOURCE\\VCL, "));
  EXPECT_THAT(debug_text(expected), ::testing::HasSubstr("\n  package_dpl_output: $(BDSCOMMONDIR)\\Bpl\\Win64\n"));
}

TEST_F(LibraryPathsRegistry, FailuresOfTheRegistry) {
  auto eleven = read_ide_registry_key(V::Delphi11, std::nullopt);
  ASSERT_TRUE(eleven);
  // "Search Path" stored as REG_DWORD.
  auto wrong_type = read_platform_library_paths(*eleven, Platform::Win32);
  ASSERT_FALSE(wrong_type);
  // 222 is the status read_registry_text gives for a value that exists but is not text, which
  // keeps it apart from a missing value.
  EXPECT_EQ(wrong_type.error(), EnvError::os(222));
  EXPECT_EQ(wrong_type.error().message, "The file type being saved or retrieved has been blocked. (os error 222)");
  // The version and platform pair is refused with its own text, whereas Win64 below is supported
  // by this version and fails with error 2 from the registry.
  auto unsupported = read_platform_library_paths(*eleven, Platform::Win64x);
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().message, "Platform Win64x not supported by Delphi11");
  auto missing = read_platform_library_paths(*eleven, Platform::Win64);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), EnvError::os(2));
}

// The order matters because a later override may refer to an earlier one, as LATE does to MYTOOLS.
// The references, including the one Shadowed makes to itself, are still unexpanded here.
TEST_F(LibraryPathsRegistry, EnvironmentVariablesKeepTheirTextValuesInOrder) {
  auto key = read_ide_registry_key(V::Delphi12, std::nullopt);
  ASSERT_TRUE(key);
  auto vars = read_environment_variables_key(*key);
  ASSERT_TRUE(vars);
  using P = std::pair<std::string, std::string>;
  EXPECT_THAT(*vars, ElementsAre(P{"BDSLIB", "$(BDS)\\lib\\custom"}, P{"MYTOOLS", "$(BDSUSERDIR)\\tools;$(UNDEFINED)x"},
                                 P{"LATE", "$(MYTOOLS)\\late"}, P{"Shadowed", "override $(Shadowed)"}));
  auto eleven = read_ide_registry_key(V::Delphi11, std::nullopt);
  ASSERT_TRUE(eleven);
  EXPECT_EQ(read_environment_variables_key(*eleven).error(), EnvError::os(2));
}

// A read can fail on content that is not a library path at all, such as an unknown type two levels
// down or a REG_QWORD of four bytes instead of eight. Each row builds one such key and says
// whether the read must succeed.
TEST(LibraryPathsKey, ReadsOnlyValuesAndRejectsUnknownTypes) {
  using platform::RegRoot;
  struct Case {
    std::string_view name;
    // A plain function pointer is enough because none of the lambdas captures anything; they get
    // the registry and the node of "L" as arguments.
    void (*build)(platform::Registry&, uint32_t key);
    bool ok;
  } cases[] = {
      {"empty key", [](platform::Registry&, uint32_t) {}, true},
      {"names compare exactly",
       [](platform::Registry& r, uint32_t k) { r.set_value(k, "search path", RegValue{RegType::Dword, {1, 0, 0, 0}}); },
       true},
      {"a counted name as a subkey",
       [](platform::Registry& r, uint32_t) { r.create_key(RegRoot::CurrentUser, "L\\Search Path"); }, false},
      {"a readable subkey is passed over",
       [](platform::Registry& r, uint32_t) {
         // Eight bytes is the full size of a REG_QWORD, so this nested value is readable and does
         // not disturb the result.
         r.set_value(r.create_key(RegRoot::CurrentUser, "L\\Sub\\Deeper"), "x", RegValue{RegType::Qword, std::vector<uint8_t>(8)});
       },
       true},
      {"an unknown type deep in a subkey",
       [](platform::Registry& r, uint32_t) {
         r.set_value(r.create_key(RegRoot::CurrentUser, "L\\Sub\\Deeper"), "x", RegValue{RegType::Link, {}});
       },
       false},
      {"a short REG_QWORD",
       [](platform::Registry& r, uint32_t k) { r.set_value(k, "Other", RegValue{RegType::Qword, {1, 2, 3, 4}}); }, false},
  };
  for (const auto& c : cases) {
    // Each case gets a new registry, so neither keys nor the open count carry over.
    platform::Registry r;
    const uint32_t node = r.create_key(RegRoot::CurrentUser, "L");
    c.build(r, node);
    platform::OwnedKey key;
    ASSERT_EQ(platform::open_owned_key(r, platform::kHkeyCurrentUser, "L", &key), platform::kErrorSuccess);
    auto paths = read_library_paths_key(r, key.get());
    EXPECT_EQ(paths.ok(), c.ok) << c.name;
    // The contents that are accepted set no path, hence the result equals a default LibraryPaths;
    // "search path" in lower case is not taken for "Search Path".
    if (paths) { EXPECT_EQ(*paths, LibraryPaths{}) << c.name; }
    // Closed by hand, since the count on the next line is checked before the handle goes out of
    // scope.
    key.reset();
    EXPECT_EQ(r.open_key_count(), 0u) << c.name;
  }
  // A REG_MULTI_SZ: its line feed is not a separator.
  platform::Registry r;
  r.set_value(r.create_key(RegRoot::CurrentUser, "L"), "Search Path",
              sz(std::u16string(u"a;b\0c\0\0", 7), RegType::MultiSz));
  platform::OwnedKey key;
  ASSERT_EQ(platform::open_owned_key(r, platform::kHkeyCurrentUser, "L", &key), platform::kErrorSuccess);
  auto paths = read_library_paths_key(r, key.get());
  ASSERT_TRUE(paths);
  // The text decodes to "a;b\nc" and is split at the semicolon only, so the second entry keeps its
  // line feed.
  EXPECT_THAT(paths->search_path, ElementsAre("a", "b\nc"));
}

}  // namespace
}  // namespace env
