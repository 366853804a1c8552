/*
 * Checks how host paths are joined and how the two file systems, in memory and on disk, look files
 * up. Both must accept the backslashes and dot segments that project files contain, and both must
 * tell a folder, which exists but has no text, from a file.
 */
#include "msbuild/file_systems.h"

#include <gtest/gtest.h>

#include "fixture_files.h"

namespace msbuild {
namespace {

// Backslashes become slashes, dot segments are resolved and a trailing separator is dropped. A
// relative part that is rooted or starts with a drive replaces the folder altogether.
TEST(JoinHostPath, Table) {
  struct Case {
    std::string_view folder, relative, joined;
  } cases[] = {
      {"/w/App", "Local.props", "/w/App/Local.props"},
      {"/w/App", "..\\Common\\x.props", "/w/Common/x.props"},
      {"/w/App", ".\\Win32\\Debug\\", "/w/App/Win32/Debug"},
      {"/w/App", "", "/w/App"},
      {"/w/App", "/opt/studio/Bin", "/opt/studio/Bin"},
      {"/w/App", "\\opt\\studio", "/opt/studio"},
      {"/w/App", "C:\\Studio\\Bin", "C:/Studio/Bin"},
      {"", "a\\b", "a/b"},
      {"/", "x", "/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join_host_path(c.folder, c.relative), c.joined) << c.folder << " + " << c.relative;
  }
}

TEST(MemoryFileSystem, FilesAndTheFoldersAboveThem) {
  MemoryFileSystem files;
  files.add("/w/a-b/x.txt", "x");
  files.add("/w/a/y.txt", "y");
  files.add("/w/c\\z.txt", "z");  // stored under its host path
  struct Case {
    std::string_view path;
    bool exists;
  } cases[] = {
      {"/w/a", true},        {"/w/a-b", true},       {"/w/a/y.txt", true},
      {"/w/a/", true},       {"/w", true},           {"/", true},
      {"/w/b", false},       {"/w/a/y", false},      {"/w/c/z.txt", true},
      {"/w/a/../a-b/x.txt", true},
  };
  for (const Case& c : cases) EXPECT_EQ(files.exists(std::string(c.path)), c.exists) << c.path;
  EXPECT_EQ(files.read_text("/w/a/./y.txt"), "y");
  EXPECT_FALSE(files.read_text("/w/a"));
}

TEST(DiskFileSystem, FindsFilesInAnyLetterCase) {
  DiskFileSystem files;
  std::string app = testing::fixture_path("ide/App");
  EXPECT_TRUE(files.exists(files.join(app, "App.dproj")));
  EXPECT_TRUE(files.exists(files.join(app, "..\\STUDIO\\bin\\codegear.delphi.targets")));
  EXPECT_TRUE(files.exists(app));
  EXPECT_FALSE(files.exists(files.join(app, "Missing.props")));
  // An empty path names nothing; it doesn't stand for the current folder.
  EXPECT_FALSE(files.exists(""));
  auto text = files.read_text(files.join(app, "local.PROPS"));
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("<Choose>"), std::string::npos);
  EXPECT_FALSE(files.read_text(app));  // a folder has no text
  EXPECT_FALSE(files.read_text(files.join(app, "Missing.props")));
}

}  // namespace
}  // namespace msbuild
