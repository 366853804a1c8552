/*
 * Checks the path functions against real files. full_path_name works on the text alone,
 * long_path_name needs the file to exist and returns its spelling on disk, and read_whole_file
 * accepts regular files only. Tests that touch the disk build their files in a TempDir, which goes
 * away when the test ends, also after a failed ASSERT.
 */
#include "platform/path_services.h"

#include <fstream>
#include <future>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed at the end.
struct TempDir {
  fs::path root = fs::temp_directory_path() / ("corvane_paths_" + std::to_string(::getpid()));
  TempDir() {
    // A folder left by an earlier process with the same id would spoil the test.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempDir() { fs::remove_all(root); }
};

TEST(FullPathName, AbsoluteAndLexical) {
  const fs::path cwd = fs::current_path();
  struct Case {
    std::string text;
    fs::path expected;
  };
  // A ".." at the root stays at the root, so /a/../../b gives /b.
  const Case cases[] = {
      {"/a/b/../c/./d.pas", "/a/c/d.pas"},
      {"/a/../../b", "/b"},
      {"rel/x.pas", cwd / "rel" / "x.pas"},
      {"./rel/../y.pas", cwd / "y.pas"},
      {"/missing/is/fine.pas", "/missing/is/fine.pas"},
  };
  for (const Case& c : cases) {
    utils::Result<fs::path> got = full_path_name(c.text);
    ASSERT_TRUE(got) << c.text << ": " << got.error().message;
    EXPECT_EQ(*got, c.expected) << c.text;
  }
}

TEST(FullPathName, RefusedTexts) {
  // The NUL needs the explicit length 4, or the text would end at /a. The last text is 5001 bytes
  // long.
  const std::string cases[] = {"", std::string("/a\0b", 4), "/" + std::string(5000, 'x')};
  for (const std::string& text : cases) {
    utils::Result<fs::path> got = full_path_name(text);
    ASSERT_FALSE(got) << text.size();
    EXPECT_FALSE(got.error().message.empty());
  }
}

TEST(LongPathName, TheDiskSpelling) {
  TempDir d;
  fs::create_directories(d.root / "Src");
  std::ofstream(d.root / "Src" / "Main.pas") << "";
  utils::Result<fs::path> got = long_path_name(d.root / "SRC" / "main.PAS");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, d.root / "Src" / "Main.pas");
  utils::Result<fs::path> missing = long_path_name(d.root / "Src" / "Other.pas");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory");
  EXPECT_FALSE(long_path_name("relative/Main.pas"));
}

TEST(ReadWholeFile, RegularFilesOnly) {
  TempDir d;
  // The explicit length keeps the NUL, so a read that stops at one would show.
  std::string bytes("a\0b\xFF", 4);
  std::ofstream(d.root / "f.pas", std::ios::binary) << bytes;
  utils::Result<std::string> got = read_whole_file(d.root / "f.pas");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, bytes);
  std::ofstream(d.root / "empty.pas");
  EXPECT_EQ(*read_whole_file(d.root / "empty.pas"), "");

  utils::Result<std::string> dir = read_whole_file(d.root);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message, "Is a directory");
  EXPECT_EQ(read_whole_file(d.root / "missing").error().message, "No such file or directory");
  // A FIFO without a writer would block a plain open and read.
  ASSERT_EQ(::mkfifo((d.root / "fifo").c_str(), 0600), 0);
  auto fifo = std::async(std::launch::async, [&] { return read_whole_file(d.root / "fifo"); });
  // The future's destructor waits for the read to end, so a blocked read would hang the test
  // instead of failing it. Opening the FIFO for writing and closing it again releases the reader
  // before FAIL returns.
  if (fifo.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::ofstream(d.root / "fifo") << "";  // a writer lets the blocked read end
    FAIL() << "reading a FIFO blocked";
  }
  EXPECT_FALSE(fifo.get());
}

}  // namespace
}  // namespace platform
