/*
 * Checks the text and address of an issue report, the machine facts that go into it, and the
 * loading of the credits. The report tests work on fixed facts, so their expected strings are
 * exact. The facts test goes the other way: it fills the host's registry, screen and keyboard
 * first and then reads the values back. The registry is reached through free functions and not
 * through the application object, so that test empties it before it ends.
 */
#include "features/feedback.h"

#include <gtest/gtest.h>

#include "features/system_info.h"
#include "host/application.h"
#include "host/registry.h"
#include "temp_folder.h"

namespace corvane {
namespace {

// The values follow the field order of TSystemFacts: system, pixels per inch, monitor count,
// keyboard layout, browser version.
TSystemFacts facts() { return {"Linux 6.1 (x86_64)", 120, 2, "00000409", "11.0"}; }

TEST(IssueReport, SystemInformationHasTheSevenLines) {
  TIssueReporter reporter("Corvane 2025 - Vantry", "1.2.3.4", "Delphi 12 (x64)", "https://t/issues/new", facts());
  EXPECT_EQ(reporter.GetSystemInformation(),
            "- App: Corvane 2025 - Vantry (Version 1.2.3.4)\r\n- IDE: Delphi 12 (x64)\r\n- OS: Linux 6.1 (x86_64)\r\n"
            "- Screen.PixelsPerInch: 120\r\n- Screen.MonitorCount: 2\r\n- Keyboard Layout: 00000409\r\n- IE: 11.0\r\n");
}

TEST(IssueReport, TheAddressCarriesTheEncodedBodyAndTheLabels) {
  TIssueReporter reporter("P", "1.0.0.0", "I", "https://t/issues/new", facts());
  // The expected body reuses GetSystemInformation, so the comparison below tests how the parts are
  // joined, not the wording of the system information.
  std::string body = "## Steps to Reproduce\r\n\r\n\r\n## System Information\r\n" + reporter.GetSystemInformation();
  std::string url = reporter.GetIssueUrl({"C-bug"});
  EXPECT_EQ(url, "https://t/issues/new?body=" + EncodeQueryParameter(body) + "&labels=C-bug");
  EXPECT_TRUE(url.ends_with("&labels=C-bug"));
  // The full comparison uses EncodeQueryParameter on both sides and would miss a mistake in it.
  // This literal fragment does not: "#" has to become %23, a space %20 and a line end %0D%0A.
  EXPECT_NE(url.find("%23%23%20Steps%20to%20Reproduce%0D%0A%0D%0A%0D%0A%23%23%20System%20Information%0D%0A-%20App"),
            std::string::npos);
  EXPECT_EQ(reporter.GetIssueUrl({}).find("&labels="), std::string::npos);
  // Labels are joined with a plain comma, which is not percent-encoded.
  EXPECT_TRUE(reporter.GetIssueUrl({"a", "b"}).ends_with("&labels=a,b"));
}

TEST(IssueReport, QueryEncodingKeepsOnlyUnreservedBytes) {
  // Encoding works on bytes, so the two UTF-8 bytes C3 A9 of one accented letter give two escapes.
  // A "+" has to be escaped too, because form decoding reads a bare one as a space.
  const std::pair<std::string, std::string> cases[] = {
      {"aZ09-_.~", "aZ09-_.~"},
      {"a b&c=d?e#f+g", "a%20b%26c%3Dd%3Fe%23f%2Bg"},
      {"(x64)\r\n", "%28x64%29%0D%0A"},
      {"\xC3\xA9", "%C3%A9"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(EncodeQueryParameter(text), encoded) << text;
}

// The machine's facts: the layout the host reports, named by the registry,
// the browser's version from the registry, the screen's resolution and
// displays.
TEST(SystemFacts, ComeFromTheHostAndTheRegistry) {
  host::ManualClock clock;
  host::Application app(clock);
  ASSERT_EQ(host::load_registry(
                "REGEDIT4\r\n"
                "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\00000407]\r\n"
                "\"Layout Text\"=\"German\"\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer]\r\n"
                "\"Version\"=\"9.11.19041.0\"\r\n\"svcVersion\"=\"11.1.19041.0\"\r\n"),
            std::nullopt);
  app.screen().set_pixels_per_inch(144);
  app.screen().set_monitor_count(2);
  app.keyboard().set_layout_name("00000407");
  // With both values present, "svcVersion" wins over "Version". The layout's text comes first and
  // its identifier follows in brackets.
  TSystemFacts facts = CurrentSystemFacts();
  EXPECT_EQ(facts.PixelsPerInch, 144);
  EXPECT_EQ(facts.MonitorCount, 2);
  EXPECT_EQ(facts.KeyboardLayout, "German (00000407)");
  EXPECT_EQ(facts.BrowserVersion, "11.1.19041.0");
  EXPECT_FALSE(facts.Os.empty());

  struct Case {
    std::optional<std::string> layout;
    std::string registry, keyboard, browser;
  };
  const Case cases[] = {
      // A layout without its key: the identifier alone; an empty
      // "svcVersion": "Version".
      {"00000409",
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer]\r\n\"Version\"=\"9.11.19041.0\"\r\n"
       "\"svcVersion\"=\"\"\r\n",
       "00000409", "9.11.19041.0"},
      // No layout and no browser key: both empty.
      {std::nullopt, "", "", ""},
  };
  // The second case loads nothing but the header and still expects an empty browser version, so a
  // load has to replace what the previous one left.
  for (const Case& c : cases) {
    ASSERT_EQ(host::load_registry("REGEDIT4\r\n" + c.registry), std::nullopt);
    app.keyboard().set_layout_name(c.layout);
    EXPECT_EQ(halvik::GetKeyboardLayoutName(), c.keyboard);
    EXPECT_EQ(halvik::GetInternetExplorerVersion(), c.browser);
  }
  host::clear_registry();
}

TEST(AboutBox, CreditsComeFromTheFileAndStayEmptyWithoutIt) {
  testing::TempFolder folder;
  TAboutBox about;
  // The file does not exist yet, and loading then leaves the text empty instead of throwing. The
  // same object picks the file up on the second call.
  about.LoadCredits(folder.file("Credits.md"));
  EXPECT_EQ(about.Credits, "");
  testing::TempFolder::write(folder.file("Credits.md"), "# Credits\nnlohmann-json\n");
  about.LoadCredits(folder.file("Credits.md"));
  EXPECT_EQ(about.Credits, "# Credits\nnlohmann-json\n");
}

}  // namespace
}  // namespace corvane
