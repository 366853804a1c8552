/*
 * Checks the choice of the ANSI code page and the translation of Windows paths to host paths. The
 * code page tests first parse settings directly, then go through CORVANE_ANSI_CODE_PAGE and decode
 * one byte with the result. The path tests cover the plain change of separators and the lookup
 * that ignores case, which runs against files created for it.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ansi_code_page.h"
#include "platform/host_path.h"

namespace platform {
namespace {

TEST(AnsiCodePage, Setting) {
  struct Case {
    std::optional<std::string_view> setting;
    int expected;
  };
  // The whole text has to be a number in range: "1251 " with its trailing space falls back to 1252
  // instead of being read as 1251.
  const Case cases[] = {
      {std::nullopt, 1252}, {"1251", 1251}, {"932", 932}, {"65001", 65001},
      {"", 1252},           {"abc", 1252},  {"1251 ", 1252}, {"-5", 1252},
      {"0", 1252},          {"70000", 1252}, {"99999999999999", 1252},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_ansi_code_page(c.setting), c.expected) << (c.setting ? *c.setting : "(unset)");
  }
}

TEST(AnsiCodePage, FromTheEnvironment) {
  ::unsetenv("CORVANE_ANSI_CODE_PAGE");
  EXPECT_EQ(ansi_code_page(), 1252);
  ASSERT_TRUE(ansi_decoder().has_value());
  // The byte E9 is U+00E9 in code page 1252 and U+0439 in 1251. The differing results also show
  // that the setting is read again after it changes.
  EXPECT_EQ(ansi_decoder()->decode("\xE9"), "\xC3\xA9");
  ::setenv("CORVANE_ANSI_CODE_PAGE", "1251", 1);
  EXPECT_EQ(ansi_code_page(), 1251);
  EXPECT_EQ(ansi_decoder()->decode("\xE9"), "\xD0\xB9");
  ::setenv("CORVANE_ANSI_CODE_PAGE", "12345", 1);
  EXPECT_FALSE(ansi_decoder().has_value());  // no such code page: no decoder
  ::unsetenv("CORVANE_ANSI_CODE_PAGE");
}

TEST(HostPath, BackslashesBecomeSlashes) {
  EXPECT_EQ(windows_text_to_host_path(R"(..\src\Main.pas)"), "../src/Main.pas");
  EXPECT_EQ(windows_text_to_host_path("a/b"), "a/b");
  EXPECT_EQ(windows_text_to_host_path(""), "");
}

TEST(HostPath, CaseInsensitiveLookup) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("corvane_platform_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Source" / "Units");
  std::ofstream(root / "Source" / "Units" / "Main.Forms.pas") << "unit Main.Forms;";
  std::ofstream(root / "defs.INC") << "";

  struct Case {
    fs::path relative;
    std::optional<fs::path> expected;
  };
  // A "." part is dropped while ".." stays in the result. defs.inc/x finds nothing because a file
  // cannot have children.
  const Case cases[] = {
      {"source/units/main.forms.PAS", root / "Source" / "Units" / "Main.Forms.pas"},
      {"Source/Units/Main.Forms.pas", root / "Source" / "Units" / "Main.Forms.pas"},
      {"DEFS.inc", root / "defs.INC"},
      {"Source/./Units/../Units/MAIN.forms.pas", root / "Source" / "Units" / ".." / "Units" / "Main.Forms.pas"},
      {"source/missing.pas", std::nullopt},
      {"defs.inc/x", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_case_insensitive(root, c.relative), c.expected) << c.relative;
  }
  EXPECT_EQ(find_case_insensitive("/nonexistent-dir", "a"), std::nullopt);
  // Two spellings of one name: the smallest by bytes, whatever the directory order.
  std::ofstream(root / "unit.PAS") << "";
  std::ofstream(root / "Unit.pas") << "";
  // UNIT.pas matches neither spelling exactly, and "U" (0x55) sorts before "u" (0x75), so Unit.pas
  // wins.
  EXPECT_EQ(find_case_insensitive(root, "UNIT.pas"), root / "Unit.pas");
  EXPECT_EQ(find_case_insensitive(root, "unit.PAS"), root / "unit.PAS");  // an exact match first
  // An absolute second argument replaces the folder given first.
  EXPECT_EQ(find_case_insensitive(fs::path("/ignored"), root / "SOURCE"), root / "Source");
  fs::remove_all(root);
}

}  // namespace
}  // namespace platform
