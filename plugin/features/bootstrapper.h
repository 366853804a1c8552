#pragma once
// The plug-in's composition root and its entry point. The entry registers a
// loader wizard with the IDE and runs it; the loader creates the
// bootstrapper, which builds the services, starts the language extension
// and registers the menus, actions, key bindings and options pages.
// Releasing the wizard withdraws all of it and ends the server.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/delphi_extension.h"
#include "features/feedback.h"
#include "features/go_to_actions.h"
#include "features/peek_definition.h"
#include "features/languages.h"
#include "features/main_data_module.h"
#include "features/options.h"
#include "features/update_manager.h"
#include "foundation/log_file_appender.h"
#include "foundation/utils.h"
#include "kit/extension.h"
#include "kit/key_binding.h"
#include "kit/known_images.h"
#include "kit/theming.h"
#include "lsp/launcher.h"

namespace corvane {

using halvik::PathStyle;

// The legal notice of the plug-in's description and of its About window.
inline constexpr const char* kLegalNotice = "Copyright (c) 2025 Halvik. All rights reserved.";

// The per-user folders and files: the data folder is the local application
// data folder followed by "Halvik/Corvane/1.0/". The "Of" forms are pure.
struct TLocations {
  static std::string DataDirOf(std::string_view localAppData, PathStyle style);
  static std::string LogsDirOf(std::string_view dataDir, PathStyle style);

  static std::string DataDir();
  static std::string LogsDir();
  static std::string ClientLogFile();
  static std::string ServerLogFile();
  static std::string SettingsFile();
  static std::string UpdateScheduleFile();
  static std::string UpdatesDir();
};

// The folder above the one that holds the module, with a separator at the
// end: "R\x\Corvane370.dll" gives "R\".
std::string PluginRootDir(std::string_view modulePath, PathStyle style);

// The server's argument vector: the executable under the root's "bin"
// folder, then "lsp", the log file in the logs folder and the log level.
std::vector<std::string> ServerArguments(std::string_view rootDir, std::string_view logsDir, PathStyle style);
// The same as one command line: the executable unquoted, the log file quoted.
std::string ServerCommandLineText(const std::vector<std::string>& arguments);

// A bitmap resource of the plug-in's module; a failed load is swallowed and
// gives an empty bitmap.
std::shared_ptr<ide::Graphic> LoadBitmapResource(std::string_view name);

// What the host tells the plug-in about the module it loaded: its path and
// how server connections are made (null: pipes to a child process).
struct TPluginModule {
  std::string Path;
  halvik::TJsonRpcConnectionFactory* ConnectionFactory = nullptr;
  // Loaded as a runtime package rather than as the library.
  bool IsPackage = false;
};
void SetPluginModule(TPluginModule module);
const TPluginModule& PluginModule();

class TBootstrapper final : public ambrel::TExtension {
public:
  static std::string ExtensionId() { return "Halvik.Corvane-Vantry"; }
  static std::string ExtensionName() { return "Corvane 2025 - Vantry"; }

  TBootstrapper();
  ~TBootstrapper() override;

  void Activate(const ambrel::ExtensionContext& context) override;

  // Stops and starts the language extension; a new extension and server.
  // Raises when the new server cannot be launched; none runs then.
  void RestartServer();

  // Null while stopped or when the server could not be launched.
  TDelphiExtension* LanguageExtension() const { return client_.get(); }
  const std::vector<std::string>& ServerArgumentVector() const { return server_arguments_; }
  TCorvaneOptions* Options() const { return options_.get(); }
  TLanguages& Languages() { return languages_; }
  TCorvaneMainDataModule& DataModule() { return data_module_; }
  const std::shared_ptr<ambrel::IKeyBindingService>& KeyBindingService() const { return key_bindings_; }
  const std::shared_ptr<ambrel::ICommandService>& CommandService() const { return commands_; }
  bool HasEditorMenu() const { return editor_menu_ != nullptr; }
  // The forms' theme and the one store of icons, filled with the known
  // images of the current theme; null before activation.
  const std::shared_ptr<ambrel::IThemingService>& ThemingService() const { return theming_; }
  const std::shared_ptr<ambrel::IImageService>& ImageService() const { return images_; }

  // Null while the language extension is stopped.
  TUpdateManager* UpdateManager() const { return update_manager_.get(); }
  // The views of the update windows a new update manager gets; empty
  // factories give stand-ins that only know whether they show.
  void SetUpdateViews(TUpdateViews views) { update_views_ = std::move(views); }

  // The command handlers.
  void GoToDefinition();
  // Pops the symbol commands up at the caret of the current edit view.
  void NavigateTo();
  // The IDE's options dialog on the plug-in's page or its shortcuts page.
  void ShowOptions();
  void ShowShortcutsOptions();
  // The quick-open window lives above this layer: it hands in how to show
  // it with a query prefix ("" files, "/" projects, "@" symbols in the
  // editor, ":" lines, "#" symbols in the workspace). Without one the
  // quick-open commands do nothing.
  using TQuickOpenShow = std::function<void(const std::string& prefix)>;
  void SetQuickOpen(TQuickOpenShow show) { quick_open_ = std::move(show); }
  void ShowQuickOpen(const std::string& prefix);
  // A manual check; without a server it says so.
  void CheckForUpdates();
  bool CanShowSymbolActions() const;

  // What the splash screen and the About box show.
  ambrel::TPluginInfo GetPluginInfo() const;
  // The IDE as the issue report names it: its version, its language when
  // known, and the file version of its executable.
  std::string GetIdeDescription() const;
  // The address "Report Issue" opens.
  std::string IssueReportUrl() const;
  // The About window's texts; the credits come from "Credits.md" in the root.
  TAboutBox AboutBox() const;

  // Where the go-to commands show hints and peek results; the defaults
  // show hints in the current editor and keep the last results; null gives
  // the default back. The bootstrapper keeps the peek window until it goes.
  void SetHintService(std::shared_ptr<ITextEditorHintService> hints);
  void SetPeekView(std::shared_ptr<IPeekDefinitionView> view);
  IPeekDefinitionView& PeekView() const { return *peek_view_; }
  // Runs one of the go-to commands on the current edit view.
  void RunDefinitionCommand(std::string_view commandId);

  // The live bootstrapper, or null.
  static TBootstrapper* Instance();

private:
  void StartLanguageExtension();
  void StopLanguageExtension();
  // The known images for the theme the theming service says is current.
  void InitializeKnownImages();
  void AddEditorMenu();
  void RemoveEditorMenu();
  void EditorOptionsChanged();
  void KeyBindingsChanged();
  void UpdateOptionsChanged();
  void StartUpdateManager();
  // True while a server runs; otherwise tells the user why not.
  bool RequireServer() const;
  void BindActionHandlers();
  // Runs fn on the main loop unless this bootstrapper (or its extension)
  // went in the meantime.
  std::function<void(std::function<void()>)> QueueWhileAlive();

  std::string root_dir_;
  std::string version_;
  // "Corvane_24x24" and "Corvane_48x48", for the splash screen and the About box.
  ide::GraphicArray icons_;
  std::vector<std::string> server_arguments_;
  std::unique_ptr<halvik::lsp::TPipeJsonRpcConnectionFactory> own_factory_;
  std::unique_ptr<halvik::lsp::TLanguageServerLauncher> launcher_;
  std::unique_ptr<halvik::TNonBlockingFileAppender> log_appender_;
  TCorvaneMainDataModule data_module_;
  TLanguages languages_;
  std::shared_ptr<TCorvaneOptions> options_;
  std::shared_ptr<ambrel::ICommandService> commands_;
  std::shared_ptr<ambrel::IKeyBindingService> key_bindings_;
  std::shared_ptr<ambrel::IThemingService> theming_;
  std::shared_ptr<ambrel::IImageService> images_;
  ambrel::TdmCodeKnownImages known_images_;
  ambrel::TThemeChangedEvent theme_changed_;
  std::unique_ptr<TDelphiExtension> client_;
  // Why the last start failed; empty while a server runs.
  std::string launch_failure_;
  std::unique_ptr<TUpdateManager> update_manager_;
  TUpdateViews update_views_;
  std::shared_ptr<ITextEditorHintService> hints_;
  std::shared_ptr<IPeekDefinitionView> peek_view_;
  std::unique_ptr<TPeekDefinitions> peek_;
  TQuickOpenShow quick_open_;
  ambrel::Disposable editor_menu_;
  ambrel::Disposable keyboard_binding_;
  // Reset at every stop and at destruction: queued work holding a weak
  // copy then does nothing.
  std::shared_ptr<int> alive_;
};

// The body of the entry the IDE calls (InitWizard, quickopen/wizard.h,
// which installs the windows of the layer above): services must be the
// IDE's own. Registers the loader with register_wizard and runs it when that
// accepted it, then hands the new bootstrapper to install; false on any
// failure (a server that cannot be launched ends activation), which goes to
// the IDE's exception handler.
using TWizardRegisterProc = std::function<bool(const std::shared_ptr<ide::IOTAWizard>&)>;
using TBootstrapperInstall = std::function<void(TBootstrapper&)>;
bool RunWizardEntry(ide::Ide* services, const TWizardRegisterProc& register_wizard,
                    const TBootstrapperInstall& install);

}  // namespace corvane
