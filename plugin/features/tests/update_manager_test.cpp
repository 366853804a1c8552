/*
 * Tests the update manager from timer to window with a scripted service in place of the network.
 * Checks and downloads run as real tasks on worker threads, and their results come back through
 * posts to the main loop, which the tests pump themselves. Two separate times are under control: a
 * manual clock drives the check timer, and a date value drives the schedule of postponed versions.
 * The schedule file lies in a temporary folder, so tests can compare what is saved with what the
 * manager holds. The last test covers the settings frame on its own.
 */
#include "features/update_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "host/application.h"
#include "host/shell.h"
#include "temp_folder.h"
#include "update_views.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using halvik::TDateTime;
using halvik::lsp::TUpdateCheckMode;
using testing::ViewLog;

// Dates count in days, so kToday + 3 is three days later and the .5 is noon.
constexpr TDateTime kToday = 45726.5;  // 2025-03-10T12:00:00
constexpr host::Millis kMinute{60000};

using testing::update_info;

// A check result that offers one minor update; with an installer path it counts as already
// downloaded.
TUpdateCheckResponse offer(std::string version, std::optional<std::string> installer = std::nullopt) {
  TUpdateCheckResponse r;
  r.AppName = "Corvane - Vantry";
  r.CurrentVersion = "1.1.0.2";
  r.MinorUpdate = update_info(std::move(version));
  r.VerifiedInstallerPath = std::move(installer);
  return r;
}

TUpdateCheckResponse nothing_new() {
  TUpdateCheckResponse r;
  r.AppName = "Corvane - Vantry";
  r.CurrentVersion = "1.1.0.2";
  return r;
}

// Answers each check with the next scripted outcome (nothing new once the
// script is used up); a download waits until released.
class FakeUpdateService final : public IUpdateService {
public:
  // Without an error the response must be set, since the task dereferences it.
  struct Outcome {
    std::optional<TUpdateCheckResponse> response;
    std::string error;  // set: the request fails with it
  };

  std::shared_ptr<halvik::ITask<TUpdateCheckResponse>> CheckForUpdatesAsync(
      const TUpdateCheckRequestParams& params, const halvik::TCancellationToken&) override {
    // Recorded on the caller's thread before the task starts, so a test may read it without
    // waiting.
    checks.push_back(params);
    Outcome next{nothing_new(), {}};
    if (!script.empty()) {
      next = script.front();
      script.pop_front();
    }
    // The outcome is copied into the task, which runs after this call has returned and the script
    // has moved on.
    auto task = halvik::TTask<TUpdateCheckResponse>::Create([next]() -> TUpdateCheckResponse {
      if (!next.error.empty()) throw halvik::Exception(next.error);
      return *next.response;
    });
    task->Start();
    return task;
  }

  // The event and the failure flag are copied at the time of the call. Replacing them on the
  // service therefore affects later downloads only, not one that is already waiting.
  std::shared_ptr<halvik::ITask<TUpdateDownloadResponse>> DownloadUpdateAsync(
      const TUpdateDownloadParams& params, const halvik::TCancellationToken& token) override {
    downloads.push_back(params);
    auto task = halvik::TTask<TUpdateDownloadResponse>::Create(
        [release = release, fail = fail_download]() -> TUpdateDownloadResponse {
          // The wait is limited, so a download that is never released still ends.
          release->WaitFor(5000);
          if (fail) throw halvik::Exception("checksum mismatch");
          return {"/u/" + std::string("Setup.exe")};
        },
        token);
    task->Start();
    return task;
  }

  std::deque<Outcome> script;
  std::vector<TUpdateCheckRequestParams> checks;
  std::vector<TUpdateDownloadParams> downloads;
  // A manual reset event stays set once signalled; a test that wants a second download to wait
  // must put in a new one.
  std::shared_ptr<halvik::TManualResetEvent> release = std::make_shared<halvik::TManualResetEvent>(false);
  bool fail_download = false;
};

class UpdateManagerTest : public ::testing::Test {
protected:
  void SetUp() override { host::shell().clear(); }
  // The order matters: a waiting download is released first, then the manager goes, then the
  // workers are joined. No task is left running when the fixture's members are destroyed.
  void TearDown() override {
    service->release->SetEvent();
    manager.reset();
    halvik::CancelAndJoinWorkers();
  }

  // Creates the manager from the fixture's current options, so set these before the call. With
  // start false the timer is left off. The views write to logs the fixture shares, which stay
  // readable after the manager is gone.
  TUpdateManager& make(bool start = true) {
    TUpdateViews views{[this] { return std::make_unique<testing::RecordingUpdateAvailableView>(available); },
                       [this] { return std::make_unique<testing::RecordingDownloadView>(download); }};
    // The date is read through the fixture at each call, so a test moves time on by assigning
    // today.
    manager = std::make_unique<TUpdateManager>(service, folder.file("Updates"), schedule_file(), views,
                                               [this] { return today; });
    manager->ApplyOptions(options);
    if (start) manager->Start();
    return *manager;
  }
  std::string schedule_file() const { return folder.file("data/UpdateSchedule.ini"); }

  // Runs the main loop until every task ended and its result was handled.
  void settle() {
    auto limit = std::chrono::steady_clock::now() + 5s;
    do {
      app.main_loop().process_idle();
      // Workers are counted before posts. The other way round, a worker could post its result and
      // end between the two checks, and that result would be left unhandled.
      if (halvik::LiveWorkerCount() == 0 && app.main_loop().pending_posts() == 0) break;
      std::this_thread::sleep_for(1ms);
    } while (std::chrono::steady_clock::now() < limit);
    app.main_loop().process_idle();
  }
  // Moves the clock to the timer's next event and handles the check.
  host::Millis fire_timer() {
    auto due = manager->CheckTimer().due();
    EXPECT_TRUE(due.has_value());
    if (!due) return {};
    host::Millis waited = *due - clock.now();
    clock.advance(waited);
    settle();
    return waited;
  }
  std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const auto& shown : app.dialogs().shown()) texts.push_back(shown.text);
    return texts;
  }
  // False too when no window has been created yet.
  bool window_showing() const { return manager->UpdateAvailableForm() && manager->UpdateAvailableForm()->IsShowing(); }

  testing::TempFolder folder;
  host::ManualClock clock;
  host::Application app{clock};
  std::shared_ptr<FakeUpdateService> service = std::make_shared<FakeUpdateService>();
  std::shared_ptr<ViewLog> available = std::make_shared<ViewLog>();
  std::shared_ptr<ViewLog> download = std::make_shared<ViewLog>();
  TUpdateOptions options;
  TDateTime today = kToday;
  std::unique_ptr<TUpdateManager> manager;
};

TEST_F(UpdateManagerTest, FirstCheckAfterFiveMinutesThenFailuresDoubleTheWaitUpToTwoHours) {
  // Seven failures; the eighth check finds the script empty and gets the answer that nothing is
  // new.
  for (int i = 0; i < 7; ++i) service->script.push_back({{}, "no network"});
  make(false);
  EXPECT_FALSE(manager->CheckTimer().enabled());
  manager->Start();
  // Each entry is the wait before a check: 5 before the first, 10 after the first failure, 160
  // after the fifth, and 120 after the sixth and seventh.
  std::vector<int64_t> minutes;
  for (int i = 0; i < 8; ++i) minutes.push_back(fire_timer() / kMinute);
  // 160 minutes exceed the 2 hours before the next failure sets them.
  EXPECT_EQ(minutes, (std::vector<int64_t>{5, 10, 20, 40, 80, 160, 120, 120}));
  ASSERT_EQ(service->checks.size(), 8u);
  for (const auto& check : service->checks) {
    EXPECT_EQ(check.Mode, TUpdateCheckMode::Auto);
    EXPECT_TRUE(check.AutoDownload);
    EXPECT_EQ(check.UpdatesDir, folder.file("Updates"));
  }
  // Neither the fixture nor the service creates this folder; the manager does.
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("Updates")));
  // The 8th found nothing: every 2 hours from there, and nothing is shown.
  EXPECT_EQ(fire_timer() / kMinute, 120);
  // The seven failures were silent too, because automatic checks do not report errors.
  EXPECT_TRUE(messages().empty());
}

// Unlike an automatic check, a manual one reports both a result without news and an error, the
// latter with the service's own text.
TEST_F(UpdateManagerTest, AManualCheckSaysWhatItFoundOrWhyItFailed) {
  options.AutoDownload = false;
  service->script = {{nothing_new(), {}}, {{}, "The update service did not answer"}};
  make(false);
  manager->CheckForUpdates(true);
  settle();
  manager->CheckForUpdates(true);
  settle();
  EXPECT_EQ(messages(), (std::vector<std::string>{"Corvane - Vantry (Version 1.1.0.2) is up to date.",
                                                  "Task error.\r\nThe update service did not answer"}));
  ASSERT_EQ(service->checks.size(), 2u);
  EXPECT_EQ(service->checks[0].Mode, TUpdateCheckMode::Manual);
  EXPECT_FALSE(service->checks[0].AutoDownload);
  // A manual check arms the timer for 2 hours, even one that was never started.
  EXPECT_TRUE(manager->CheckTimer().enabled());
  EXPECT_EQ(manager->CheckTimer().interval(), TUpdateManager::kRegularInterval);
}

// The wait grows with the count: 3 days after the first postponement, 7 after the second, 10 after
// the third, each counted from the day it is made.
TEST_F(UpdateManagerTest, APostponedVersionWaitsItsDaysButAnotherShowsAtOnce) {
  service->script = {{offer("2.1.0.0"), {}}};
  make();
  manager->CheckForUpdates(true);
  settle();
  ASSERT_TRUE(window_showing());
  manager->UpdateAvailableForm()->btnRemindMeLaterClick();
  EXPECT_EQ(manager->Schedule().RemindCount, 1);
  EXPECT_DOUBLE_EQ(manager->Schedule().NextCheckTime, kToday + 3);
  // Saved; the timer stays off after a check that found an update.
  halvik::TUpdateSchedule saved;
  // Read into a fresh object, so this checks the file and not the manager's memory.
  saved.LoadFromFile(schedule_file());
  EXPECT_EQ(saved.LastRemindedVersion, "2.1.0.0");
  EXPECT_EQ(saved.RemindCount, 1);
  EXPECT_FALSE(manager->CheckTimer().enabled());

  // Two days on, an automatic check of the same version stays quiet and
  // the timer stays off.
  today = kToday + 2;
  service->script = {{offer("2.1.0.0"), {}}};
  manager->CheckForUpdates(false);
  settle();
  // The service was asked a second time; it is the schedule that keeps the window closed, not a
  // skipped check.
  EXPECT_EQ(service->checks.size(), 2u);
  EXPECT_FALSE(window_showing());
  EXPECT_FALSE(manager->CheckTimer().enabled());

  // After the third day it shows again; closing it from the title bar
  // postpones it a second time.
  today = kToday + 3.01;
  // A little over 14 minutes past the stored time of kToday + 3.
  service->script = {{offer("2.1.0.0"), {}}};
  manager->CheckForUpdates(false);
  settle();
  ASSERT_TRUE(window_showing());
  manager->UpdateAvailableForm()->Close();
  EXPECT_EQ(manager->Schedule().RemindCount, 2);
  EXPECT_DOUBLE_EQ(manager->Schedule().NextCheckTime, today + 7);

  EXPECT_FALSE(manager->CheckTimer().enabled());

  // Another version shows at once; postponing it counts on from there.
  service->script = {{offer("2.2.0.0"), {}}};
  manager->CheckForUpdates(false);
  settle();
  ASSERT_TRUE(window_showing());
  manager->UpdateAvailableForm()->btnRemindMeLaterClick();
  EXPECT_EQ(manager->Schedule().RemindCount, 3);
  EXPECT_EQ(manager->Schedule().LastRemindedVersion, "2.2.0.0");
  EXPECT_DOUBLE_EQ(manager->Schedule().NextCheckTime, today + 10);
  EXPECT_FALSE(manager->CheckTimer().enabled());
  EXPECT_EQ(service->checks.size(), 4u);
}

TEST_F(UpdateManagerTest, AManualCheckShowsAPostponedVersionAndResetsTheCount) {
  // Postponed three times already, with the next showing still nine days away. A manual check
  // ignores that.
  halvik::TUpdateSchedule postponed{kToday - 1, kToday + 9, "2.1.0.0", 3};
  // The manager does not exist yet, so the test creates the folder itself. The file must be in
  // place before make, which is how the count of 3 gets into the manager.
  std::filesystem::create_directories(folder.file("data"));
  postponed.SaveToFile(schedule_file());
  service->script = {{offer("2.1.0.0"), {}}};
  make();
  EXPECT_EQ(manager->Schedule().RemindCount, 3);
  manager->CheckForUpdates(true);
  settle();
  ASSERT_TRUE(window_showing());
  EXPECT_EQ(manager->Schedule().RemindCount, 0);
  // Reset in memory only.
  halvik::TUpdateSchedule saved;
  saved.LoadFromFile(schedule_file());
  EXPECT_EQ(saved.RemindCount, 3);
  manager->UpdateAvailableForm()->btnRemindMeLaterClick();
  EXPECT_EQ(manager->Schedule().RemindCount, 1);
  // Counting restarts at one, so the wait is 3 days again and not the 10 of a third postponement.
  EXPECT_DOUBLE_EQ(manager->Schedule().NextCheckTime, kToday + 3);
}

// The timer still fires and the service is still asked; the setting only decides whether an update
// found this way opens a window.
TEST_F(UpdateManagerTest, WithoutAutoCheckAnUpdateOpensNoWindowAndTheTimerStops) {
  options.AutoCheck = false;
  service->script = {{offer("2.1.0.0"), {}}};
  make();
  fire_timer();
  ASSERT_EQ(service->checks.size(), 1u);
  EXPECT_EQ(service->checks[0].Mode, TUpdateCheckMode::Auto);
  EXPECT_EQ(manager->UpdateAvailableForm(), nullptr);
  EXPECT_FALSE(manager->CheckTimer().enabled());
}

// No second request goes out while a window is open. A normal window is shown again, a minimized
// one restored.
TEST_F(UpdateManagerTest, WhileAWindowShowsACheckOnlyBringsItForward) {
  service->script = {{offer("2.1.0.0"), {}}};
  make();
  manager->CheckForUpdates(true);
  settle();
  ASSERT_TRUE(window_showing());
  // Drops the lines from opening the window, so only the effect of the next two checks remains.
  available->clear();
  manager->CheckForUpdates(true);
  available->minimized = true;
  manager->CheckForUpdates(true);
  settle();
  EXPECT_EQ(service->checks.size(), 1u);
  EXPECT_EQ(available->lines, (std::vector<std::string>{"show", "restore"}));

  // The same for the download window.
  manager->UpdateAvailableForm()->btnDownloadOrInstallClick();
  ASSERT_TRUE(download->showing);
  download->clear();
  manager->CheckForUpdates(true);
  EXPECT_EQ(download->lines, (std::vector<std::string>{"show"}));
  EXPECT_EQ(service->checks.size(), 1u);
}

TEST_F(UpdateManagerTest, InstallResetsAndSavesTheScheduleThenOpensTheInstaller) {
  // The second answer carries a verified installer, which turns the button from Download into
  // Install.
  service->script = {{offer("2.1.0.0"), {}}, {offer("2.1.0.0", "/u/Setup-2.1.0.0.exe"), {}}};
  make();
  manager->CheckForUpdates(true);
  settle();
  manager->UpdateAvailableForm()->btnRemindMeLaterClick();
  EXPECT_EQ(manager->Schedule().RemindCount, 1);

  // Past the three days of the first postponement, so the automatic check may show the window.
  today = kToday + 4;
  manager->CheckForUpdates(false);
  settle();
  ASSERT_TRUE(window_showing());
  EXPECT_EQ(manager->UpdateAvailableForm()->State().ButtonCaption, "Install");
  manager->UpdateAvailableForm()->btnDownloadOrInstallClick();
  EXPECT_EQ(host::shell().calls(), (std::vector<std::string>{"ShellExecute open /u/Setup-2.1.0.0.exe"}));
  halvik::TUpdateSchedule saved;
  saved.LoadFromFile(schedule_file());
  // 14 March at noon is kToday + 4, the time of the last check; the postponement is wiped from the
  // file.
  EXPECT_EQ(saved, (halvik::TUpdateSchedule{halvik::ScheduleTextToDateTime("2025-03-14T12:00:00"), 0, "", 0}));
  // The installer was already there, so nothing is downloaded.
  EXPECT_EQ(service->downloads.size(), 0u);
}

TEST_F(UpdateManagerTest, DownloadShowsItsProgressWindowAndItsEnd) {
  service->script = {{offer("2.1.0.0"), {}}, {offer("2.1.0.0"), {}}};
  make();
  manager->CheckForUpdates(true);
  settle();
  manager->UpdateAvailableForm()->btnDownloadOrInstallClick();
  // The request is made during the click itself, so no settle is needed here.
  ASSERT_EQ(service->downloads.size(), 1u);
  EXPECT_EQ(service->downloads[0].Update.Version, "2.1.0.0");
  EXPECT_EQ(service->downloads[0].UpdatesDir, folder.file("Updates"));
  // The manager keeps this window and uses it again, so the pointer stays valid for the second
  // download below.
  TfrmDownloadUpdate* form = manager->DownloadForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->State().Caption, "Corvane - Vantry Update");
  EXPECT_EQ(form->State().Message, "Downloading...");
  EXPECT_TRUE(std::filesystem::exists(schedule_file()));  // a download saves the reset schedule

  service->release->SetEvent();
  settle();
  EXPECT_EQ(form->State().Message, "Download completed.");
  EXPECT_EQ(form->InstallerPath(), "/u/Setup.exe");
  // The window has to be closed, or the next check would only bring it forward.
  form->btnCancelClick();  // now "Close"

  // A second, failing download reuses the window from its first state.
  service->release = std::make_shared<halvik::TManualResetEvent>(false);
  // Set before the click, because the service copies the flag when the download is requested.
  service->fail_download = true;
  manager->CheckForUpdates(true);
  settle();
  manager->UpdateAvailableForm()->btnDownloadOrInstallClick();
  EXPECT_EQ(manager->DownloadForm(), form);
  EXPECT_EQ(form->State().Message, "Downloading...");
  service->release->SetEvent();
  settle();
  // The window shows a general message; the text of the exception does not appear in it.
  EXPECT_EQ(form->State().Message, "Failed to download update");
  EXPECT_EQ(form->State().ProgressState, TProgressState::Error);
}

TEST_F(UpdateManagerTest, ACancelledDownloadShowsNothingMore) {
  service->script = {{offer("2.1.0.0"), {}}};
  make();
  manager->CheckForUpdates(true);
  settle();
  manager->UpdateAvailableForm()->btnDownloadOrInstallClick();
  TfrmDownloadUpdate* form = manager->DownloadForm();
  // The answer must be scripted before the close, which asks at once.
  app.dialogs().script_answer(true);
  form->CloseFromTitleBar();
  EXPECT_TRUE(form->CancellationTokenSource->IsCancellationRequested());
  // Lets the task end after the cancellation. Its outcome must not reach the window, so the
  // message stays as it was.
  service->release->SetEvent();
  settle();
  EXPECT_EQ(form->State().Message, "Downloading...");
  EXPECT_FALSE(form->IsShowing());
}

TEST_F(UpdateManagerTest, AResultThatArrivesAfterTheManagerWentIsDropped) {
  service->script = {{offer("2.1.0.0"), {}}};
  make();
  manager->CheckForUpdates(true);
  // The check's continuation waits for the main loop, which runs only after
  // the manager went.
  while (app.main_loop().pending_posts() == 0) std::this_thread::sleep_for(1ms);
  // The result is already posted at this point, so the continuation runs in settle with its
  // manager gone. An empty log shows that it created no window.
  manager.reset();
  settle();
  EXPECT_EQ(halvik::LiveWorkerCount(), 0u);
  EXPECT_TRUE(available->lines.empty());
}

// The frame works on the options set through SetPageOptions. It copies them in with Load and
// writes them back with Save.
TEST(UpdateFrame, LoadsAndSavesTheTwoSettings) {
  testing::TempFolder folder;
  auto options = std::make_shared<TCorvaneOptions>(folder.file("Settings.ini"));
  int changes = 0;
  options->OnUpdateOptionsChanged = [&](TCorvaneOptions&) { ++changes; };
  SetPageOptions(options);
  TUpdateFrame frame;
  // This is the first of the two counted changes; the first Save is the second.
  options->SetUpdateOptions({false, true});
  frame.Load();
  EXPECT_FALSE(frame.chkAutoCheck);
  EXPECT_TRUE(frame.chkAutoDownload);
  EXPECT_TRUE(frame.Validate());
  frame.chkAutoDownload = false;
  frame.Save();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(options->Update(), (TUpdateOptions{false, false}));
  EXPECT_NE(testing::TempFolder::read(folder.file("Settings.ini")).find("AutoDownload=0"), std::string::npos);
  frame.Save();  // unchanged: no event
  EXPECT_EQ(changes, 2);
  // The global would otherwise hold the options, whose handler refers to the local counter, after
  // the test.
  SetPageOptions(nullptr);
}

}  // namespace
}  // namespace corvane
