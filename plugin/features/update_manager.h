#pragma once
// When the plug-in asks the server for a newer version, and what it does
// with the answer: the check timer with its retries, the reminder schedule
// of postponed versions, the two update windows and the "Update" options
// page. The server does the real work of both requests.
#include <functional>
#include <memory>
#include <string>

#include "features/options.h"
#include "features/update_dialogs.h"
#include "foundation/threading.h"
#include "foundation/update_schedule.h"
#include "host/timer.h"
#include "lsp/client.h"

namespace corvane {

using halvik::lsp::TUpdateCheckRequestParams;
using halvik::lsp::TUpdateDownloadParams;
using halvik::lsp::TUpdateDownloadResponse;

class IUpdateService {
public:
  virtual ~IUpdateService() = default;
  virtual std::shared_ptr<halvik::ITask<TUpdateCheckResponse>> CheckForUpdatesAsync(
      const TUpdateCheckRequestParams& params, const halvik::TCancellationToken& token) = 0;
  virtual std::shared_ptr<halvik::ITask<TUpdateDownloadResponse>> DownloadUpdateAsync(
      const TUpdateDownloadParams& params, const halvik::TCancellationToken& token) = 0;
};

// The two requests over the language client's connection.
class TUpdateService final : public IUpdateService {
public:
  explicit TUpdateService(halvik::lsp::TLanguageClient& client) : client_(client) {}
  std::shared_ptr<halvik::ITask<TUpdateCheckResponse>> CheckForUpdatesAsync(
      const TUpdateCheckRequestParams& params, const halvik::TCancellationToken& token) override;
  std::shared_ptr<halvik::ITask<TUpdateDownloadResponse>> DownloadUpdateAsync(
      const TUpdateDownloadParams& params, const halvik::TCancellationToken& token) override;

private:
  halvik::lsp::TLanguageClient& client_;
};

// Makes the windows' views when a window is first needed.
struct TUpdateViews {
  std::function<std::unique_ptr<IUpdateAvailableView>()> UpdateAvailable;
  std::function<std::unique_ptr<IDownloadUpdateView>()> DownloadUpdate;
};

class TUpdateManager {
public:
  static constexpr host::Millis kFirstInterval{300000};
  static constexpr host::Millis kRegularInterval{7200000};
  using TNow = std::function<halvik::TDateTime()>;

  // Reads the schedule when its file exists; the timer starts disabled.
  TUpdateManager(std::shared_ptr<IUpdateService> service, std::string updatesDir, std::string scheduleFileName,
                 TUpdateViews views, TNow now = halvik::LocalNow);
  // Frees the timer and both windows; a check still on its way is dropped.
  ~TUpdateManager();
  TUpdateManager(const TUpdateManager&) = delete;
  TUpdateManager& operator=(const TUpdateManager&) = delete;

  void ApplyOptions(const TUpdateOptions& options) { options_ = options; }
  // Enables the timer.
  void Start();
  // The command runs it with manual set, the timer without.
  void CheckForUpdates(bool manual);
  // Starts a download of info and shows the download window.
  void ShowDownloadForm(const std::string& appName, const TUpdateInfo& info);

  const halvik::TUpdateSchedule& Schedule() const { return schedule_; }
  const TUpdateOptions& Options() const { return options_; }
  const host::Timer& CheckTimer() const { return timer_; }
  bool Started() const { return started_; }
  // Null until first shown.
  TfrmUpdateAvailable* UpdateAvailableForm() const { return update_available_.get(); }
  TfrmDownloadUpdate* DownloadForm() const { return download_.get(); }

private:
  struct Gate;
  void HandleTimer();
  void HandleCheckResult(const std::shared_ptr<halvik::ITask<TUpdateCheckResponse>>& task, bool manual);
  void ShowUpdateAvailable(const TUpdateCheckResponse& response);
  void HandleUpdateAction(const TUpdateCheckResponse& response, TUpdateAction action);
  void SaveSchedule();

  std::shared_ptr<IUpdateService> service_;
  std::string updates_dir_;
  std::string schedule_file_;
  host::Timer timer_;
  TUpdateOptions options_;
  halvik::TUpdateSchedule schedule_;
  TUpdateViews views_;
  TNow now_;
  bool started_ = false;
  std::unique_ptr<TfrmUpdateAvailable> update_available_;
  std::unique_ptr<TfrmDownloadUpdate> download_;
  // Shared with the continuations on their way to the main thread; closed
  // when the manager goes.
  std::shared_ptr<Gate> gate_;
};

// The "Update" options page; it reaches the options through PageOptions().
class TUpdateFrame final : public TBaseOptionsFrame {
public:
  static constexpr const char* kAutoCheckCaption = "Check for updates automatically";
  static constexpr const char* kAutoDownloadCaption = "Download updates automatically";

  void Load() override;
  void Save() override;

  bool chkAutoCheck = true;
  bool chkAutoDownload = true;
};

}  // namespace corvane
