/*
 * Runs the update cycle: a timer or the user starts a check, a worker waits for the answer, and
 * the main thread shows it and acts on the user's choice. Results cross from worker to main thread
 * only through the gate, which outlives the manager and turns queued work into nothing once the
 * manager is gone. The timer is off while a check runs and is started again only when the check
 * fails or finds nothing. The user's choice leads to a download, an installer start or a postponed
 * reminder, and the schedule is then saved.
 */
#include "features/update_manager.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "features/shell.h"
#include "foundation/log.h"
#include "host/application.h"
#include "kit/disposing.h"

namespace corvane {

namespace {

constexpr std::string_view kLogName = "Halvik.UpdateManager";

using halvik::ITask;
using halvik::lsp::TUpdateCheckMode;

host::MainLoop& main_loop() { return host::Application::current()->main_loop(); }

void show_message(const std::string& text) { host::Application::current()->dialogs().show_message(text); }

}  // namespace

// Shared by the manager and the continuations it hands out. The continuations hold it by
// shared_ptr, so they can still ask whether the manager is alive after it has been destroyed.
struct TUpdateManager::Gate {
  explicit Gate(host::MainLoop& l) : loop(l) {}
  // Queues fn for the main thread, where it runs unless the manager went.
  static void post(const std::shared_ptr<Gate>& gate, std::function<void()> fn) {
    gate->loop.post([gate, fn = std::move(fn)] {
      // Read without the lock because this runs on the main thread, the only one that writes
      // closed.
      if (!gate->closed) fn();
    });
  }
  // As post, then waits until fn ran or the manager went, so a waiting
  // worker never outlives a manager that is being freed.
  static void post_and_wait(const std::shared_ptr<Gate>& gate, std::function<void()> fn) {
    // On the heap because the waiter may leave when the gate closes while the queued closure,
    // which still writes the flag, has yet to run.
    auto ran = std::make_shared<bool>(false);  // under the lock
    gate->loop.post([gate, ran, fn = std::move(fn)] {
      if (!gate->closed) {
        // An exception must not skip the lines below: the flag would stay false and the worker
        // would wait until the manager is destroyed.
        try {
          fn();
        } catch (const std::exception& e) {
          halvik::Error(kLogName, std::string("The update check's result failed: ") + e.what(),
                        std::current_exception());
        }
      }
      std::lock_guard lock(gate->mutex);
      *ran = true;
      gate->changed.notify_all();
    });
    std::unique_lock lock(gate->mutex);
    // The condition is tested before sleeping, so a closure that finished before this line was
    // reached causes no wait.
    gate->changed.wait(lock, [&] { return *ran || gate->closed; });
  }

  host::MainLoop& loop;
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;  // written on the main thread under the lock

  // Setting the flag under the mutex keeps a worker from missing the wake-up between testing its
  // condition and going to sleep.
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
  }
};

std::shared_ptr<ITask<TUpdateCheckResponse>> TUpdateService::CheckForUpdatesAsync(
    const TUpdateCheckRequestParams& params, const halvik::TCancellationToken& token) {
  return client_.Connection().SendRequestAsync<TUpdateCheckRequestParams, TUpdateCheckResponse>(
      halvik::Contract<halvik::lsp::TUpdateCheckRequest>(), params, token);
}

std::shared_ptr<ITask<TUpdateDownloadResponse>> TUpdateService::DownloadUpdateAsync(
    const TUpdateDownloadParams& params, const halvik::TCancellationToken& token) {
  return client_.Connection().SendRequestAsync<TUpdateDownloadParams, TUpdateDownloadResponse>(
      halvik::Contract<halvik::lsp::TUpdateDownloadRequest>(), params, token);
}

TUpdateManager::TUpdateManager(std::shared_ptr<IUpdateService> service, std::string updatesDir,
                               std::string scheduleFileName, TUpdateViews views, TNow now)
    : service_(std::move(service)),
      updates_dir_(std::move(updatesDir)),
      schedule_file_(std::move(scheduleFileName)),
      timer_(main_loop(), kFirstInterval),
      views_(std::move(views)),
      now_(std::move(now)),
      gate_(std::make_shared<Gate>(main_loop())) {
  // The error_code overload reports a failed lookup as false instead of throwing; the schedule
  // then keeps its initial state.
  std::error_code ec;
  if (std::filesystem::exists(schedule_file_, ec)) schedule_.LoadFromFile(schedule_file_);
  timer_.on_timer = [this] { HandleTimer(); };
}

TUpdateManager::~TUpdateManager() {
  // Must come first: it releases waiting workers and disarms queued closures, which hold a plain
  // pointer to this manager and use the windows freed below.
  gate_->close();
  timer_.set_enabled(false);
  download_.reset();
  update_available_.reset();
}

void TUpdateManager::Start() {
  started_ = true;
  timer_.set_enabled(true);
}

void TUpdateManager::HandleTimer() {
  // Makes the timer fire once per check; HandleCheckResult decides whether it runs again.
  timer_.set_enabled(false);
  CheckForUpdates(false);
}

void TUpdateManager::CheckForUpdates(bool manual) {
  // An open window is brought forward instead of starting another check, which would replace the
  // response the user is looking at.
  if (update_available_ && update_available_->IsShowing()) {
    if (update_available_->IsMinimized())
      update_available_->Restore();
    else
      update_available_->View().Show();
    return;
  }
  if (download_ && download_->IsShowing()) {
    download_->Show();
    return;
  }
  // A manual check may come while the timer is counting; stopping it keeps an automatic check from
  // starting alongside.
  timer_.set_enabled(false);
  if (manual) schedule_.Reset(now_());
  std::error_code ec;
  // A failure here is ignored and the check goes on.
  std::filesystem::create_directories(updates_dir_, ec);

  TUpdateCheckRequestParams params;
  params.Mode = manual ? TUpdateCheckMode::Manual : TUpdateCheckMode::Auto;
  params.AutoDownload = options_.AutoDownload;
  params.UpdatesDir = updates_dir_;
  auto task = service_->CheckForUpdatesAsync(params, halvik::TCancellationToken::None());
  task->ContinueWith(
      [this, gate = gate_, manual](const std::shared_ptr<ITask<TUpdateCheckResponse>>& done) {
        // The worker itself never touches the manager. It captures the gate by value and passes
        // the pointer on to a closure that runs only while the gate is open.
        Gate::post_and_wait(gate, [this, done, manual] { HandleCheckResult(done, manual); });
      },
      true);
}

// Runs on the main thread. A manual check reports failure or "up to date" to the user, while an
// automatic one stays silent and only adjusts the timer.
void TUpdateManager::HandleCheckResult(const std::shared_ptr<ITask<TUpdateCheckResponse>>& task, bool manual) {
  if (auto failure = task->GetException()) {
    if (manual) {
      show_message(failure->ToString());
      timer_.set_interval(kRegularInterval);
    } else {
      // Not capped: 80 minutes become 160 before the next failure gives 2 hours.
      host::Millis interval = timer_.interval();
      // Doubles the wait after each failed automatic check while it is below the regular interval,
      // for instance from 20 to 40 minutes. A successful check ends the series by setting the
      // regular interval.
      timer_.set_interval(interval < kRegularInterval ? interval * 2 : kRegularInterval);
    }
    timer_.set_enabled(true);
    return;
  }
  timer_.set_interval(kRegularInterval);
  TUpdateCheckResponse response = task->GetResult();
  // Refers into the local response, which therefore has to stay alive to the end of the method.
  const auto& update = UpdateOf(response);
  if (!update) {
    if (manual) show_message(response.AppName + " (Version " + response.CurrentVersion + ") is up to date.");
    timer_.set_enabled(true);
    return;
  }
  // The timer stays off until a later check fails or finds nothing.
  if (manual || (options_.AutoCheck && schedule_.ShouldRemind(update->Version, now_()))) ShowUpdateAvailable(response);
}

void TUpdateManager::ShowUpdateAvailable(const TUpdateCheckResponse& response) {
  // Created on first use and then reused. The callback may hold this because the manager owns the
  // window.
  if (!update_available_) {
    update_available_ = std::make_unique<TfrmUpdateAvailable>(views_.UpdateAvailable());
    update_available_->OnUpdateAction = [this](const TUpdateCheckResponse& r, TUpdateAction action) {
      HandleUpdateAction(r, action);
    };
  }
  // The response goes in before Show, which takes the release notes from it.
  update_available_->SetUpdateResponse(response);
  update_available_->Show();
}

void TUpdateManager::HandleUpdateAction(const TUpdateCheckResponse& response, TUpdateAction action) {
  const auto& update = UpdateOf(response);
  // Holds for calls from the window, whose Close raises the event only when its response has an
  // update.
  ambrel::Assert(update.has_value(), "Update should be available");
  switch (action) {
    case TUpdateAction::Download:
      ShowDownloadForm(response.AppName, *update);
      break;
    case TUpdateAction::Install:
      schedule_.Reset(now_());
      SaveSchedule();
      // The window offers Install only when the response has an installer path, so the empty
      // fallback is not reached from there.
      halvik::shell::ShellOpen(response.VerifiedInstallerPath.value_or(""));
      break;
    case TUpdateAction::RemindLater:
      // The timer stays off, as after any check that found an update.
      schedule_.RemindLater(update->Version, now_());
      SaveSchedule();
      break;
  }
}

void TUpdateManager::ShowDownloadForm(const std::string& appName, const TUpdateInfo& info) {
  if (!download_) download_ = std::make_unique<TfrmDownloadUpdate>(views_.DownloadUpdate());
  // A fresh source for each download also serves as its identity: the continuation compares it
  // with the window's current one to tell whether its result still matters.
  auto source = halvik::TCancellationTokenSource::Create();
  download_->BeginDownload(appName + " Update");
  download_->CancellationTokenSource = source;
  download_->Show();

  TUpdateDownloadParams params;
  params.UpdatesDir = updates_dir_;
  params.Update = info;
  auto task = service_->DownloadUpdateAsync(params, source->GetToken());
  task->ContinueWith(
      [this, gate = gate_, source](const std::shared_ptr<ITask<TUpdateDownloadResponse>>& done) {
        // A download that was cancelled, or that a newer one replaced, shows
        // nothing more, even when its result arrives after the cancel.
        auto current = [this, source] {
          // Evaluated inside the posted closure, on the main thread, so a cancel or a newer
          // download that came in after posting still counts.
          return download_ && download_->CancellationTokenSource == source && !source->IsCancellationRequested();
        };
        // A task that neither completed nor carries an exception posts nothing, and the window
        // stays as it is.
        if (done->GetStatus() == halvik::TTaskStatus::RanToCompletion) {
          std::string path = done->GetResult().VerifiedInstallerPath;
          // Posts without waiting, since the path has been copied and the worker needs nothing
          // back.
          Gate::post(gate, [current, this, path] {
            if (current()) download_->DownloadCompleted(path);
          });
        } else if (done->GetException()) {
          Gate::post(gate, [current, this] {
            if (current()) download_->DownloadFailed("Failed to download update");
          });
        }
      },
      true);
  schedule_.Reset(now_());
  SaveSchedule();
}

void TUpdateManager::SaveSchedule() {
  // A schedule that cannot be written only forgets the reminder.
  try {
    schedule_.SaveToFile(schedule_file_);
  } catch (const std::exception& e) {
    halvik::Error(kLogName, std::string("Cannot save the update schedule: ") + e.what(), std::current_exception());
  }
}

void TUpdateFrame::Load() {
  // Without options the check boxes keep their values, and Save likewise does nothing.
  if (auto options = PageOptions()) {
    chkAutoCheck = options->Update().AutoCheck;
    chkAutoDownload = options->Update().AutoDownload;
  }
}

void TUpdateFrame::Save() {
  if (auto options = PageOptions()) {
    // The values are matched by position, automatic check first and automatic download second;
    // swapping them would still compile.
    options->SetUpdateOptions({chkAutoCheck, chkAutoDownload});
    options->Save();
  }
}

}  // namespace corvane
