/*
 * Tests the two update windows through recording views, which log what the windows tell them to
 * do. The first window takes an update response, shows it, and reports how it was closed as an
 * action. The second follows a download from its start to completion, failure or cancelling, and
 * asks before it cancels. Button clicks and title bar closes are called directly on the forms, so
 * no real window is needed.
 */
#include "features/update_dialogs.h"

#include <gtest/gtest.h>

#include "host/application.h"
#include "host/shell.h"
#include "update_views.h"

namespace corvane {
namespace {

using testing::RecordingDownloadView;
using testing::RecordingUpdateAvailableView;
using testing::ViewLog;

using testing::update_info;

// Builds a check result with fixed name and installed version. Pass {} for an update that is not
// offered; the installer path decides between the captions Install and Download.
TUpdateCheckResponse response(std::optional<TUpdateInfo> minor, std::optional<TUpdateInfo> major,
                              std::optional<std::string> installer = std::nullopt,
                              std::optional<std::string> notes = std::nullopt) {
  TUpdateCheckResponse r;
  r.AppName = "Corvane - Vantry";
  r.CurrentVersion = "1.1.0.2";
  r.MinorUpdate = std::move(minor);
  r.MajorUpdate = std::move(major);
  r.VerifiedInstallerPath = std::move(installer);
  r.ReleaseNotesHtmlPath = std::move(notes);
  return r;
}

const char* action_name(TUpdateAction a) {
  switch (a) {
    case TUpdateAction::Download: return "Download";
    case TUpdateAction::Install: return "Install";
    case TUpdateAction::RemindLater: return "RemindLater";
  }
  return "?";
}

// Owns a window and notes each reported action together with the version it concerns.
struct AvailableFixture {
  std::shared_ptr<ViewLog> log = std::make_shared<ViewLog>();
  TfrmUpdateAvailable form{std::make_unique<RecordingUpdateAvailableView>(log)};
  std::vector<std::string> events;
  AvailableFixture() {
    form.OnUpdateAction = [this](const TUpdateCheckResponse& r, TUpdateAction a) {
      // UpdateOf is dereferenced unchecked, so this relies on the window reporting nothing when
      // the response holds no update.
      events.push_back(std::string(action_name(a)) + " " + UpdateOf(r)->Version);
    };
  }
};

TEST(UpdateAvailableWindow, TheResponseFillsTheWindowAndTheWayItClosesIsTheAction) {
  // The three ways out of the window: its main button, the remind button and the title bar.
  enum class Close { Button, RemindMeLater, TitleBar };
  struct Case {
    const char* name;
    TUpdateCheckResponse response;
    Close close;
    std::string message, button;
    std::vector<std::string> events;
  };
  const std::string has_210 = "Corvane - Vantry 2.1.0.0 is available, you have 1.1.0.2";
  // Closing from the title bar counts as RemindLater, and a minor update wins over a major one
  // when both are offered.
  const Case cases[] = {
      {"installer", response(update_info("2.1.0.0"), {}, "/u/Setup.exe"), Close::Button, has_210, "Install",
       {"Install 2.1.0.0"}},
      {"no installer", response(update_info("2.1.0.0"), {}), Close::Button, has_210, "Download", {"Download 2.1.0.0"}},
      {"major only", response({}, update_info("3.0.0.0")), Close::Button,
       "Corvane - Vantry 3.0.0.0 is available, you have 1.1.0.2", "Download", {"Download 3.0.0.0"}},
      {"minor before major", response(update_info("2.1.0.0"), update_info("3.0.0.0")), Close::Button, has_210, "Download",
       {"Download 2.1.0.0"}},
      // Escape presses the cancel button.
      {"escape", response(update_info("2.1.0.0"), {}, "/u/Setup.exe"), Close::RemindMeLater, has_210, "Install",
       {"RemindLater 2.1.0.0"}},
      {"title bar", response(update_info("2.1.0.0"), {}, "/u/Setup.exe"), Close::TitleBar, has_210, "Install",
       {"RemindLater 2.1.0.0"}},
      // Without an update only the caption changes, and closing says nothing.
      {"no update", response({}, {}), Close::Button, "New update is available.", "Download", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AvailableFixture f;
    f.form.SetUpdateResponse(c.response);
    EXPECT_EQ(f.form.State().Caption, "Corvane - Vantry Update");
    EXPECT_EQ(f.form.State().Message, c.message);
    EXPECT_EQ(f.form.State().ButtonCaption, c.button);
    f.form.Show();
    EXPECT_TRUE(f.form.IsShowing());
    // Showing the window alone reports nothing; an action comes only with closing.
    EXPECT_TRUE(f.events.empty());
    switch (c.close) {
      case Close::Button: f.form.btnDownloadOrInstallClick(); break;
      case Close::RemindMeLater: f.form.btnRemindMeLaterClick(); break;
      case Close::TitleBar: f.form.Close(); break;
    }
    EXPECT_EQ(f.events, c.events);
    EXPECT_FALSE(f.form.IsShowing());
  }
}

TEST(UpdateAvailableWindow, EachShowingLoadsTheReleaseNotesOrABlankPage) {
  AvailableFixture f;
  // The constructor already presents the initial state, before any response is set.
  EXPECT_EQ(f.log->lines, (std::vector<std::string>{"present 'Software Update' 'New update is available.' [Download]"}));
  f.log->clear();
  f.form.SetUpdateResponse(response(update_info("2.1.0.0"), {}, {}, "/u/ReleaseNotes.html"));
  f.form.Show();
  f.form.Close();
  f.form.Show();
  // The notes are loaded again on the second showing although the response is unchanged.
  EXPECT_EQ(f.log->lines,
            (std::vector<std::string>{
                "present 'Corvane - Vantry Update' 'Corvane - Vantry 2.1.0.0 is available, you have 1.1.0.2' [Download]",
                "navigate /u/ReleaseNotes.html", "show", "hide", "navigate /u/ReleaseNotes.html", "show"}));
  f.log->clear();
  f.form.SetUpdateResponse(response(update_info("2.1.0.0"), {}));
  f.form.Show();
  EXPECT_EQ(f.log->lines.at(1), "navigate about:blank");
}

// The first showing ends with Install. If that choice were kept, closing the second one from the
// title bar would report Install for 2.2.0.0.
TEST(UpdateAvailableWindow, AReusedWindowForgetsItsLastChoiceAndMessage) {
  AvailableFixture f;
  f.form.SetUpdateResponse(response(update_info("2.1.0.0"), {}, "/u/Setup.exe"));
  f.form.Show();
  f.form.btnDownloadOrInstallClick();
  f.form.SetUpdateResponse(response(update_info("2.2.0.0"), {}));
  f.form.Show();
  f.form.Close();
  EXPECT_EQ(f.events, (std::vector<std::string>{"Install 2.1.0.0", "RemindLater 2.2.0.0"}));
  f.form.SetUpdateResponse(response({}, {}));
  EXPECT_EQ(f.form.State().Message, "New update is available.");
}

// Starts each test with a download in progress, its window showing and a token source the test can
// inspect. The application is created before the form because it supplies the dialogs the form
// asks through.
struct DownloadFixture {
  host::ManualClock clock;
  host::Application app{clock};
  std::shared_ptr<ViewLog> log = std::make_shared<ViewLog>();
  TfrmDownloadUpdate form{std::make_unique<RecordingDownloadView>(log)};
  std::shared_ptr<halvik::TCancellationTokenSource> source = halvik::TCancellationTokenSource::Create();
  DownloadFixture() {
    // The shell's call log is shared between tests, so calls left by an earlier one are dropped.
    host::shell().clear();
    form.BeginDownload("Corvane - Vantry Update");
    form.CancellationTokenSource = source;
    form.Show();
  }
  // The text of each dialog shown so far, in order; its length tells how often the user was asked.
  std::vector<std::string> questions() {
    std::vector<std::string> texts;
    for (const auto& shown : app.dialogs().shown()) texts.push_back(shown.text);
    return texts;
  }
};

TEST(DownloadWindow, DownloadingThenCompletedOffersTheInstaller) {
  DownloadFixture f;
  // A reference to the form's live state: the checks below see later changes without fetching it
  // again.
  const TDownloadUpdateState& s = f.form.State();
  EXPECT_EQ(s.Caption, "Corvane - Vantry Update");
  EXPECT_EQ(s.Message, "Downloading...");
  EXPECT_EQ(s.ProgressStyle, TProgressStyle::Marquee);
  EXPECT_FALSE(s.InstallEnabled);
  EXPECT_EQ(s.CancelButtonAction, "Cancel");
  // Install is disabled while the download runs.
  f.form.actInstallExecute();
  // Calling the action directly has no effect either: nothing is opened and the window stays.
  EXPECT_TRUE(host::shell().calls().empty());
  EXPECT_TRUE(f.form.IsShowing());

  f.form.DownloadCompleted("/u/Setup.exe");
  EXPECT_EQ(s.Message, "Download completed.");
  EXPECT_EQ(s.ProgressStyle, TProgressStyle::Normal);
  EXPECT_EQ(s.ProgressPosition, TfrmDownloadUpdate::kProgressMax);
  EXPECT_TRUE(s.InstallEnabled);
  EXPECT_TRUE(s.InstallFocused);
  EXPECT_EQ(s.CancelButtonAction, "Close");
  EXPECT_EQ(f.form.InstallerPath(), "/u/Setup.exe");
  f.form.actInstallExecute();
  EXPECT_EQ(host::shell().calls(), (std::vector<std::string>{"ShellExecute open /u/Setup.exe"}));
  EXPECT_FALSE(f.form.IsShowing());
  // Closing by way of Install is not a cancellation, so the token source stays untouched.
  EXPECT_FALSE(f.source->IsCancellationRequested());

  // The next download starts from the downloading state.
  f.form.BeginDownload("Other Update");
  EXPECT_EQ(s.Message, "Downloading...");
  EXPECT_FALSE(s.InstallEnabled);
  // The path of the finished download is cleared, so the next one cannot offer the old installer.
  EXPECT_EQ(f.form.InstallerPath(), "");
  EXPECT_EQ(f.log->lines.back(), "present 'Other Update' 'Downloading...'");
}

// The Cancel button and the title bar lead to the same question. No keeps the window and the
// download; Yes closes the window and requests cancellation.
TEST(DownloadWindow, CancelAsksFirstAndOnlyYesCancels) {
  DownloadFixture f;
  f.app.dialogs().script_answer(false);
  f.form.btnCancelClick();
  EXPECT_TRUE(f.form.IsShowing());
  EXPECT_FALSE(f.source->IsCancellationRequested());
  f.app.dialogs().script_answer(true);
  f.form.CloseFromTitleBar();
  EXPECT_FALSE(f.form.IsShowing());
  EXPECT_TRUE(f.source->IsCancellationRequested());
  EXPECT_EQ(f.questions(), (std::vector<std::string>{"Cacel the download?", "Cacel the download?"}));
}

// After a failure the button closes at once, while the title bar goes on asking as it did during
// the download.
TEST(DownloadWindow, AfterTheEndTheButtonClosesButTheTitleBarStillAsks) {
  DownloadFixture f;
  f.form.DownloadFailed("Failed to download update");
  EXPECT_EQ(f.form.State().Message, "Failed to download update");
  EXPECT_EQ(f.form.State().ProgressState, TProgressState::Error);
  EXPECT_EQ(f.form.State().CancelButtonAction, "Close");
  EXPECT_FALSE(f.form.State().InstallEnabled);
  f.form.CloseFromTitleBar();  // answered No
  EXPECT_TRUE(f.form.IsShowing());
  f.form.btnCancelClick();
  EXPECT_FALSE(f.form.IsShowing());
  // Only the title bar asked; the button added no second question.
  EXPECT_EQ(f.questions(), (std::vector<std::string>{"Cacel the download?"}));
  EXPECT_FALSE(f.source->IsCancellationRequested());
}

}  // namespace
}  // namespace corvane
