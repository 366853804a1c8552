/*
 * Keeps the state of the two update windows and pushes it whole to a view after a change, so the
 * view never has to work anything out. The update-available window is filled with a response,
 * shown, and on closing hands one action to its listener. The download window goes from
 * BeginDownload to either DownloadCompleted or DownloadFailed, and that state decides what its
 * buttons do.
 */
#include "features/update_dialogs.h"

#include "features/shell.h"
#include "host/application.h"

namespace corvane {

// Returns a reference into the response, so the response must outlive it; binding the result of a
// temporary would dangle.
const std::optional<TUpdateInfo>& UpdateOf(const TUpdateCheckResponse& response) {
  return response.MinorUpdate ? response.MinorUpdate : response.MajorUpdate;
}

TfrmUpdateAvailable::TfrmUpdateAvailable(std::unique_ptr<IUpdateAvailableView> view) : view_(std::move(view)) {
  view_->Present(state_);
}

void TfrmUpdateAvailable::SetUpdateResponse(const TUpdateCheckResponse& response) {
  response_ = response;
  // A reused window starts afresh: no choice, nor message, of its last use.
  chosen_.reset();
  state_ = TUpdateAvailableState{};
  state_.Caption = response.AppName + " Update";
  // Kept beside the caption so that the button's text and the action a click sends come from the
  // same test.
  has_installer_ = response.VerifiedInstallerPath.has_value();
  state_.ButtonCaption = has_installer_ ? "Install" : "Download";
  if (const auto& update = UpdateOf(response))
    state_.Message = response.AppName + " " + update->Version + " is available, you have " + response.CurrentVersion;
  view_->Present(state_);
}

void TfrmUpdateAvailable::Show() {
  // Navigating even without notes replaces the page left from an earlier response.
  view_->Navigate(response_.ReleaseNotesHtmlPath.value_or("about:blank"));
  view_->Show();
}

void TfrmUpdateAvailable::btnDownloadOrInstallClick() {
  chosen_ = has_installer_ ? TUpdateAction::Install : TUpdateAction::Download;
  Close();
}

void TfrmUpdateAvailable::btnRemindMeLaterClick() {
  chosen_ = TUpdateAction::RemindLater;
  Close();
}

void TfrmUpdateAvailable::Close() {
  // As the form's OnClose: the event comes first, then the window hides.
  TUpdateAction action = chosen_.value_or(TUpdateAction::RemindLater);
  // The listener runs while this window still shows, so a download window it opens appears before
  // this one goes.
  if (HasUpdate(response_) && OnUpdateAction) OnUpdateAction(response_, action);
  view_->Hide();
}

TfrmDownloadUpdate::TfrmDownloadUpdate(std::unique_ptr<IDownloadUpdateView> view) : view_(std::move(view)) {
  present();
}

void TfrmDownloadUpdate::BeginDownload(const std::string& caption) {
  state_ = TDownloadUpdateState{};
  state_.Caption = caption;
  installer_path_.clear();
  present();
}

void TfrmDownloadUpdate::DownloadCompleted(const std::string& installerPath) {
  installer_path_ = installerPath;
  state_.Message = "Download completed.";
  state_.ProgressStyle = TProgressStyle::Normal;
  state_.ProgressPosition = kProgressMax;
  state_.InstallEnabled = true;
  state_.CancelButtonAction = "Close";
  state_.InstallFocused = true;
  present();
}

void TfrmDownloadUpdate::DownloadFailed(const std::string& message) {
  state_.Message = message;
  state_.ProgressState = TProgressState::Error;
  state_.CancelButtonAction = "Close";
  present();
}

void TfrmDownloadUpdate::actCancelExecute() {
  if (!host::Application::current()->dialogs().ask_yes_no(kCancelQuestion)) return;
  // Cancelling first makes the manager drop a result that arrives later.
  if (CancellationTokenSource) CancellationTokenSource->Cancel();
  view_->Hide();
}

void TfrmDownloadUpdate::actInstallExecute() {
  // A disabled action does not run.
  if (!state_.InstallEnabled) return;
  halvik::shell::ShellOpen(installer_path_);
  view_->Hide();
}

void TfrmDownloadUpdate::btnCancelClick() {
  // The button's text is also the switch: after completion or failure it closes without asking.
  if (state_.CancelButtonAction == "Close")
    actCloseExecute();
  else
    actCancelExecute();
}

}  // namespace corvane
