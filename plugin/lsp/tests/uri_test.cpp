/*
 * Checks the conversion between file names and document URIs in both path styles. One table is run
 * in both directions, a second is only decoded because its URIs are spelled in ways the encoder
 * does not produce, and the last test goes through the location structures.
 */
#include "lsp/uri.h"

#include <gtest/gtest.h>

#include "lsp/protocol.h"

namespace halvik::lsp {
namespace {

TEST(Uri, FileNamesAndUrisConvertBothWays) {
  const struct {
    PathStyle style;
    const char* file;
    const char* uri;
  } cases[] = {
      {PathStyle::Windows, R"(C:\Dev\Unit1.pas)", "file:///C:/Dev/Unit1.pas"},
      {PathStyle::Windows, R"(C:\Dev\a#b+c d.pas)", "file:///C:/Dev/a%23b%2Bc%20d.pas"},
      {PathStyle::Windows, R"(\\server\share\x.pas)", "file://server/share/x.pas"},
      {PathStyle::Windows, R"(C:\a%41.pas)", "file:///C:/a%2541.pas"},
      {PathStyle::Windows, "C:\\Ünit{1}.pas", "file:///C:/%C3%9Cnit%7B1%7D.pas"},
      {PathStyle::Posix, "/home/u/a b.pas", "file:///home/u/a%20b.pas"},
      {PathStyle::Posix, "/home/u/a%41.pas", "file:///home/u/a%2541.pas"},
  };
  for (const auto& c : cases) {
    // The style is passed explicitly, so both styles are tested on any platform. A name holding
    // "%41" must become "%2541"; otherwise decoding would turn it into "A".
    EXPECT_EQ(FileNameToUri(c.file, c.style), c.uri) << c.file;
    EXPECT_EQ(UriToFileName(c.uri, c.style), c.file) << c.uri;
  }
}

// Covers a foreign scheme, an upper-case scheme, lower-case hex, a surrogate pair in two %u
// escapes, and malformed escapes that lose just their '%'.
TEST(Uri, DecodingTakesWhatOtherClientsWrite) {
  const struct {
    const char* uri;
    const char* file;
  } cases[] = {
      {"untitled:x", ""},
      {"FILE:///C:/x.pas", R"(C:\x.pas)"},
      {"file:///C:/%c3%bc.pas", "C:\\ü.pas"},
      {"file:///C:/%u00FC%uD83D%uDE00.pas", "C:\\ü😀.pas"},
      {"file:///C:/100%.pas", R"(C:\100.pas)"},
      {"file:///C:/%zz.pas", R"(C:\zz.pas)"},
  };
  for (const auto& c : cases) EXPECT_EQ(UriToFileName(c.uri, PathStyle::Windows), c.file) << c.uri;
}

TEST(Uri, LocationsGiveTheirFileName) {
  EXPECT_EQ(TLocation::Create("file:///home/u/a%20b.pas", 1, 0).GetFileName(), "/home/u/a b.pas");
  // A URI of another scheme gives an empty name instead of an error.
  EXPECT_EQ(TSymbolLocation::Create("untitled:1", {}, {}).GetFileName(), "");
}

}  // namespace
}  // namespace halvik::lsp
