#pragma once
// The Object Pascal language support: activating registers the language
// configuration, launches the server, runs the handshake, registers the
// seven server-backed providers for "pascal" and starts the workspace
// synchronisation; destroying withdraws all of it and shuts the server down.
#include <memory>
#include <string>
#include <vector>

#include "features/language_adapters.h"
#include "features/languages.h"
#include "kit/extension.h"
#include "kit/workspace_sync.h"
#include "lsp/launcher.h"

namespace corvane {

class TDelphiExtension {
public:
  TDelphiExtension(TLanguages& languages, halvik::lsp::ILanguageServerLauncher& launcher,
                   std::vector<std::string> commandLine);
  // Disposes the registrations in reverse order, frees the synchronisation,
  // then sends "shutdown" and "exit", ignoring failures.
  ~TDelphiExtension();
  TDelphiExtension(const TDelphiExtension&) = delete;
  TDelphiExtension& operator=(const TDelphiExtension&) = delete;

  // A failure of Launch reaches the caller; a failed handshake is shown as
  // an error dialog and leaves the extension without providers.
  void Activate();

  // Null before Activate.
  TLanguageClient* Client() const { return client_.get(); }
  ambrel::TWorkspaceSync* WorkspaceSync() const { return workspace_sync_.get(); }

  // The configuration registered for "pascal".
  static TLanguageConfiguration PascalConfiguration();

private:
  halvik::lsp::ILanguageServerLauncher& launcher_;
  TLanguages& languages_;
  std::vector<std::string> command_line_;
  ambrel::ExtensionContext context_;
  std::unique_ptr<TLanguageClient> client_;
  std::unique_ptr<ambrel::TWorkspaceSync> workspace_sync_;
};

}  // namespace corvane
