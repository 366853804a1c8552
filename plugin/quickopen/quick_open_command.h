#pragma once
// Joins the quick-open window to the bootstrapper's quick-open commands:
// each command shows the one window with its prefix, whose presenter runs
// a session on one view model over handlers that search the bootstrapper's
// languages. The bootstrapper owns the hook and with it these objects, so
// they go at unload.
#include <memory>
#include <string>

#include "features/bootstrapper.h"
#include "host/main_loop.h"
#include "quickopen/presenter.h"
#include "quickopen/quick_open.h"
#include "quickopen/quick_open_window.h"
#include "quickopen/view_model.h"

namespace corvane {

class TQuickOpenCommand {
public:
  TQuickOpenCommand(const TLanguages& languages, std::shared_ptr<ambrel::IImageService> images,
                    host::MainLoop& loop);
  ~TQuickOpenCommand();
  TQuickOpenCommand(const TQuickOpenCommand&) = delete;
  TQuickOpenCommand& operator=(const TQuickOpenCommand&) = delete;

  // Shows the window with the prefix, keeping the typed query when it
  // already shows.
  void Show(const std::string& prefix);

  // The one the last InstallQuickOpen made, while its bootstrapper lives.
  static std::weak_ptr<TQuickOpenCommand> Installed();

  const TQuickOpenHandlers& Handlers() const { return handlers_; }
  // The store the rows' icons come from.
  const std::shared_ptr<ambrel::IImageService>& Images() const { return images_; }
  TQuickOpenViewModel& ViewModel() const { return *view_model_; }
  TQuickOpenWindow& Window() { return window_; }
  TQuickOpenPresenter& Presenter() { return presenter_; }

private:
  std::shared_ptr<ambrel::IImageService> images_;
  TQuickOpenHandlers handlers_;
  std::shared_ptr<TQuickOpenViewModel> view_model_;
  TQuickOpenWindow window_;
  TQuickOpenPresenter presenter_;
};

// Installs the hook in the bootstrapper; the result expires when the
// bootstrapper goes. Main thread only.
std::weak_ptr<TQuickOpenCommand> InstallQuickOpen(TBootstrapper& bootstrapper);

}  // namespace corvane
