#pragma once
// Joins the quick-open window to the bootstrapper's quick-open commands:
// each command opens a session on one view model with its prefix, over
// handlers that search the bootstrapper's languages. The bootstrapper owns
// the hook and with it these objects, so they go at unload.
#include <memory>
#include <string>

#include "features/bootstrapper.h"
#include "host/main_loop.h"
#include "quickopen/quick_open.h"
#include "quickopen/view_model.h"

namespace corvane {

class TQuickOpenCommand {
public:
  TQuickOpenCommand(const TLanguages& languages, std::shared_ptr<ambrel::IImageService> images,
                    host::MainLoop& loop);
  TQuickOpenCommand(const TQuickOpenCommand&) = delete;
  TQuickOpenCommand& operator=(const TQuickOpenCommand&) = delete;

  // Starts a new session with the prefix, leaving any open one first.
  void Show(const std::string& prefix);

  // The one the last InstallQuickOpen made, while its bootstrapper lives.
  static std::weak_ptr<TQuickOpenCommand> Installed();

  const TQuickOpenHandlers& Handlers() const { return handlers_; }
  // The store the rows' icons come from.
  const std::shared_ptr<ambrel::IImageService>& Images() const { return images_; }
  TQuickOpenViewModel& ViewModel() const { return *view_model_; }

private:
  std::shared_ptr<ambrel::IImageService> images_;
  TQuickOpenHandlers handlers_;
  std::shared_ptr<TQuickOpenViewModel> view_model_;
};

// Installs the hook in the bootstrapper; the result expires when the
// bootstrapper goes. Main thread only.
std::weak_ptr<TQuickOpenCommand> InstallQuickOpen(TBootstrapper& bootstrapper);

// The plug-in's entry: the bootstrapper's own, then quick open and the peek
// window installed in the bootstrapper it created.
bool InitPluginWizard(ide::Ide* services, const TWizardRegisterProc& register_wizard);

}  // namespace corvane
