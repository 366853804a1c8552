#pragma once
// Views of the two update windows that write what they were asked into one
// shared log, and track whether the window shows; an offered version.
#include <memory>
#include <string>
#include <vector>

#include "features/update_dialogs.h"

namespace corvane::testing {

// An offered version with its installer's file name.
inline halvik::lsp::TUpdateInfo update_info(std::string version) {
  halvik::lsp::TUpdateInfo i;
  i.Version = std::move(version);
  i.FileName = "Setup.exe";
  return i;
}

struct ViewLog {
  std::vector<std::string> lines;
  bool showing = false;
  bool minimized = false;
  void clear() { lines.clear(); }
};

template <class Base>
class RecordingFormView : public Base {
public:
  explicit RecordingFormView(std::shared_ptr<ViewLog> log) : log_(std::move(log)) {}
  bool IsShowing() const override { return log_->showing; }
  bool IsMinimized() const override { return log_->minimized; }
  void Show() override {
    log_->showing = true;
    log_->lines.push_back("show");
  }
  void Restore() override {
    log_->minimized = false;
    log_->lines.push_back("restore");
  }
  void Hide() override {
    log_->showing = false;
    log_->lines.push_back("hide");
  }

protected:
  std::shared_ptr<ViewLog> log_;
};

class RecordingUpdateAvailableView final : public RecordingFormView<IUpdateAvailableView> {
public:
  using RecordingFormView::RecordingFormView;
  void Present(const TUpdateAvailableState& s) override {
    log_->lines.push_back("present '" + s.Caption + "' '" + s.Message + "' [" + s.ButtonCaption + "]");
  }
  void Navigate(const std::string& url) override { log_->lines.push_back("navigate " + url); }
};

class RecordingDownloadView final : public RecordingFormView<IDownloadUpdateView> {
public:
  using RecordingFormView::RecordingFormView;
  void Present(const TDownloadUpdateState& s) override {
    log_->lines.push_back("present '" + s.Caption + "' '" + s.Message + "'");
  }
};

}  // namespace corvane::testing
