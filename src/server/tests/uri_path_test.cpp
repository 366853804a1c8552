#include "server/uri_path.h"

#include <gtest/gtest.h>

namespace server {
namespace {

std::string uri_text(const std::optional<Url>& u) { return u ? u->href() : "none"; }

Url url(std::string_view text) { return std::get<Url>(Url::parse(text)); }

struct PathCase {
  std::string_view path;
  std::string_view uri;  // or "none"
};

TEST(UriPath, WindowsPathToUri) {
  const PathCase cases[] = {
      {"C:\\Work\\My Unit.pas", "file:///C:/Work/My%20Unit.pas"},
      {"c:\\work\\a.pas", "file:///c:/work/a.pas"},
      {"C:/Work/Unit1.pas", "file:///C:/Work/Unit1.pas"},
      {"C:\\", "file:///C:/"},
      {"C:\\Work\\\\.\\x.pas", "file:///C:/Work/x.pas"},
      {"C:\\Work\\..\\x.pas", "file:///C:/x.pas"},
      {"C:\\A#1\\%20\\{x}`?<>\".pas", "file:///C:/A%231/%2520/%7Bx%7D%60%3F%3C%3E%22.pas"},
      {"C:\\Gr\xC3\xBC\xC3\x9F\\U.pas", "file:///C:/Gr%C3%BC%C3%9F/U.pas"},
      {"C:\\a\\b;c=d[e]&f.pas", "file:///C:/a/b;c=d[e]&f.pas"},
      {"\\\\srv\\s\\A.pas", "file://srv/s/A.pas"},
      {"\\\\SRV\\My Share\\A.pas", "file://srv/My%20Share/A.pas"},
      {"\\\\?\\C:\\Long\\Path.pas", "file:///C:/Long/Path.pas"},
      {"\\\\?\\UNC\\srv\\s\\A.pas", "file://srv/s/A.pas"},
      {"\\\\?\\Volume{1234}\\A.pas", "none"},
      {"\\\\.\\COM1", "none"},
      {"\\\\srv", "none"},
      {"\\\\srv\\", "none"},
      {"\\\\us@er\\s\\A.pas", "none"},
      {"C:relative.pas", "none"},
      {"\\rooted.pas", "none"},
      {"Unit1.pas", "none"},
      {"", "none"},
      {"C:\\bad\xFF.pas", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(uri_text(file_uri_from_windows_path(c.path)), c.uri) << c.path;
}

struct UriCase {
  std::string_view uri;
  std::string_view path;  // or "none"
};

TEST(UriPath, UriToWindowsPath) {
  const UriCase cases[] = {
      {"file:///C:/Work/My%20Unit.pas", "C:\\Work\\My Unit.pas"},
      {"file:///c|/x/y.pas", "c:\\x\\y.pas"},
      {"file://localhost/C:/x.pas", "C:\\x.pas"},
      {"file:///C:/", "C:\\"},
      {"file:///C:", "C:\\"},
      {"file:///C:/Gr%C3%BC%C3%9F", "C:\\Gr\xC3\xBC\xC3\x9F"},
      {"file://srv/s/A.pas", "\\\\srv\\s\\A.pas"},
      {"file:///tmp/a.pas", "none"},
      {"file:///C:/a%FF.pas", "none"},
      {"file:///C:/a%00.pas", "none"},
      {"untitled:Unit1.pas", "none"},
      {"http://host/C:/a.pas", "none"},
  };
  for (const auto& c : cases) {
    auto p = windows_path_from_file_uri(url(c.uri));
    EXPECT_EQ(p ? *p : "none", c.path) << c.uri;
  }
}

TEST(UriPath, PosixBothWays) {
  const PathCase to_uri[] = {
      {"/tmp/a b.pas", "file:///tmp/a%20b.pas"},
      {"/", "file:///"},
      {"//tmp///x/./y", "file:///tmp/x/y"},
      {"/tmp/%41#?.pas", "file:///tmp/%2541%23%3F.pas"},
      {"/tmp/\xFF", "file:///tmp/%FF"},
      {"tmp/a.pas", "none"},
      {"", "none"},
  };
  for (const auto& c : to_uri) EXPECT_EQ(uri_text(file_uri_from_posix_path(c.path)), c.uri) << c.path;

  const UriCase to_path[] = {
      {"file:///tmp/a%20b.pas", "/tmp/a b.pas"},
      {"file://localhost/tmp/x", "/tmp/x"},
      {"file:///", "/"},
      {"file:///tmp/%FF", "/tmp/\xFF"},
      {"file://srv/s/A.pas", "none"},
      {"file:///tmp/a%00b", "none"},
      {"https://example.com/a", "none"},
  };
  for (const auto& c : to_path) {
    auto p = posix_path_from_file_uri(url(c.uri));
    EXPECT_EQ(p ? *p : "none", c.path) << c.uri;
  }
}

TEST(UriPath, RoundTrips) {
  for (std::string_view p : {"C:\\Work\\My Unit.pas", "\\\\srv\\s\\d\\A.pas", "D:\\#%\\\xC3\xA9.inc"}) {
    auto u = file_uri_from_windows_path(p);
    ASSERT_TRUE(u) << p;
    EXPECT_EQ(windows_path_from_file_uri(*u), std::optional<std::string>(std::string(p)));
  }
  for (std::string_view p : {"/tmp/a b.pas", "/home/u/%x#y?.pas", "/srv/\xC3\xA9"}) {
    auto u = file_uri_from_posix_path(p);
    ASSERT_TRUE(u) << p;
    EXPECT_EQ(posix_path_from_file_uri(*u), std::optional<std::string>(std::string(p)));
  }
}

TEST(UriPath, NativeConversionAndFailureText) {
#ifndef _WIN32
  EXPECT_EQ(uri_text(file_uri_from_path("/tmp/a b.pas")), "file:///tmp/a%20b.pas");
  EXPECT_EQ(file_path_from_uri(url("file:///tmp/a%20b.pas")), std::optional<std::string>("/tmp/a b.pas"));
#endif
  EXPECT_EQ(uri_not_a_file_path_text(url("untitled:Unit1")), "Failed to convert url to file path: `untitled:Unit1`");
}

}  // namespace
}  // namespace server
