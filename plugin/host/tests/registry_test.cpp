/*
 * Loads registry export texts into one process-wide store and reads them back through TRegistry
 * objects, which find the store without being handed it. The fixture fills the store from a shared
 * export before its tests run and empties it afterwards; the two plain tests load texts of their
 * own and clear the store at the end, so nothing leaks into the next test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/registry.h"

namespace host {
namespace {

// A raw string, so the parser gets the backslashes and escaped quotes just as an export file holds
// them.
constexpr const char* kExport = R"(Windows Registry Editor Version 5.00

; a comment
[HKEY_CURRENT_USER\Software\Vendor\App\1.0]
"RootDir"="C:\\Program Files\\App\\"
"Quote"="say \"hi\""
"Count"=dword:00000010
"Blob"=hex:01,02,\
  03,04
@="default"
"rootdir"="C:\\Later\\"

[HKEY_LOCAL_MACHINE\Software\Vendor\Other]
"Only"="machine"

[HKEY_CLASSES_ROOT\.pas]
"Ignored"="x"
)";

class RegistryTest : public ::testing::Test {
protected:
  // A failed load ends SetUp with a fatal failure, and the test body is then skipped.
  void SetUp() override { ASSERT_EQ(load_registry(kExport), std::nullopt); }
  void TearDown() override { clear_registry(); }
};

TEST_F(RegistryTest, ReadsStringValuesIgnoringCaseAndEscapes) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly("\\software\\VENDOR\\app\\1.0"));
  EXPECT_EQ(r.ReadString("ROOTDIR"), "C:\\Later\\");  // a repeated name replaces the value
  EXPECT_EQ(r.ReadString("Quote"), "say \"hi\"");
  EXPECT_EQ(r.ReadString(""), "default");
  EXPECT_FALSE(r.ValueExists("Count"));
  EXPECT_FALSE(r.ValueExists("Blob"));
  EXPECT_EQ(r.ReadString("Missing"), "");
  // The later "rootdir" changed the value but not the name's spelling or place; the default value
  // is listed under an empty name.
  EXPECT_EQ(r.GetValueNames(), (std::vector<std::string>{"RootDir", "Quote", ""}));
}

TEST_F(RegistryTest, PathsIgnoreExtraBackslashesAndParentsExist) {
  const char* paths[] = {"Software\\Vendor\\App\\1.0", "\\Software\\Vendor\\App\\1.0\\",
                         "Software\\\\Vendor\\App\\1.0", "Software\\Vendor", "Software"};
  for (const char* path : paths) {
    TRegistry r;
    EXPECT_TRUE(r.OpenKeyReadOnly(path)) << path;
  }
  TRegistry r;
  EXPECT_FALSE(r.OpenKeyReadOnly("Software\\Vendor\\App\\2.0"));
  EXPECT_EQ(r.ReadString("RootDir"), "");
}

TEST_F(RegistryTest, HivesAreSeparate) {
  TRegistry r;
  EXPECT_FALSE(r.OpenKeyReadOnly("Software\\Vendor\\Other"));
  // With no RootKey set, the paths above were looked up under HKEY_CURRENT_USER.
  r.RootKey = RegistryRoot::HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(r.OpenKeyReadOnly("Software\\Vendor\\Other"));
  EXPECT_EQ(r.ReadString("Only"), "machine");
  EXPECT_FALSE(r.OpenKeyReadOnly("Software\\Vendor\\App\\1.0"));
  r.RootKey = RegistryRoot::HKEY_CURRENT_USER;
  EXPECT_FALSE(r.OpenKeyReadOnly(".pas"));
}

TEST(Registry, ReadsRegeditsUtf16Exports) {
  std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K\u00dc]\r\n"
                        u"\"Name\"=\"gr\u00fc\u00dfe \U0001F600\"\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    // Low byte first, to match the FF FE mark: U+00DC becomes DC 00, and the emoji's two
    // surrogates become four bytes.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  ASSERT_EQ(load_registry(bytes), std::nullopt);
  TRegistry r;
  ASSERT_TRUE(r.OpenKeyReadOnly("K\u00dc"));
  EXPECT_EQ(r.ReadString("name"), "gr\u00fc\u00dfe \U0001F600");
  clear_registry();
}

TEST(Registry, MalformedExportIsRefusedAndLeavesItEmpty) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"unterminated\n", "line 2"},
      {"[HKEY_CURRENT_USER\\A\n", "line 1"},
      {"\"x\"=\"before any key\"\n", "line 1"},
      {"[HKEY_CURRENT_USER\\A]\nnot a value\n", "line 2"},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"a\"trailing\n", "line 2"},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=wat\n", "line 2"},
  };
  for (const Case& c : cases) {
    // A good load comes first, so the check for Keep shows that a refused text drops earlier keys
    // too.
    ASSERT_EQ(load_registry("[HKEY_CURRENT_USER\\Keep]\n\"v\"=\"1\"\n"), std::nullopt);
    auto error = load_registry(c.text);
    ASSERT_TRUE(error.has_value()) << c.text;
    EXPECT_EQ(error->rfind(c.line, 0), 0u) << *error;
    TRegistry r;
    EXPECT_FALSE(r.OpenKeyReadOnly("Keep")) << c.text;
  }
  clear_registry();
}

}  // namespace
}  // namespace host
