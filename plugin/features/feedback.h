#pragma once
// The text and address of a new issue report, and the About window's model.
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// What the report says of the machine beyond the product and the IDE.
struct TSystemFacts {
  std::string Os;
  int PixelsPerInch = 96;
  int MonitorCount = 1;
  std::string KeyboardLayout;
  std::string BrowserVersion;
};
// The facts the host offers.
TSystemFacts CurrentSystemFacts();

class TIssueReporter {
public:
  TIssueReporter(std::string product, std::string version, std::string ide, std::string newIssueUrl,
                 TSystemFacts facts = CurrentSystemFacts())
      : product_(std::move(product)),
        version_(std::move(version)),
        ide_(std::move(ide)),
        new_issue_url_(std::move(newIssueUrl)),
        facts_(std::move(facts)) {}

  // Seven "- Name: value" lines, each ended by CR LF.
  std::string GetSystemInformation() const;
  // The new-issue address with the body as a query parameter, then the
  // labels joined by commas when there are any.
  std::string GetIssueUrl(const std::vector<std::string>& labels) const;

private:
  std::string product_, version_, ide_, new_issue_url_;
  TSystemFacts facts_;
};

// Percent-encodes every byte but the unreserved ones (letters, digits, "-",
// "_", "." and "~").
std::string EncodeQueryParameter(std::string_view text);

// The About window: its caption, the product title, the website's label,
// the legal notice and the credits under their heading.
struct TAboutBox {
  std::string Caption;
  std::string Title;
  std::string Website;
  std::string LegalNotice;
  std::string Credits;
  // The website label's click opens the site.
  void WebsiteClick() const;
  // What the window shows, one line each; the credits only when there are any.
  std::string Text() const;
  // The file's text; empty credits when it is missing.
  void LoadCredits(const std::string& fileName);
};

}  // namespace corvane
