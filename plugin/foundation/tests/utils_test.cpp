/*
 * Checks the small helpers for Unix times, string splitting, file names, environment blocks, file
 * versions and text encodings, largely through tables of inputs and expected results. Some tests
 * change process-wide state, such as environment variables or the host's table of file versions.
 * They put it back or clear it at the end so that later tests are not affected.
 */
#include "foundation/utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "host/environment.h"

namespace halvik {
namespace {

// A half goes to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 again. The epoch is
// day 25569 of this calendar, so 45351.5 is 19782.5 days after it, times 86400 is 1709208000.
TEST(Utils, DateTimeToUnixRoundsHalvesToEven) {
  struct Case {
    double seconds;
    int64_t expected;
  } cases[] = {{0.0, 0}, {0.4, 0}, {0.5, 0}, {0.6, 1}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2},
               {86399.4, 86399}};
  for (const Case& c : cases)
    EXPECT_EQ(DateTimeToUnix(kUnixDateDelta + c.seconds / 86400.0), c.expected) << c.seconds;
  // 2024-02-29 12:00:00 is 45351.5 days.
  EXPECT_EQ(DateTimeToUnix(45351.5), 1709208000);
  // Not-a-number has no integer counterpart and is mapped to 0.
  EXPECT_EQ(DateTimeToUnix(std::nan("")), 0);
}

TEST(Utils, DateTimeToUnixUtcAppliesTheLocalZone) {
  const char* old = std::getenv("TZ");
  // Copied because changing the variable may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("TZ", "UTC-2", 1);  // two hours east of UTC, no daylight rule
  ::tzset();
  // Three in the morning local time is one o'clock UTC, 3600 seconds after the epoch.
  EXPECT_EQ(DateTimeToUnixUtc(kUnixDateDelta + 3.0 / 24), 3600);
  // 7200.6 local seconds less the two hours leave 0.6, which rounds to 1.
  EXPECT_EQ(DateTimeToUnixUtc(kUnixDateDelta + (7200.0 + 0.6) / 86400.0), 1);
  // Restores the value or the absence of the variable; an empty TZ would not mean the same as
  // none.
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(Utils, SplitStringKeepsEmptyParts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitString("a,b;c", ",;"), (V{"a", "b", "c"}));
  EXPECT_EQ(SplitString("a,,b,", ","), (V{"a", "", "b", ""}));
  EXPECT_EQ(SplitString("abc", ","), (V{"abc"}));
  // Empty input gives no parts at all, not one empty part.
  EXPECT_EQ(SplitString("", ","), V{});
}

TEST(Utils, FileNamesAndExtensions) {
  // The style decides what separates folders: the backslash and the drive colon do so for Windows,
  // while in a Posix path the backslash belongs to the name. Only the last dot starts an
  // extension, so my.unit.pas gives my.unit.
  struct Case {
    const char* path;
    PathStyle style;
    const char* name;
  } cases[] = {
      {"C:\\src\\Unit1.pas", PathStyle::Windows, "Unit1"},
      {"C:\\src\\my.unit.pas", PathStyle::Windows, "my.unit"},
      {"C:Unit1.PAS", PathStyle::Windows, "Unit1"},
      {"C:\\src.d\\Unit1", PathStyle::Windows, "Unit1"},
      {"/src/Unit1.pas", PathStyle::Posix, "Unit1"},
      {"/src/a\\b.pas", PathStyle::Posix, "a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractFileNameWithoutExt(c.path, c.style), c.name) << c.path;

  EXPECT_TRUE(HasFileExt("Unit1.PAS", ".pas", PathStyle::Windows));
  EXPECT_FALSE(HasFileExt("Unit1", ".pas", PathStyle::Windows));
  // A dot in a folder name is not the start of the file's extension.
  EXPECT_FALSE(HasFileExt("C:\\src.pas\\Unit1", ".pas", PathStyle::Windows));
  EXPECT_FALSE(HasFileExt("Unit1.pas.bak", ".pas", PathStyle::Windows));
  EXPECT_TRUE(HasAnyFileExt("Project1.DPR", {".pas", ".dpr", ".dpk"}, PathStyle::Windows));
  EXPECT_FALSE(HasAnyFileExt("Form1.dfm", {".pas", ".dpr", ".dpk"}, PathStyle::Windows));
}

TEST(Utils, EnvironmentBlockSplitsAtTheFirstEquals) {
  using std::string_literals::operator""s;
  // The s suffix keeps the embedded NULs, where a plain literal would stop at the first. An entry
  // that begins with an equals sign gets an empty name, one without any gets two empty fields, and
  // the double NUL ends the block before IGNORED.
  std::string block = "A=b=c\0=C:=C:\\work\0NOEQUALS\0EMPTY=\0\0IGNORED=1\0"s;
  std::vector<EnvironmentVariable> expected = {{"A", "b=c"}, {"", "C:=C:\\work"}, {"", ""}, {"EMPTY", ""}};
  EXPECT_EQ(SplitEnvironmentBlock(block), expected);
  EXPECT_TRUE(SplitEnvironmentBlock(std::string("\0", 1)).empty());
  EXPECT_EQ(SplitEnvironmentBlock("X=1"), (std::vector<EnvironmentVariable>{{"X", "1"}}));  // no final NULs

  ::setenv("CORVANE_UTILS_TEST", "b=c", 1);
  auto vars = GetEnvironmentVariables();
  EXPECT_NE(std::find(vars.begin(), vars.end(), EnvironmentVariable{"CORVANE_UTILS_TEST", "b=c"}), vars.end());
  ::unsetenv("CORVANE_UTILS_TEST");
}

TEST(Utils, FileVersions) {
  // A writable array, since mkstemp replaces the X characters in place.
  char path[] = "/tmp/corvane-version-XXXXXX";
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(GetFileVersionText(path), "0.0.0.0");
  // Four 16-bit parts, the first in the lowest bits: 29, 0, 55362 and 2.
  host::set_file_version(path, 29ull | 0ull << 16 | 55362ull << 32 | 2ull << 48);
  EXPECT_EQ(GetFileVersionText(path), "29.0.55362.2");
  ::unlink(path);
  EXPECT_EQ(GetFileVersion(path), 0u);  // gone: no version, whatever the table says
  host::clear_file_versions();
}

TEST(Utils, LocalAppDataFolderFromTheHost) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/tmp/corvane-data", 1);
  // The variable has no slash at its end; the function adds one.
  EXPECT_EQ(GetLocalAppDataFolder(), "/tmp/corvane-data/");
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST(Utils, Utf8AndUtf16) {
  EXPECT_EQ(Utf8ToUtf16("Foo\xC3\xA9\xF0\x9F\x98\x80"), u"Foo\u00E9\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(u"Foo\u00E9\U0001F600"), "Foo\xC3\xA9\xF0\x9F\x98\x80");
  // The literal is split because the hex escape would otherwise take the b as a further digit. The
  // stray byte and the cut-off sequence at the end each become one replacement character.
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b\xC3"), u"a\uFFFDb\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xE0\x80\xAF"), u"\uFFFD\uFFFD\uFFFD");  // overlong
  // A high surrogate without its partner becomes U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace halvik
