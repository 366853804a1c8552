/*
 * Collects facts about the machine, writes them into the address of a pre-filled issue form, and
 * composes the About window's text. A reporter keeps the facts it was built with, so later changes
 * to the screen or keyboard do not show in its reports. GetIssueUrl puts the text of
 * GetSystemInformation into a Markdown body and passes the whole body through
 * EncodeQueryParameter.
 */
#include "features/feedback.h"

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "features/shell.h"
#include "features/system_info.h"
#include "host/application.h"

namespace corvane {

// Facts that cannot be had keep their defaults: Os stays empty when uname fails, and without an
// application the screen counts as 96 pixels per inch on one monitor.
TSystemFacts CurrentSystemFacts() {
  TSystemFacts facts;
  struct utsname name;
  if (::uname(&name) == 0) facts.Os = std::string(name.sysname) + " " + name.release + " (" + name.machine + ")";
  if (host::Application* app = host::Application::current()) {
    facts.PixelsPerInch = app->screen().pixels_per_inch();
    facts.MonitorCount = app->screen().monitor_count();
  }
  facts.KeyboardLayout = halvik::GetKeyboardLayoutName();
  facts.BrowserVersion = halvik::GetInternetExplorerVersion();
  return facts;
}

std::string TIssueReporter::GetSystemInformation() const {
  return "- App: " + product_ + " (Version " + version_ + ")\r\n- IDE: " + ide_ + "\r\n- OS: " + facts_.Os +
         "\r\n- Screen.PixelsPerInch: " + std::to_string(facts_.PixelsPerInch) +
         "\r\n- Screen.MonitorCount: " + std::to_string(facts_.MonitorCount) +
         "\r\n- Keyboard Layout: " + facts_.KeyboardLayout + "\r\n- IE: " + facts_.BrowserVersion + "\r\n";
}

std::string EncodeQueryParameter(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // A byte grows to at most three characters, so this covers the worst case without reallocating.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // Plain char may be signed, and a negative value would index outside kHex. The UTF-8 bytes C3
    // A9 become "%C3%A9": C3 >> 4 is 12, giving "C", and C3 & 15 is 3.
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string TIssueReporter::GetIssueUrl(const std::vector<std::string>& labels) const {
  // The blank lines under the first heading leave room for the user's steps. Encoding turns each
  // CR LF into "%0D%0A".
  std::string body = "## Steps to Reproduce\r\n\r\n\r\n## System Information\r\n" + GetSystemInformation();
  std::string url = new_issue_url_ + "?body=" + EncodeQueryParameter(body);
  if (!labels.empty()) {
    url += "&labels=";
    for (size_t i = 0; i < labels.size(); ++i) url += (i ? "," : "") + labels[i];
  }
  return url;
}

void TAboutBox::WebsiteClick() const { halvik::shell::ShellOpen(Website); }

std::string TAboutBox::Text() const {
  std::string text = Caption + "\n" + Title + "\n" + Website + "\n" + LegalNotice;
  if (!Credits.empty()) text += "\nCredits\n" + Credits;
  return text;
}

void TAboutBox::LoadCredits(const std::string& fileName) {
  // Binary mode keeps the line ends as they are in the file. When the file cannot be opened, the
  // return below leaves Credits as it was.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  Credits = text.str();
}

}  // namespace corvane
