/*
 * Wires the plug-in into the IDE and takes it out again. RunWizardEntry registers and executes the
 * wizard; Activate then sets up logging, options and services, launches the server, and only after
 * that registers menus, key bindings and option pages. The symbol actions bound there check that a
 * server runs and reach it through languages_. A restart replaces the extension and the update
 * manager but leaves the registrations alone. Work queued on the main loop holds a weak reference
 * to alive_, so replacing or resetting that token turns such work into a no-op.
 */
#include "features/bootstrapper.h"

#include <filesystem>
#include <system_error>

#include "features/feedback.h"
#include "features/navigation.h"
#include "features/shell.h"
#include "features/shortcuts_page.h"
#include "foundation/log.h"
#include "host/application.h"
#include "host/resources.h"
#include "kit/editor.h"
#include "kit/registry_facts.h"
#include "kit/workspace_host.h"

namespace corvane {

namespace {

constexpr std::string_view kLogName = "Corvane.Bootstrap";
constexpr std::string_view kKeyboardBindingName = "Halvik.Corvane-Vantry";
constexpr std::string_view kKeyboardBindingDisplayName = "Corvane-Vantry";
constexpr std::string_view kOptionsNode = "Corvane - Vantry";
constexpr std::string_view kProductName = "Corvane 2025 - Vantry";
constexpr std::string_view kIssueTracker = "https://issues.corvane.dev";
constexpr std::string_view kDocumentation = "https://docs.corvane.dev";
constexpr std::string_view kWebsite = "https://corvane.dev";
constexpr std::string_view kCommunity = "https://forum.corvane.dev";
constexpr std::string_view kSupportEmail = "mailto:support@corvane.dev";
constexpr std::string_view kDescription = "Object Pascal language support for the IDE.";

char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// An empty directory stays empty and an existing trailing separator is not doubled. Windows style
// accepts both kinds, so "C:\Data/" is left alone, while in POSIX style a trailing backslash is
// part of the name and a slash is added.
std::string with_separator(std::string_view dir, PathStyle style) {
  std::string text(dir);
  if (!text.empty() && text.back() != '/' && !(style == PathStyle::Windows && text.back() == '\\'))
    text += separator(style);
  return text;
}

bool is_separator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

// Not owned: the constructor sets it and the destructor clears it.
TBootstrapper* g_instance = nullptr;

// The peek window's stand-in: keeps what it was given.
class TPeekViewStandIn final : public IPeekDefinitionView {
public:
  bool IsShowing() const override { return showing_; }
  bool HostsEditView(const std::shared_ptr<ide::IOTAEditView>&) const override { return false; }
  void PlaceBelowCaret(const std::shared_ptr<ide::IOTAEditView>&) override {}
  void SetNavigationVisible(bool) override {}
  void SetResults(const TPeekResults& results) override { results_ = results; }
  void ShowLocation(const halvik::lsp::TLocation&, TNavigationOptions) override {}
  void ShowAndActivate() override { showing_ = true; }

private:
  bool showing_ = false;
  TPeekResults results_;
};

// The update windows' stand-ins: they only know whether they show.
template <class TView>
class TFormStandIn : public TView {
public:
  bool IsShowing() const override { return showing_; }
  bool IsMinimized() const override { return false; }
  void Show() override { showing_ = true; }
  void Restore() override {}
  void Hide() override { showing_ = false; }

private:
  bool showing_ = false;
};

class TUpdateAvailableStandIn final : public TFormStandIn<IUpdateAvailableView> {
public:
  void Present(const TUpdateAvailableState&) override {}
  void Navigate(const std::string&) override {}
};

class TDownloadUpdateStandIn final : public TFormStandIn<IDownloadUpdateView> {
public:
  void Present(const TDownloadUpdateState&) override {}
};

TPluginModule& plugin_module() {
  // Created on first use, so it exists however early SetPluginModule or PluginModule is called.
  static TPluginModule module;
  return module;
}

}  // namespace

// "C:\Local" in Windows style gives "C:\Local\Halvik\Corvane\1.0\". The trailing separator is part
// of the contract, because the functions below append file names directly.
std::string TLocations::DataDirOf(std::string_view localAppData, PathStyle style) {
  char s = separator(style);
  return with_separator(localAppData, style) + "Halvik" + s + "Corvane" + s + "1.0" + s;
}

std::string TLocations::LogsDirOf(std::string_view dataDir, PathStyle style) {
  return with_separator(dataDir, style) + "Logs" + separator(style);
}

std::string TLocations::DataDir() { return DataDirOf(halvik::GetLocalAppDataFolder(), halvik::kNativePathStyle); }
std::string TLocations::LogsDir() { return LogsDirOf(DataDir(), halvik::kNativePathStyle); }
std::string TLocations::ClientLogFile() { return LogsDir() + "corvane-client.log"; }
std::string TLocations::ServerLogFile() { return LogsDir() + "corvane-server.log"; }
std::string TLocations::SettingsFile() { return DataDir() + "Settings.ini"; }
std::string TLocations::UpdateScheduleFile() { return DataDir() + "UpdateSchedule.ini"; }
std::string TLocations::UpdatesDir() { return DataDir() + "Updates" + separator(halvik::kNativePathStyle); }

// "C:\Corvane\bin\plugin.bpl" becomes "C:\Corvane\bin\" after the first pass and "C:\Corvane\"
// after the second. The result keeps its trailing separator, and a path without any separator
// gives an empty string.
std::string PluginRootDir(std::string_view modulePath, PathStyle style) {
  std::string_view dir = modulePath;
  // Drop the file name, then one folder.
  for (int drop = 0; drop < 2; ++drop) {
    while (!dir.empty() && is_separator(dir.back(), style) && drop > 0) dir.remove_suffix(1);
    // The first pass leaves a trailing separator. If the second did not strip it beforehand, this
    // scan would stop at once and no folder would be dropped.
    size_t at = dir.size();
    while (at > 0 && !is_separator(dir[at - 1], style)) --at;
    dir = dir.substr(0, at);
  }
  return std::string(dir);
}

// rootDir must end in a separator, as PluginRootDir returns it, because the executable's relative
// path is appended as it is. The executable has to stay first: the launch failure text takes it
// from index 0.
std::vector<std::string> ServerArguments(std::string_view rootDir, std::string_view logsDir, PathStyle style) {
  std::string executable = std::string(rootDir) + (style == PathStyle::Windows ? "bin/corvane.exe" : "bin/corvane");
  return {executable,
          "lsp",
          "--log-file",
          halvik::shell::ExpandRelativePath(logsDir, "corvane-server.log", style),
          "--log-level",
          "debug"};
}

std::string ServerCommandLineText(const std::vector<std::string>& arguments) {
  std::string text;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    // Only the value that follows --log-file is quoted, so {"x", "--log-file", "a b.log"} gives x
    // --log-file "a b.log".
    bool quoted = i > 0 && arguments[i - 1] == "--log-file";
    text += quoted ? "\"" + arguments[i] + "\"" : arguments[i];
  }
  return text;
}

// Never returns null and lets no standard exception out: a failed load is logged and gives a
// default Graphic. The constructor calls this for its icons, so a missing bitmap does not keep the
// plug-in from being created.
std::shared_ptr<ide::Graphic> LoadBitmapResource(std::string_view name) {
  try {
    host::ResourceBitmap bitmap = host::load_bitmap_resource(PluginModule().Path, name);
    return std::make_shared<ide::Graphic>(ide::Graphic{std::string(name), true, bitmap.width, bitmap.height});
  } catch (const std::exception& e) {
    halvik::Warn(kLogName, "Cannot load the bitmap " + std::string(name) + ": " + e.what());
    return std::make_shared<ide::Graphic>();
  }
}

// Has to be called before a TBootstrapper is made, because the constructor reads Path for the root
// folder, version and icons, and Activate reads ConnectionFactory.
void SetPluginModule(TPluginModule module) { plugin_module() = std::move(module); }
const TPluginModule& PluginModule() { return plugin_module(); }

TBootstrapper* TBootstrapper::Instance() { return g_instance; }

TBootstrapper::TBootstrapper()
    : root_dir_(PluginRootDir(PluginModule().Path, halvik::kNativePathStyle)),
      version_(halvik::shell::GetFileVersionText(PluginModule().Path)),
      icons_{LoadBitmapResource("Corvane_24x24"), LoadBitmapResource("Corvane_48x48")},
      alive_(std::make_shared<int>(0)) {
  data_module_.ShowSymbolActions = [this] { return CanShowSymbolActions(); };
  // Null selects the default service; the next call does the same for the peek view, so both
  // members are set before any command can run.
  SetHintService(nullptr);
  SetPeekView(nullptr);
  // The view is looked up when the lambda runs, not now, so one set later through SetPeekView is
  // used as well.
  peek_ = std::make_unique<TPeekDefinitions>(std::make_shared<TEditorNavigationService>(),
                                             [this]() -> IPeekDefinitionView& { return *peek_view_; });
  g_instance = this;
}

TBootstrapper::~TBootstrapper() {
  if (editor_menu_) editor_menu_->Dispose();
  // Has to come before process_idle below: closures still in the queue run there and must find
  // their token expired.
  alive_.reset();
  // Goes before the extension, since its update service was built on the extension's client.
  update_manager_.reset();
  StopLanguageExtension();
  if (keyboard_binding_) keyboard_binding_->Dispose();
  keyboard_binding_.reset();
  // Work queued for the plug-in finds its token gone and does nothing.
  if (auto* app = host::Application::current(); app && app->main_loop().is_main_thread())
    app->main_loop().process_idle();
  // Removed late so that the steps above can still log. The appender itself lives until the
  // members are destroyed, after the sink is gone.
  if (log_appender_) halvik::RemoveLogSink(log_appender_.get());
  // Leaves the pointer alone if another instance has taken it over.
  if (g_instance == this) g_instance = nullptr;
}

void TBootstrapper::Activate(const ambrel::ExtensionContext& context) {
  std::string client_log = TLocations::ClientLogFile();
  std::error_code ec;
  // The log folder must exist before the appender opens its file. The error code overload keeps a
  // failure here from throwing and ending activation.
  std::filesystem::create_directories(TLocations::LogsDir(), ec);
  log_appender_ = std::make_unique<halvik::TNonBlockingFileAppender>(client_log);
  halvik::InstallLogSink(log_appender_.get());

  // The services, created here in dependency order.
  options_ = std::make_shared<TCorvaneOptions>(TLocations::SettingsFile());
  // These handlers use services made further down, such as key_bindings_ and the keyboard binding,
  // and apply later option changes to them.
  options_->OnEditorOptionsChanged = [this](TCorvaneOptions&) { EditorOptionsChanged(); };
  options_->OnKeyBindingsChanged = [this](TCorvaneOptions&) { KeyBindingsChanged(); };
  options_->OnUpdateOptionsChanged = [this](TCorvaneOptions&) { UpdateOptionsChanged(); };
  commands_ = ambrel::CreateCommandService();
  images_ = ambrel::CreateImageService(ide::Services().Profile());
  theming_ = ambrel::CreateThemingService();
  // A factory supplied with the module is used without taking ownership. Otherwise own_factory_
  // holds the default one, because the launcher only receives a raw pointer and a restart uses the
  // launcher again.
  auto* factory = PluginModule().ConnectionFactory;
  if (!factory) {
    own_factory_ = std::make_unique<halvik::lsp::TPipeJsonRpcConnectionFactory>();
    factory = own_factory_.get();
  }
  launcher_ = std::make_unique<halvik::lsp::TLanguageServerLauncher>(factory);
  // Kept as a member so that a restart launches the server with the same command line.
  server_arguments_ = ServerArguments(root_dir_, TLocations::LogsDir(), halvik::kNativePathStyle);

  InitializeKnownImages();
  theme_changed_ = std::make_shared<std::function<void(ambrel::IThemingService&)>>(
      [this](ambrel::IThemingService&) { InitializeKnownImages(); });
  context->Attach(theming_->OnChanged(theme_changed_));

  // A server that cannot be launched ends activation here: nothing below is
  // registered, and the entry shows why.
  StartLanguageExtension();

  // Created here, as it hooks the IDE's main form.
  key_bindings_ = ambrel::CreateKeyBindingService(commands_);
  context->Attach(key_bindings_);
  SetPageOptions(options_);
  SetShortcutsPageServices(key_bindings_, commands_);
  // Defaults and user bindings are set separately; KeyBindingsChanged later sets only the user's
  // part again.
  key_bindings_->AddDefaultKeyBindings(DefaultKeyBindings());
  key_bindings_->SetUserKeyBindings(options_->KeyBindings());
  // Handlers are in place before the menus are registered below, so an item that shows already has
  // its action.
  BindActionHandlers();
  // Visibility is set either way: Tools1 shows exactly when the module is a package.
  for (const auto& item : data_module_.AddInMainMenu->items())
    if (item->name == "Tools1") item->visible = PluginModule().IsPackage;
  for (const TCommandAction& row : CommandActions())
    key_bindings_->RegisterAction(data_module_.FindAction(row.Action), row.Command);

  ambrel::TPluginInfo info = GetPluginInfo();
  ambrel::RegisterSplashScreen(info);
  context->Attach(ambrel::RegisterAboutBox(info));
  context->Attach(ambrel::RegisterMainMenu("CorvaneMenu_Vantry", "Corvane", data_module_.AddInMainMenu));
  // The option can change later, in which case EditorOptionsChanged adds or removes the menu.
  if (options_->EditorContextMenu()) {
    AddEditorMenu();
    context->Attach(editor_menu_);
  }
  keyboard_binding_ = ambrel::RegisterKeyboardBinding(kKeyboardBindingName, kKeyboardBindingDisplayName, key_bindings_);
  context->Attach(keyboard_binding_);
  std::string node(kOptionsNode);
  // Pages are registered as factories, so a new frame is made each time one of these lambdas is
  // called.
  context->Attach(ambrel::RegisterAddInOptions(node + ".Editor", [] { return std::make_shared<TEditorOptionsFrame>(); }));
  context->Attach(ambrel::RegisterAddInOptions(node + ".Shortcuts", [] {
    return std::make_shared<TfrmShortcutsOptions>(host::Application::current()->main_loop());
  }));
  context->Attach(ambrel::RegisterAddInOptions(node + ".Update", [] { return std::make_shared<TUpdateFrame>(); }));
  context->Attach(ambrel::RegisterIdeActions(data_module_.GlobalActions, node));
  context->Attach(ambrel::RegisterIdeActions(data_module_.MainActions, node));
  // Runs last, once everything is registered. There is no manager when the extension came up
  // without a client.
  if (update_manager_) update_manager_->Start();
}

// Needs images_ and theming_, so Activate calls it after creating both. It runs again on each
// theme change, because the icons depend on whether the theme is light.
void TBootstrapper::InitializeKnownImages() { known_images_.InitializeIcons(*images_, theming_->GetIsLightTheme()); }

void TBootstrapper::StartLanguageExtension() {
  // Callers must stop a running extension first, as RestartServer does.
  ambrel::Assert(client_ == nullptr, "fClient should be nil.");
  if (!alive_) alive_ = std::make_shared<int>(0);
  // Held in a local until Activate succeeds, so client_ is set only for an extension that really
  // started. RequireServer relies on this.
  auto extension = std::make_unique<TDelphiExtension>(languages_, *launcher_, server_arguments_);
  try {
    extension->Activate();
  } catch (...) {
    // The half-started extension goes with what it registered; the caller
    // (activation, Restart Server) ends with a failure that names the
    // server, and no server runs until a restart starts one.
    launch_failure_ = halvik::ExceptionText(std::current_exception());
    std::string text = "Cannot start the Corvane server \"" + server_arguments_.at(0) + "\": " + launch_failure_;
    halvik::Error(kLogName, text, std::current_exception());
    // Unwinding destroys the local extension and client_ stays null, while launch_failure_ keeps
    // the reason for RequireServer to show.
    throw halvik::Exception(text);
  }
  launch_failure_.clear();
  // Has to be assigned before StartUpdateManager, which reads the client from it.
  client_ = std::move(extension);
  StartUpdateManager();
}

// Commands that need the server call this first and give up on false. The user sees the stored
// launch failure; without a current application the refusal is silent.
bool TBootstrapper::RequireServer() const {
  if (client_) return true;
  if (auto* app = host::Application::current())
    app->dialogs().show_message("The Corvane server is not running: " + launch_failure_);
  return false;
}

void TBootstrapper::StartUpdateManager() {
  if (!client_->Client()) return;
  // A copy, because the views are moved into the manager below and a restart needs update_views_
  // intact to build the next one.
  TUpdateViews views = update_views_;
  if (!views.UpdateAvailable) views.UpdateAvailable = [] { return std::make_unique<TUpdateAvailableStandIn>(); };
  if (!views.DownloadUpdate) views.DownloadUpdate = [] { return std::make_unique<TDownloadUpdateStandIn>(); };
  update_manager_ = std::make_unique<TUpdateManager>(std::make_shared<TUpdateService>(*client_->Client()),
                                                     TLocations::UpdatesDir(), TLocations::UpdateScheduleFile(),
                                                     std::move(views));
  update_manager_->ApplyOptions(options_->Update());
  // Not started here: only activation starts the schedule, so a manager
  // made by a restart checks on its own once a manual check failed or
  // found nothing.
}

void TBootstrapper::StopLanguageExtension() {
  // The manager's service refers to the extension's client, so it has to go first.
  update_manager_.reset();
  client_.reset();
}

void TBootstrapper::RestartServer() {
  // Work queued for the old extension must not reach the new one.
  alive_ = std::make_shared<int>(0);
  StopLanguageExtension();
  // If this throws, the old server is already gone and client_ stays null; the symbol commands
  // then show the failure until another restart succeeds.
  StartLanguageExtension();
}

void TBootstrapper::AddEditorMenu() {
  editor_menu_ = ambrel::RegisterEditorMenu(data_module_.SymbolActions, "Corvane");
}

void TBootstrapper::EditorOptionsChanged() {
  // The old menu is disposed of before a new one is made, so a change with the option still on
  // does not leave two menus.
  if (editor_menu_) editor_menu_->Dispose();
  if (options_->EditorContextMenu()) AddEditorMenu();
}

// The binding is taken out before the user's keys change and registered again afterwards under the
// same name, so the new registration is made from the updated set.
void TBootstrapper::KeyBindingsChanged() {
  if (keyboard_binding_) keyboard_binding_->Dispose();
  key_bindings_->SetUserKeyBindings(options_->KeyBindings());
  keyboard_binding_ = ambrel::RegisterKeyboardBinding(kKeyboardBindingName, kKeyboardBindingDisplayName, key_bindings_);
}

void TBootstrapper::UpdateOptionsChanged() {
  if (update_manager_) update_manager_->ApplyOptions(options_->Update());
}

void TBootstrapper::CheckForUpdates() {
  // Has to precede the assertion: after a failed start there is no update manager, and the user
  // should get the message instead.
  if (!RequireServer()) return;
  ambrel::Assert(update_manager_ != nullptr, "fUpdateManager should not be nil");
  update_manager_->CheckForUpdates(true);
}

void TBootstrapper::BindActionHandlers() {
  auto bind = [this](std::string_view name, std::function<void()> handler) {
    // A name the data module does not know is skipped without an error, so a mistyped action name
    // here just leaves that action without a handler.
    if (auto action = data_module_.FindAction(name)) action->on_execute = std::move(handler);
  };
  // The symbol commands ask the server alone.
  bind("actGoToDefinition", [this] {
    if (RequireServer()) GoToDefinition();
  });
  // The command ids are captured as views, which is valid because they point to string literals
  // that outlive the handlers.
  for (auto [action, command] : {std::pair{"actPeekDefinition", "PeekDefinition"},
                                 {"actGoToTypeDefinition", "GoToTypeDefinition"},
                                 {"actGoToBaseSymbols", "GoToBase"},
                                 {"actGoToDerivedSymbols", "GoToDerived"},
                                 {"actGoToImplementation", "GoToImplementation"},
                                 {"actGoToContainingDeclaration", "GoToContainingDeclaration"}})
    bind(action, [this, command = std::string_view(command)] {
      if (RequireServer()) RunDefinitionCommand(command);
    });
  // These actions share ShowQuickOpen and differ only in the prefix: actGoToLine passes ":",
  // actGoToFile an empty string.
  for (auto [action, prefix] : {std::pair{"actGoToFile", ""},
                                {"actGoToProject", "/"},
                                {"actGoToSymbolInEditor", "@"},
                                {"actGoToLine", ":"},
                                {"actGoToSymbolInWorkspace", "#"}})
    bind(action, [this, prefix = std::string(prefix)] { ShowQuickOpen(prefix); });
  bind("actNavigateTo", [this] { NavigateTo(); });
  bind("actOptions", [this] { ShowOptions(); });
  bind("actShortcuts", [this] { ShowShortcutsOptions(); });
  // Each address is copied into its handler, because the list it comes from is gone once the loop
  // ends.
  for (auto [action, address] : {std::pair{"actDocumentation", std::string(kDocumentation)},
                                 {"actReleaseNotes", std::string(kDocumentation)},
                                 {"actVisitWebsite", std::string(kWebsite)},
                                 {"actCommunity", std::string(kCommunity)},
                                 {"actSearchFeatureRequests",
                                  std::string(kIssueTracker) +
                                      "/issues?q=is%3Aopen+is%3Aissue+label%3AC-enhancement,C-feature-request"},
                                 {"actEmailSupport", std::string(kSupportEmail)}})
    bind(action, [address = address] { halvik::shell::ShellOpen(address); });
  bind("actRestartCorvane", [this] { RestartServer(); });
  bind("actCheckForUpdates", [this] { CheckForUpdates(); });
  // The address is built on each click, not while binding.
  bind("actReportIssue", [this] { halvik::shell::ShellOpen(IssueReportUrl()); });
  bind("actAbout", [this] {
    TAboutBox about = AboutBox();
    // The window lives while it shows, themed like the IDE.
    ambrel::TForm window("frmAbout", "TfrmAbout");
    if (theming_) theming_->RegisterForm(window);
    // The modal window's stand-in: its texts as a message.
    if (auto* app = host::Application::current()) app->dialogs().show_message(about.Text());
  });
  bind("actShowLogFiles", [] {
    std::error_code ec;
    // The folder is created again here, so it can be opened even if it was removed since
    // activation. A failure is ignored.
    std::filesystem::create_directories(TLocations::LogsDir(), ec);
    halvik::shell::ShellOpen(TLocations::LogsDir());
  });
}

// Returns a function that posts work to the main loop and holds only a weak token and the loop,
// not this object. Needs a current application, as its loop is taken here without a check. Take it
// when a request starts: if RestartServer replaces alive_ before the answer arrives, the old token
// has expired and the answer is dropped.
std::function<void(std::function<void()>)> TBootstrapper::QueueWhileAlive() {
  std::weak_ptr<int> token = alive_;
  host::MainLoop* loop = &host::Application::current()->main_loop();
  return [token, loop](std::function<void()> fn) {
    loop->post([token, fn = std::move(fn)] {
      // Checked when the work runs, not when it is posted, so a restart in between still cancels
      // it.
      if (token.lock()) fn();
    });
  };
}

ambrel::TPluginInfo TBootstrapper::GetPluginInfo() const {
  return {"Corvane - Vantry " + version_, std::string(kDescription) + "\n\n" + kLegalNotice, icons_};
}

std::string TBootstrapper::GetIdeDescription() const {
  ambrel::TIdeProductInfo info = ambrel::GetIdeProductInfo();
  std::string text = info.Version;
  // The language is added with its own space only when present: "V" and "L" give "V L (Version
  // n)", while an empty language gives "V (Version n)".
  if (!info.Language.empty()) text += " " + info.Language;
  return text + " (Version " + halvik::shell::GetFileVersionText(info.App) + ")";
}

std::string TBootstrapper::IssueReportUrl() const {
  TIssueReporter reporter(std::string(kProductName), version_, GetIdeDescription(),
                          std::string(kIssueTracker) + "/issues/new");
  return reporter.GetIssueUrl({"C-bug"});
}

TAboutBox TBootstrapper::AboutBox() const {
  TAboutBox about;
  about.Caption = "About " + std::string(kProductName);
  about.Title = GetPluginInfo().Title;
  about.Website = kWebsite;
  about.LegalNotice = kLegalNotice;
  // Plain appending works because root_dir_ is either empty or ends in a separator.
  about.LoadCredits(root_dir_ + "Credits.md");
  return about;
}

void TBootstrapper::SetPeekView(std::shared_ptr<IPeekDefinitionView> view) {
  peek_view_ = view ? std::move(view) : std::make_shared<TPeekViewStandIn>();
}

// As with the peek view, null selects a default, so hints_ is never empty.
void TBootstrapper::SetHintService(std::shared_ptr<ITextEditorHintService> hints) {
  hints_ = hints ? std::move(hints) : std::make_shared<TTextEditorHintService>();
}

void TBootstrapper::RunDefinitionCommand(std::string_view commandId) {
  const TDefinitionRequest* request = FindDefinitionRequest(commandId);
  auto view = ambrel::GetCurrentEditView();
  // An unknown command, or no open editor with a buffer, ends the command without a message.
  if (!request || !view || !view->GetBuffer()) return;
  // The action is made anew for each command and so uses the hint service set at that moment. Its
  // callback hands the resulting command to peek_.
  TDefinitionAction(*request, languages_, hints_, [this](const TGoToDefinitionCommand& c) { peek_->Execute(c); })
      .Execute(TTextEditorCommand(view));
}

bool TBootstrapper::CanShowSymbolActions() const {
  auto view = ambrel::GetCurrentEditView();
  auto buffer = view ? view->GetBuffer() : nullptr;
  // The file name's extension alone decides; without an edit view or buffer the answer is false.
  return buffer && halvik::HasAnyFileExt(buffer->GetFileName(), {".pas", ".inc", ".dpr", ".dpk"});
}

void TBootstrapper::GoToDefinition() {
  auto view = ambrel::GetCurrentEditView();
  if (!view || !view->GetBuffer()) return;
  auto document = ambrel::CreateTextDocument(view->GetBuffer());
  ide::TOTAEditPos caret = view->GetCursorPos();
  // The caret's column is first converted to a character index, while its line is passed as the
  // editor gives it.
  auto position = halvik::lsp::TPosition::Create(caret.Line, ambrel::EditPosToCharPos(*view, caret).CharIndex);
  std::shared_ptr<IDefinitionProvider> provider;
  if (!languages_.Definitions()->TryGetProvider(document, provider)) return;
  // The token's source is not kept, so nothing here cancels the request. An answer that comes too
  // late is stopped by QueueWhileAlive instead.
  auto task = provider->GetDefinitionsAsync(document, position, halvik::TCancellationTokenSource::Create()->GetToken());
  // QueueWhileAlive is called now, not in the continuation, so the work is tied to the extension
  // that was running when the request was made.
  task->ContinueWith([queue = QueueWhileAlive()](const Task<std::vector<TLocationLink>>& done) {
    // Failed and cancelled requests end here silently, as does an empty answer below.
    if (done->GetStatus() != halvik::TTaskStatus::RanToCompletion) return;
    std::vector<TLocationLink> links = done->GetResult();
    if (links.empty()) return;
    // Only the first link is opened. It is copied because the queued work runs after this
    // continuation has returned.
    TLocationLink first = links.front();
    queue([first] {
      OpenLocation(TSymbolLocation::Create(first.TargetUri, first.TargetRange, first.TargetSelectionRange), false);
    });
  });
}

void TBootstrapper::NavigateTo() {
  auto view = ambrel::GetCurrentEditView();
  ide::TPoint point;
  // No menu is shown when there is no view or no popup point can be found for it.
  if (!view || !ambrel::TryGetPopupPoint(view, point)) return;
  if (auto* services = ide::BorlandIDEServices()) services->PopupMenu(data_module_.NavigateToPopupMenu, point);
}

void TBootstrapper::ShowOptions() {
  if (auto* services = ide::BorlandIDEServices()) services->EditEnvironmentOptions("", kOptionsNode);
}

void TBootstrapper::ShowShortcutsOptions() {
  if (auto* services = ide::BorlandIDEServices())
    services->EditEnvironmentOptions("", std::string(kOptionsNode) + ".Shortcuts");
}

void TBootstrapper::ShowQuickOpen(const std::string& prefix) {
  // Does nothing until a quick open handler has been set.
  if (quick_open_) quick_open_(prefix);
}

bool RunWizardEntry(ide::Ide* services, const TWizardRegisterProc& register_wizard,
                    const TBootstrapperInstall& install) {
  // Stays outside the try block, because the catch handler itself needs services to report
  // anything.
  ambrel::Assert(services != nullptr && services == ide::BorlandIDEServices());
  try {
    auto wizard = ambrel::CreateLoader<TBootstrapper>();
    bool registered = register_wizard(wizard);
    // A wizard that the IDE refuses is not executed, install is not called, and the result is
    // false.
    if (registered) wizard->Execute();
    // Runs after Execute and only if a bootstrapper exists by then, so install gets one that is
    // fully constructed.
    if (auto* bootstrapper = TBootstrapper::Instance(); registered && bootstrapper && install) install(*bootstrapper);
    return registered;
  } catch (...) {
    // No exception leaves this entry point. It is reported through the IDE and the result is
    // false, even if the wizard had already been registered.
    services->HandleException(halvik::ExceptionText(std::current_exception()));
    return false;
  }
}

}  // namespace corvane
