/*
 * Checks path handling, file version text and shell calls. The path tests are tables that name the
 * path style with each case, so Windows and Posix rules both run on one machine. The other tests
 * use real files in a temporary folder plus state held by the host layer: registered file versions
 * and a log of shell calls. That state outlives a test, so both clear it when they are done.
 */
#include "features/shell.h"

#include <gtest/gtest.h>

#include "features/tests/temp_folder.h"
#include "host/environment.h"
#include "host/shell.h"

namespace halvik::shell {
namespace {

// Under Windows rules a lone character, a drive prefix and a UNC name count as not relative, while
// a leading forward slash does count as relative. An empty path is not relative under Posix rules.
TEST(Shell, IsRelativePath) {
  struct Case {
    const char* path;
    PathStyle style;
    bool relative;
  } cases[] = {
      {"x", PathStyle::Windows, false},          {"C:x", PathStyle::Windows, false},
      {"C:\\a", PathStyle::Windows, false},      {"\\\\srv\\share", PathStyle::Windows, false},
      {"bin/corvane.exe", PathStyle::Windows, true}, {"..\\c.txt", PathStyle::Windows, true},
      {"/usr/bin", PathStyle::Windows, true},    {"/usr/bin", PathStyle::Posix, false},
      {"bin/corvane", PathStyle::Posix, true},   {"", PathStyle::Posix, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRelativePath(c.path, c.style), c.relative) << c.path;
}

TEST(Shell, ExpandRelativePath) {
  struct Case {
    const char* base;
    const char* path;
    PathStyle style;
    const char* expanded;
  } cases[] = {
      {"C:\\a\\b", "..\\c.txt", PathStyle::Windows, "C:\\a\\c.txt"},
      {"x\\y", "..\\c.txt", PathStyle::Windows, "x\\y\\..\\c.txt"},  // relative base: not canonicalised
      {"C:\\a\\b\\", ".\\c\\.\\d.txt", PathStyle::Windows, "C:\\a\\b\\c\\d.txt"},
      {"C:\\a", "..\\..\\..\\z", PathStyle::Windows, "C:\\z"},
      {"C:\\a", "D:\\abs.txt", PathStyle::Windows, "D:\\abs.txt"},  // not relative: unchanged
      {"C:\\a", "\\root.txt", PathStyle::Windows, "\\root.txt"},
      {"/opt/corvane/bin", "../lib/x.so", PathStyle::Posix, "/opt/corvane/lib/x.so"},
      {"/opt", "/etc/passwd", PathStyle::Posix, "/etc/passwd"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandRelativePath(c.base, c.path, c.style), c.expanded) << c.path;
  // The base is 303 characters long; at that length the two parts are joined but the ".." stays in
  // the result.
  std::string longBase = "C:\\" + std::string(300, 'a');
  EXPECT_EQ(ExpandRelativePath(longBase, "b\\..\\c", PathStyle::Windows), longBase + "\\b\\..\\c");
}

TEST(Shell, FileVersions) {
  corvane::testing::TempFolder dir;
  std::string file = dir.file("corvane.exe");
  corvane::testing::TempFolder::write(file, "MZ");
  EXPECT_EQ(GetFileVersionText(dir.file("missing.exe")), "0.0.0.0");
  EXPECT_EQ(GetFileVersionText(file), "0.0.0.0");  // no version information
  // The first part sits in the lowest 16 bits and the fourth in the highest. 40000 exceeds 32767,
  // so a part read as signed would come out as -25536.
  host::set_file_version(file, 1 | (2ull << 16) | (3ull << 32) | (40000ull << 48));
  EXPECT_EQ(GetFileVersion(file), (TFileVersion{1, 2, 3, 40000}));
  EXPECT_EQ(GetFileVersionText(file), "1.2.3.40000");
  host::clear_file_versions();
}

TEST(Shell, OpenAndSelectAreRecorded) {
  corvane::testing::TempFolder dir;
  std::string file = dir.file("a.pas");
  corvane::testing::TempFolder::write(file, "");
  host::Shell& sh = host::shell();
  sh.clear();
  ShellOpen("https://example.org/x");
  EXPECT_TRUE(SelectInExplorer(file));
  EXPECT_FALSE(SelectInExplorer(dir.file("gone.pas")));
  // This result holds for later calls too, so it is set back to true below.
  sh.set_open_folder_result(false);
  EXPECT_FALSE(SelectInExplorer(file));
  sh.set_open_folder_result(true);
  // The item list is freed whether or not the folder opens; where none was created, nothing is
  // freed.
  EXPECT_EQ(sh.calls(), (std::vector<std::string>{
                            "ShellExecute open https://example.org/x",
                            "ILCreateFromPath " + file,
                            "SHOpenFolderAndSelectItems " + file,
                            "ILFree " + file,
                            "ILCreateFromPath " + dir.file("gone.pas") + " -> nil",
                            "ILCreateFromPath " + file,
                            "SHOpenFolderAndSelectItems " + file + " -> failed",
                            "ILFree " + file,
                        }));
  sh.clear();
}

}  // namespace
}  // namespace halvik::shell
