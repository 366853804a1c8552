#pragma once
// The two windows of the update flow as models over abstract views: the
// update-available window, which offers to download, install or postpone an
// update, and the download window, which shows a download in progress and
// then offers its installer. Neither talks to the server; the update manager
// fills them and receives the user's choice.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/threading.h"
#include "lsp/messages.h"

namespace corvane {

using halvik::lsp::TUpdateCheckResponse;
using halvik::lsp::TUpdateInfo;

// MinorUpdate when it has a value, else MajorUpdate.
const std::optional<TUpdateInfo>& UpdateOf(const TUpdateCheckResponse& response);
inline bool HasUpdate(const TUpdateCheckResponse& response) { return UpdateOf(response).has_value(); }

// What both windows drive of their form.
class IFormView {
public:
  virtual ~IFormView() = default;
  virtual bool IsShowing() const = 0;
  virtual bool IsMinimized() const = 0;
  // Shows the window, not modally, or brings it forward.
  virtual void Show() = 0;
  // Back to the normal window state from minimized.
  virtual void Restore() = 0;
  virtual void Hide() = 0;
};

enum class TUpdateAction : uint8_t { Download, Install, RemindLater };

struct TUpdateAvailableState {
  std::string Caption = "Software Update";
  std::string Message = "New update is available.";
  std::string ButtonCaption = "Download";
};

class IUpdateAvailableView : public IFormView {
public:
  virtual void Present(const TUpdateAvailableState& state) = 0;
  // The release-notes view goes to a local file or "about:blank".
  virtual void Navigate(const std::string& url) = 0;
};

class TfrmUpdateAvailable {
public:
  using TUpdateActionEvent = std::function<void(const TUpdateCheckResponse&, TUpdateAction)>;

  explicit TfrmUpdateAvailable(std::unique_ptr<IUpdateAvailableView> view);

  // Fills caption, message and button; a new response starts without a
  // chosen action.
  void SetUpdateResponse(const TUpdateCheckResponse& response);
  // Loads the release notes, then shows the window.
  void Show();
  void btnDownloadOrInstallClick();
  // Also what Escape does: the button is the cancel button.
  void btnRemindMeLaterClick();
  // The title bar's close button or the system menu.
  void Close();

  bool IsShowing() const { return view_->IsShowing(); }
  bool IsMinimized() const { return view_->IsMinimized(); }
  void Restore() { view_->Restore(); }
  const TUpdateAvailableState& State() const { return state_; }
  IUpdateAvailableView& View() { return *view_; }

  // Raised once per close when the shown response has an update.
  TUpdateActionEvent OnUpdateAction;

private:
  std::unique_ptr<IUpdateAvailableView> view_;
  TUpdateAvailableState state_;
  TUpdateCheckResponse response_;
  bool has_installer_ = false;
  std::optional<TUpdateAction> chosen_;
};

enum class TProgressStyle : uint8_t { Marquee, Normal };
enum class TProgressState : uint8_t { Normal, Error };

struct TDownloadUpdateState {
  std::string Caption = "Software Update";
  std::string Message = "Downloading...";
  TProgressStyle ProgressStyle = TProgressStyle::Marquee;
  TProgressState ProgressState = TProgressState::Normal;
  // The bar's position, from its minimum 1 up to its maximum 100.
  int ProgressPosition = 1;
  bool InstallEnabled = false;
  // "Cancel" while downloading, "Close" afterwards.
  std::string CancelButtonAction = "Cancel";
  bool InstallFocused = false;
};

class IDownloadUpdateView : public IFormView {
public:
  virtual void Present(const TDownloadUpdateState& state) = 0;
};

class TfrmDownloadUpdate {
public:
  static constexpr int kProgressMax = 100;
  static constexpr const char* kCancelQuestion = "Cacel the download?";

  explicit TfrmDownloadUpdate(std::unique_ptr<IDownloadUpdateView> view);

  // Puts the window back into its downloading state with the caption.
  void BeginDownload(const std::string& caption);
  void Show() { view_->Show(); }
  void DownloadCompleted(const std::string& installerPath);
  void DownloadFailed(const std::string& message);

  // The actions behind the two buttons; the title bar's close button and
  // Alt+F4 run actCancel.
  void actCancelExecute();
  void actCloseExecute() { view_->Hide(); }
  void actInstallExecute();
  // The button bound to Cancel or Close, as the user presses it.
  void btnCancelClick();
  void CloseFromTitleBar() { actCancelExecute(); }

  bool IsShowing() const { return view_->IsShowing(); }
  const TDownloadUpdateState& State() const { return state_; }
  const std::string& InstallerPath() const { return installer_path_; }
  IDownloadUpdateView& View() { return *view_; }

  // Set by the manager before each download.
  std::shared_ptr<halvik::ICancellationTokenSource> CancellationTokenSource;

private:
  void present() { view_->Present(state_); }

  std::unique_ptr<IDownloadUpdateView> view_;
  TDownloadUpdateState state_;
  std::string installer_path_;
};

}  // namespace corvane
