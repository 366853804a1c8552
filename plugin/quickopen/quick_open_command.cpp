#include "quickopen/quick_open_command.h"

#include "host/application.h"
#include "kit/theming.h"

namespace corvane {
namespace {

std::weak_ptr<TQuickOpenCommand>& installed() {
  static std::weak_ptr<TQuickOpenCommand> command;
  return command;
}

}  // namespace

TQuickOpenCommand::TQuickOpenCommand(const TLanguages& languages, std::shared_ptr<ambrel::IImageService> images,
                                     host::MainLoop& loop)
    : images_(std::move(images)),
      handlers_(languages, images_),
      view_model_(TQuickOpenViewModel::Create(handlers_.Registry(), loop)),
      window_(loop),
      presenter_(window_, loop, &TQuickOpenWindow::MeasureText) {
  window_.SetPresenter(&presenter_);
  presenter_.SetViewModel(view_model_);
  // The rows' icons: indexes into the window's image list over the store.
  if (images_) presenter_.SetImageListProvider(images_->GetImageListProvider(window_));
}

TQuickOpenCommand::~TQuickOpenCommand() {
  // A session still open ends before its handlers go.
  window_.Close();
  window_.SetPresenter(nullptr);
}

void TQuickOpenCommand::Show(const std::string& prefix) { presenter_.Show(prefix); }

std::weak_ptr<TQuickOpenCommand> TQuickOpenCommand::Installed() { return installed(); }

std::weak_ptr<TQuickOpenCommand> InstallQuickOpen(TBootstrapper& bootstrapper) {
  // The bootstrapper's store, which holds the known images.
  auto command = std::make_shared<TQuickOpenCommand>(bootstrapper.Languages(), bootstrapper.ImageService(),
                                                     host::Application::current()->main_loop());
  // The hook owns the objects: they go with the bootstrapper, before the
  // languages they search.
  if (const auto& theming = bootstrapper.ThemingService()) theming->RegisterForm(command->Window());
  bootstrapper.SetQuickOpen([command](const std::string& prefix) { command->Show(prefix); });
  installed() = command;
  return command;
}

}  // namespace corvane
