/*
 * Checks lexical path normalization against tables of input and expected output, one table per
 * path style. The paths are handled as plain text and need not exist on disk. A last check covers
 * the overload that takes a std::filesystem::path.
 */
#include <gtest/gtest.h>

#include "utils/fs.h"

namespace utils::fs {
namespace {

TEST(NormalizePath, Windows) {
  struct Case {
    std::string_view in, out;
  };
  // Dot-dot removes the segment before it and is dropped when there is none: a\..\.. loses a, then
  // has nothing left to remove and gives an empty text. Drive, share and verbatim prefixes
  // survive, and a forward slash outside a verbatim path comes out as a backslash.
  const Case cases[] = {
      {R"(C:\a\.\b\..\c)", R"(C:\a\c)"},
      {R"(..\x)", "x"},
      {R"(a\..\..)", ""},
      {R"(C:\..\a)", R"(C:\a)"},  // ".." cannot remove the root
      {R"(C:\)", R"(C:\)"},
      {"C:", "C:"},
      {R"(C:a\..\b)", "C:b"},  // drive-relative
      {"C:/a//b/", R"(C:\a\b)"},
      {R"(\a\.\b)", R"(\a\b)"},
      {R"(\\server\share\dir\..\f.pas)", R"(\\server\share\f.pas)"},
      {R"(\\server\share)", R"(\\server\share)"},
      {R"(\\server\share\..)", R"(\\server\share\)"},
      {R"(\\?\C:\a\..\b)", R"(\\?\C:\b)"},
      {R"(\\?\UNC\srv\sh\x\.)", R"(\\?\UNC\srv\sh\x)"},
      {R"(\\?\C:\a/b)", R"(\\?\C:\a/b)"},  // "/" does not separate after a verbatim prefix
      {R"(\\.\COM1)", R"(\\.\COM1)"},
      {"", ""},
      {".", ""},
      {R"(Source\Units\..\Forms\Main.pas)", R"(Source\Forms\Main.pas)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_path_lexically(c.in, PathStyle::Windows), c.out) << c.in;
  }
}

TEST(NormalizePath, Posix) {
  struct Case {
    std::string_view in, out;
  };
  // At the root, dot-dot stays there, while a relative path may shrink to nothing.
  const Case cases[] = {
      {"/a/./b/../c", "/a/c"},
      {"../x", "x"},
      {"a/../..", ""},
      {"/..", "/"},
      {"//a///b/", "/a/b"},
      {"a\\b/../c", "c"},  // "\" is an ordinary byte here
      {"C:/a/../b", "C:/b"},  // no drive prefix under POSIX rules
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_path_lexically(c.in, PathStyle::Posix), c.out) << c.in;
  }
  EXPECT_EQ(normalize_path_lexically(std::filesystem::path("/p/src/../lib/./x.pas")),
            std::filesystem::path("/p/lib/x.pas"));
}

}  // namespace
}  // namespace utils::fs
