/*
 * Tests how the plug-in starts, runs its commands, restarts its server and unloads, using a fake
 * IDE, fake server peers and a temporary folder. The fixture redirects the data folder and the
 * module path, make_ide builds an IDE from a JSON scenario, and load runs the plug-in's entry and
 * keeps the wizard it registers. Tests then execute commands and compare the text lines recorded
 * by the IDE, the shell and the dialogs, often as an exact list. Resetting the wizard unloads the
 * plug-in, so it has to happen while the IDE still exists.
 */
#include "features/bootstrapper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "host/application.h"
#include "host/environment.h"
#include "host/registry.h"
#include "host/shell.h"
#include "host/tests/bitmap_file.h"
#include "ide/fake_ide.h"
#include "peer_factory.h"
#include "temp_folder.h"

namespace corvane {
namespace {

using testing_peer::PeerFactory;
using testing_peer::PipePeer;

// Needs no IDE. The path style is passed to each function, so Windows paths are checked on other
// platforms too.
TEST(ServerCommandLine, ArgumentsComeFromTheModuleAndDataFolders) {
  struct Case {
    PathStyle style;
    std::string module, local_app_data;
    std::vector<std::string> arguments;
    std::string text;
  };
  // The server is expected in "bin" beside the module's folder: "/opt/R/x/libcorvane.so" leads to
  // "/opt/R/bin/corvane". The data folder comes with and without a trailing separator, and neither
  // form may double or lose one.
  const Case cases[] = {
      {PathStyle::Windows,
       "R\\x\\Corvane370.dll",
       "D\\",
       {"R\\bin/corvane.exe", "lsp", "--log-file", "D\\Halvik\\Corvane\\1.0\\Logs\\corvane-server.log",
        "--log-level", "debug"},
       "R\\bin/corvane.exe lsp --log-file \"D\\Halvik\\Corvane\\1.0\\Logs\\corvane-server.log\" --log-level debug"},
      {PathStyle::Posix,
       "/opt/R/x/libcorvane.so",
       "/home/u/.local/share",
       {"/opt/R/bin/corvane", "lsp", "--log-file", "/home/u/.local/share/Halvik/Corvane/1.0/Logs/corvane-server.log",
        "--log-level", "debug"},
       "/opt/R/bin/corvane lsp --log-file \"/home/u/.local/share/Halvik/Corvane/1.0/Logs/corvane-server.log\" "
       "--log-level debug"},
      // A path with a blank stays one argument.
      {PathStyle::Posix,
       "/my plugins/x/lib.so",
       "/d d/",
       {"/my plugins/bin/corvane", "lsp", "--log-file", "/d d/Halvik/Corvane/1.0/Logs/corvane-server.log",
        "--log-level", "debug"},
       "/my plugins/bin/corvane lsp --log-file \"/d d/Halvik/Corvane/1.0/Logs/corvane-server.log\" --log-level debug"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    std::string root = PluginRootDir(c.module, c.style);
    std::string logs = TLocations::LogsDirOf(TLocations::DataDirOf(c.local_app_data, c.style), c.style);
    // The server is started from the argument list; the text form differs in that it puts quotes
    // around the log file's path.
    std::vector<std::string> arguments = ServerArguments(root, logs, c.style);
    EXPECT_EQ(arguments, c.arguments);
    EXPECT_EQ(ServerCommandLineText(arguments), c.text);
  }
}

class Bootstrap : public ::testing::Test {
protected:
  void SetUp() override {
    // Set before anything asks TLocations, so the settings and logs of the tests land in the
    // temporary folder and not in the user's.
    data_home_.emplace("XDG_DATA_HOME", folder.file("data"));
    // The module lies one folder below "R", which makes "R" the plug-in's root. The factory
    // receives the server launches: it records the command lines and keeps the peers.
    SetPluginModule({folder.file("R/x/libcorvane.so"), &factory});
  }
  // The order matters. The wizard goes first, because unloading withdraws registrations from the
  // IDE; then the workers are joined, and only then is the IDE destroyed. The module setting holds
  // a pointer to factory, so it is cleared before the fixture's members go.
  void TearDown() override {
    wizard.reset();
    halvik::CancelAndJoinWorkers();
    ide_.reset();
    SetPluginModule({});
    data_home_.reset();
  }

  ide::FakeIde* make_ide(const std::string& settings = "") {
    // The file has to exist before load, as the options are read during activation. Without
    // settings no file is written.
    if (!settings.empty()) {
      std::filesystem::create_directories(TLocations::DataDir());
      testing::TempFolder::write(TLocations::SettingsFile(), settings);
    }
    std::string error;
    auto fake = ide::FakeIde::FromScenario(
        R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true, "aboutBox": true,
            "editorContextMenu": true,
            "mainMenu": [{"name": "FileMenu", "caption": "&File"}, {"name": "ToolsMenu", "caption": "&Tools"}]})",
        &error);
    EXPECT_TRUE(fake) << error;
    ide_ = std::move(fake);
    // The fixture keeps ownership; the pointer is valid until ide_ is reset or replaced.
    return ide_.get();
  }

  bool load(ide::Ide* services) {
    // The bootstrapper alone, without the windows of the layer above.
    return RunWizardEntry(
        services,
        [this](const std::shared_ptr<ide::IOTAWizard>& w) {
          // Kept even when the registration is refused, so a test can tell a refused wizard from
          // one that was never offered.
          wizard = w;
          return accept;
        },
        {});
  }

  static size_t count_prefix(const std::vector<std::string>& lines, std::string_view prefix) {
    // Matches the beginning of a line only, so "editor-menu" counts additions and removals alike.
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
  }

  testing::TempFolder folder;
  // app is built with clock, so clock must be declared before it.
  host::ManualClock clock;
  host::Application app{clock};
  PeerFactory factory;
  std::unique_ptr<ide::FakeIde> ide_;
  std::shared_ptr<ide::IOTAWizard> wizard;
  // The answer of the registration callback; false plays an IDE that refuses the wizard.
  bool accept = true;

private:
  std::optional<testing::ScopedEnv> data_home_;
};

// The product bitmaps shipped beside the module reach the splash screen and
// the About box; a bitmap that does not load is an empty one.
TEST_F(Bootstrap, TheSplashAndAboutEntriesShowTheProductBitmapsAndDescription) {
  std::filesystem::create_directories(folder.file("R/x"));
  testing::TempFolder::write(folder.file("R/x/Corvane_24x24.bmp"), testing_bitmap::bitmap_file(24, 24, 32));
  // The last argument cuts the file short, so this bitmap cannot be loaded.
  testing::TempFolder::write(folder.file("R/x/Corvane_48x48.bmp"), testing_bitmap::bitmap_file(48, 48, 32, 100));
  auto fake = make_ide();
  ASSERT_TRUE(load(fake));
  EXPECT_EQ(wizard->GetName(), "Corvane 2025 - Vantry");
  EXPECT_EQ(wizard->GetIDString(), "Halvik.Corvane-Vantry");
  ambrel::TPluginInfo info = TBootstrapper::Instance()->GetPluginInfo();
  // The bitmap that failed still takes its place in the list, so the other one keeps its position.
  ASSERT_EQ(info.Icons.size(), 2u);
  EXPECT_EQ(info.Icons[0]->name, "Corvane_24x24");
  EXPECT_EQ(info.Icons[0]->width, 24);
  EXPECT_EQ(info.Icons[0]->height, 24);
  // A truncated file: empty.
  EXPECT_EQ(info.Icons[1]->name, "");
  // An empty icon has no name and no size, and the entries below show it as "empty".
  EXPECT_EQ(info.Icons[1]->width, 0);
  // The description, an empty line and the legal notice.
  const size_t first = info.Description.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(info.Description.substr(0, first), "Object Pascal language support for the IDE.");
  EXPECT_EQ(info.Description.substr(first, 2), "\n\n");
  EXPECT_EQ(info.Description.substr(first + 2), kLegalNotice);
  // The recorded line writes a line break as a backslash and an "n", hence the doubled backslashes
  // here.
  const std::vector<std::string> expected = {
      "splash add Corvane - Vantry 0.0.0.0 images [Corvane_24x24 24x24,empty]",
      "about add 1 Corvane - Vantry 0.0.0.0 'Object Pascal language support for the IDE.\\n\\n" +
          std::string(kLegalNotice) + "' images [Corvane_24x24 24x24,empty]"};
  std::vector<std::string> entries;
  // Activation records many other lines; only the splash and About entries are compared.
  for (const std::string& line : fake->effects())
    if (line.starts_with("splash") || line.starts_with("about")) entries.push_back(line);
  EXPECT_EQ(entries, expected);
}

// The wizard is offered and turned down: the entry answers false, no server is launched and the
// IDE sees no registration.
TEST_F(Bootstrap, ARefusedRegistrationCreatesNoBootstrapper) {
  auto fake = make_ide();
  accept = false;
  EXPECT_FALSE(load(fake));
  EXPECT_NE(wizard, nullptr);
  EXPECT_EQ(TBootstrapper::Instance(), nullptr);
  EXPECT_TRUE(factory.command_lines.empty());
  EXPECT_TRUE(fake->effects().empty());
}

TEST_F(Bootstrap, ServicesOtherThanTheIdesFailBeforeAnyWizard) {
  auto fake = make_ide();
  ide::FakeIde other;  // installs itself in place of the first
  // The entry is handed the first IDE while the second is the installed one. It has to throw
  // before it reaches the registration callback, which is why wizard stays null.
  EXPECT_THROW(load(fake), halvik::EAssertionFailed);
  EXPECT_EQ(wizard, nullptr);
}

TEST_F(Bootstrap, ActivationStartsTheServerAndRegistersMenusCommandsAndPages) {
  auto fake = make_ide();
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  ASSERT_NE(boot, nullptr);
  ASSERT_NE(boot->LanguageExtension(), nullptr);
  ASSERT_EQ(factory.command_lines.size(), 1u);
  // The root ends in a separator, and "bin/corvane" is added to it directly.
  std::string root = folder.file("R") + "/";
  EXPECT_EQ(factory.command_lines[0],
            (std::vector<std::string>{root + "bin/corvane", "lsp", "--log-file",
                                      TLocations::LogsDir() + "corvane-server.log", "--log-level", "debug"}));
  // The temporary folder starts without a log folder, so activation must have created it.
  EXPECT_TRUE(std::filesystem::exists(TLocations::LogsDir()));

  const auto& effects = fake->effects();
  // Returns the position of the first line with the prefix, so comparing two results compares the
  // order of the effects. A missing line gives end(), which counts as later than any real one.
  auto at = [&](std::string_view prefix) {
    return std::find_if(effects.begin(), effects.end(), [&](const std::string& l) { return l.starts_with(prefix); });
  };
  // The menu goes before Tools; the editor menu follows it; then the
  // keyboard binding, the pages and the action lists.
  auto menu = at("main-menu insert CorvaneMenu_Vantry at 1");
  // In the scenario File is menu 0 and Tools is menu 1, so inserting at 1 puts the new menu
  // between them.
  ASSERT_NE(menu, effects.end()) << ::testing::PrintToString(effects);
  EXPECT_LT(menu, at("editor-menu add Corvane SymbolActions"));
  EXPECT_LT(at("editor-menu add"), at("keyboard add"));
  EXPECT_LT(at("keyboard add"), at("options register 'Corvane - Vantry.Editor'"));
  EXPECT_LT(at("options register 'Corvane - Vantry.Editor'"), at("options register 'Corvane - Vantry.Shortcuts'"));
  EXPECT_LT(at("options register 'Corvane - Vantry.Shortcuts'"), at("options register 'Corvane - Vantry.Update'"));
  EXPECT_LT(at("options register 'Corvane - Vantry.Update'"), at("actions add"));
  // Also proves that the action lines exist: had they been missing, the order check above would
  // still have passed with end().
  EXPECT_EQ(count_prefix(effects, "actions add"), 2u);

  std::vector<std::string> commands;
  for (int i = 0; i < boot->CommandService()->GetCommandCount(); ++i) commands.push_back(boot->CommandService()->GetCommand(i));
  std::vector<std::string> expected;
  // The service must list the commands in the order of the action table.
  for (const TCommandAction& row : CommandActions()) expected.emplace_back(row.Command);
  EXPECT_EQ(commands, expected);
  // The expected list comes from the table itself, so only this fixed count notices a row that was
  // lost or added there.
  EXPECT_EQ(expected.size(), 19u);

  auto& keys = *boot->KeyBindingService();
  EXPECT_EQ(keys.GetCommand(ambrel::TextToShortCut("Ctrl+P")), "GoToFile");
  // A shortcut is a virtual key code in the low byte with modifier bits above it: 123 is F12, so
  // this is Ctrl+F12.
  EXPECT_EQ(keys.GetDefaultShortCut("GoToImplementation"), static_cast<ide::TShortCut>(123 | ide::kCtrl));
  EXPECT_EQ(keys.GetDefaultShortCut("NavigateTo"), static_cast<ide::TShortCut>(192 | ide::kAlt));
  EXPECT_EQ(keys.GetDefaultShortCut("GoToContainingDeclaration"), ambrel::TextToShortCut("Alt+\\"));
}

TEST_F(Bootstrap, TheEditorMenuFollowsTheOptionAtOnce) {
  auto fake = make_ide("[Editor]\nEditorContextMenu=0\n");
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  EXPECT_FALSE(boot->HasEditorMenu());
  // With the option off from the start the menu is not added at all, rather than added and removed
  // again.
  EXPECT_EQ(count_prefix(fake->effects(), "editor-menu"), 0u);

  // Cleared so that the exact comparison covers only what the setter causes. The menu has to
  // change inside the setter, without a restart or a run of the main loop.
  fake->clear_effects();
  boot->Options()->SetEditorContextMenu(true);
  EXPECT_EQ(fake->effects(), (std::vector<std::string>{"editor-menu add Corvane SymbolActions 0"}));
  fake->clear_effects();
  boot->Options()->SetEditorContextMenu(false);
  EXPECT_EQ(fake->effects(), (std::vector<std::string>{"editor-menu remove Corvane"}));
}

// A server that cannot be launched ends activation where the server starts:
// the entry answers false and shows why through the application's exception
// handler; nothing of what follows the start is registered, and unloading
// leaves nothing behind.
TEST_F(Bootstrap, AServerThatCannotBeLaunchedEndsActivationAndTheEntryAnswersFalse) {
  // The factory still records the command line of a refused launch, so the attempt can be counted
  // below.
  factory.refuse = true;
  std::string error;
  ide_ = ide::FakeIde::FromScenario(
      R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true, "aboutBox": true,
          "editorContextMenu": true, "activeControl": "TEditControl",
          "mainMenu": [{"name": "ToolsMenu", "caption": "&Tools"}],
          "theming": {"theme": "Light", "enabled": true, "windowColor": [255, 255, 255]}})",
      &error);
  ASSERT_TRUE(ide_) << error;
  ide::FakeIde* fake = ide_.get();
  // Taken before loading, to show later that the plug-in did not put its own handler on the main
  // form.
  const ide::TShortCutEvent ide_shortcuts = fake->MainForm()->OnShortCut;
  EXPECT_FALSE(load(fake));

  const std::string server = folder.file("R") + "/bin/corvane";
  // The server's path appears twice: once in the plug-in's own sentence and once in the cause that
  // the launch reported.
  const std::string shown = "exception 'Cannot start the Corvane server \"" + server + "\": cannot start " + server + "'";
  EXPECT_EQ(count_prefix(fake->effects(), "exception"), 1u) << ::testing::PrintToString(fake->effects());
  // The line above counts exceptions of any text and this one the expected text, so together they
  // demand exactly one exception, and this one.
  EXPECT_EQ(count_prefix(fake->effects(), shown), 1u) << ::testing::PrintToString(fake->effects());
  // The failure goes through the IDE's exception handler and not also through a dialog of the
  // plug-in.
  EXPECT_TRUE(app.dialogs().shown().empty());
  EXPECT_EQ(factory.command_lines.size(), 1u);
  // Only what comes before the start: the log, the options, the images and
  // the theme's subscription.
  for (std::string_view registered : {"main-menu", "editor-menu", "keyboard", "key-binding", "options register",
                                      "actions add", "splash", "about"})
    EXPECT_EQ(count_prefix(fake->effects(), registered), 0u) << registered;
  EXPECT_EQ(fake->keyboard_binding_count(), 0u);
  EXPECT_EQ(fake->options_page_count(), 0u);
  EXPECT_EQ(fake->action_list_count(), 0u);
  EXPECT_EQ(fake->MainForm()->OnShortCut, ide_shortcuts);
  // The theme's subscription is made before the server starts, so it is still there now and has to
  // go on unloading.
  EXPECT_EQ(fake->theming_notifier_count(), 1u);
  TBootstrapper* boot = TBootstrapper::Instance();
  // The bootstrapper outlives the failed activation because the wizard is still held. What is
  // created after the server's start is null, while the command service exists but has no
  // commands.
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->LanguageExtension(), nullptr);
  EXPECT_EQ(boot->UpdateManager(), nullptr);
  EXPECT_EQ(boot->KeyBindingService(), nullptr);
  EXPECT_EQ(boot->CommandService()->GetCommandCount(), 0);
  TLanguageConfiguration configuration;
  EXPECT_FALSE(boot->Languages().Configurations()->TryGetConfiguration("pascal", configuration));
  // Keys reach nothing of the plug-in.
  fake->clear_effects();
  EXPECT_FALSE(fake->PressKey(ambrel::TextToShortCut("Alt+Up")));
  // 0x8026 is the Up key, 0x26, with the Alt bit 0x8000. The key passes the IDE's own handler and
  // the editor, and nobody takes it.
  EXPECT_EQ(fake->effects(), (std::vector<std::string>{"press 0x8026", "main-form ide-shortcut 0x8026",
                                                       "editor unhandled 0x8026"}));

  fake->clear_effects();
  // Unloading after half an activation must cope with the parts that were never created and still
  // withdraw the theme's subscription.
  wizard.reset();
  EXPECT_EQ(TBootstrapper::Instance(), nullptr);
  EXPECT_EQ(fake->theming_notifier_count(), 0u);
  EXPECT_EQ(count_prefix(fake->effects(), "exception"), 0u);
  // A worker, a queued call or a timer left behind could call into the plug-in after it is gone,
  // so all three counts must be zero.
  EXPECT_EQ(halvik::LiveWorkerCount(), 0u);
  EXPECT_EQ(app.main_loop().pending_posts(), 0u);
  EXPECT_EQ(app.main_loop().timer_count(), 0u);
}

// A client log that cannot be opened ends activation at its first step:
// nothing is registered and no server starts.
TEST_F(Bootstrap, AClientLogThatCannotBeOpenedEndsActivationBeforeAnything) {
  std::filesystem::create_directories(TLocations::DataDir());
  // The log file's path now leads through a regular file, so opening it fails with ENOTDIR.
  testing::TempFolder::write(TLocations::DataDir() + "Logs", "");  // a file where the folder goes
  std::string error;
  ide_ = ide::FakeIde::FromScenario(
      R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true,
          "mainMenu": [{"name": "ToolsMenu", "caption": "&Tools"}],
          "theming": {"theme": "Light", "enabled": true, "windowColor": [255, 255, 255]}})",
      &error);
  ASSERT_TRUE(ide_) << error;
  EXPECT_FALSE(load(ide_.get()));
  // The system's wording for the error is looked up, because it differs between platforms. The
  // exact list shows that the exception is the only effect.
  EXPECT_EQ(ide_->effects(), (std::vector<std::string>{"exception '" + TLocations::ClientLogFile() + ": " +
                                                       std::generic_category().message(ENOTDIR) + "'"}));
  EXPECT_TRUE(app.dialogs().shown().empty());
  EXPECT_TRUE(factory.command_lines.empty());
  // Zero here but one after a failed launch: the log is opened before the theme is subscribed to.
  EXPECT_EQ(ide_->theming_notifier_count(), 0u);
  ide_->clear_effects();
  wizard.reset();
  EXPECT_EQ(TBootstrapper::Instance(), nullptr);
  // Since nothing was registered, unloading has nothing to withdraw.
  EXPECT_TRUE(ide_->effects().empty());
}

// Restart Server stops the running server, then starts one: a start that
// fails leaves the command with its exception, which the IDE shows, and no
// server runs until a restart starts one.
TEST_F(Bootstrap, AFailedRestartReachesTheExceptionHandlerAndALaterOneRecovers) {
  auto fake = make_ide();
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  // The factory keeps the peer after its server has been stopped, so the reference can still be
  // asked what it received.
  PipePeer& first = *factory.peers.at(0);
  // The effects are counted rather than cleared, so the comparison below can start at the first
  // line the restart adds.
  const size_t registered = fake->effects().size();
  factory.refuse = true;
  // Called directly, the exception reaches the caller. Sent through Dispatch further down, the
  // same failure is shown by the IDE and Dispatch answers false.
  EXPECT_THROW(boot->RestartServer(), halvik::Exception);
  // The old server has been told to exit although no new one could be started, so it was stopped
  // first.
  EXPECT_TRUE(first.wait_for_method("exit"));
  EXPECT_EQ(boot->LanguageExtension(), nullptr);
  EXPECT_EQ(boot->UpdateManager(), nullptr);
  // Only the stopped extension's own registration went.
  EXPECT_EQ(std::vector<std::string>(fake->effects().begin() + static_cast<std::ptrdiff_t>(registered),
                                     fake->effects().end()),
            (std::vector<std::string>{"ide-notifier remove 0"}));
  // From here on the effects contain only what the commands sent through Dispatch cause.
  fake->clear_effects();

  const std::string server = folder.file("R") + "/bin/corvane";
  EXPECT_FALSE(fake->Dispatch([&] { boot->CommandService()->ExecuteCommand("RestartCorvaneServer"); }));
  EXPECT_EQ(fake->effects(), (std::vector<std::string>{"exception 'Cannot start the Corvane server \"" + server +
                                                       "\": cannot start " + server + "'"}));
  EXPECT_TRUE(app.dialogs().shown().empty());
  // The plug-in stays: its options pages open.
  EXPECT_TRUE(fake->OpenOptionsPage("Corvane - Vantry.Update"));
  EXPECT_TRUE(fake->CloseOptionsPage(true));

  factory.refuse = false;
  EXPECT_TRUE(fake->Dispatch([&] { boot->CommandService()->ExecuteCommand("RestartCorvaneServer"); }));
  EXPECT_NE(boot->LanguageExtension(), nullptr);
  EXPECT_NE(boot->UpdateManager(), nullptr);
  // Four launches were tried: one at loading, two refused and the last one. Only the first and the
  // last produced a peer.
  EXPECT_EQ(factory.command_lines.size(), 4u);
  EXPECT_EQ(factory.peers.size(), 2u);
  // Still the exception of the refused restart; the successful one added none.
  EXPECT_EQ(count_prefix(fake->effects(), "exception"), 1u);
}

// A restart that succeeds ends the first server and leaves the bootstrapper with an extension that
// talks to a second peer.
TEST_F(Bootstrap, RestartMakesANewExtensionAndDropsWorkQueuedForTheOldOne) {
  auto fake = make_ide();
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  TDelphiExtension* first = boot->LanguageExtension();
  ASSERT_NE(first, nullptr);
  // Held by reference so that its frames can be checked after the restart has moved on to another
  // peer.
  PipePeer& first_peer = *factory.peers.at(0);

  boot->RestartServer();
  EXPECT_TRUE(first_peer.wait_for_method("exit"));
  ASSERT_NE(boot->LanguageExtension(), nullptr);
  EXPECT_EQ(factory.peers.size(), 2u);
  EXPECT_EQ(boot->Options(), TBootstrapper::Instance()->Options());
}

// The server's answer to an update check: 2.1.0.0 is out.
std::optional<testing_peer::json> answer_update(const testing_peer::json& request) {
  // Other requests, the handshake among them, are passed to answer_null, so loading works as
  // usual.
  if (request.at("method") != "halvik/update/check") return testing_peer::answer_null(request);
  testing_peer::json result = {{"appName", "Corvane - Vantry"},
                               {"currentVersion", "1.1.0.2"},
                               {"minorUpdate", {{"version", "2.1.0.0"}, {"fileName", "Setup.exe"}}},
                               {"majorUpdate", nullptr},
                               {"releaseNotesHtmlPath", nullptr},
                               {"verifiedInstallerPath", nullptr}};
  // The request's id is sent back, since JSON-RPC pairs an answer with its request by the id.
  return testing_peer::json{{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"result", result}};
}

TEST_F(Bootstrap, CheckForUpdatesAsksTheServerAndShowsTheUpdate) {
  // Set before loading, because the peer is created during activation.
  factory.handler = answer_update;
  auto fake = make_ide();
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  ASSERT_NE(boot->UpdateManager(), nullptr);
  boot->CommandService()->ExecuteCommand("CheckForUpdates");
  PipePeer& peer = *factory.peers.at(0);
  ASSERT_TRUE(peer.wait_for_method("halvik/update/check"));
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The answer does not arrive within the command, so the main loop has to be run until the form
  // appears. The limit of five seconds turns a lost answer into a failure instead of a hang.
  while (!boot->UpdateManager()->UpdateAvailableForm() && std::chrono::steady_clock::now() < limit) {
    app.main_loop().process_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TfrmUpdateAvailable* form = boot->UpdateManager()->UpdateAvailableForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->IsShowing());
  EXPECT_EQ(form->State().Message, "Corvane - Vantry 2.1.0.0 is available, you have 1.1.0.2");
  testing_peer::json params;
  // The frames also include other messages, and some may have no "method", hence the default. If
  // there are several update checks, the last one's parameters are kept.
  for (const auto& frame : peer.frames())
    if (frame.value("method", "") == "halvik/update/check") params = frame.at("params");
  EXPECT_EQ(params, (testing_peer::json{{"mode", 1}, {"autoDownload", true}, {"updatesDir", TLocations::UpdatesDir()}}));
}

// The server's answer to an update check: nothing new.
std::optional<testing_peer::json> answer_up_to_date(const testing_peer::json& request) {
  // With both updates null the answer means that the installed version is current.
  if (request.at("method") != "halvik/update/check") return testing_peer::answer_null(request);
  testing_peer::json result = {{"appName", "Corvane - Vantry"}, {"currentVersion", "1.1.0.2"},
                               {"minorUpdate", nullptr},        {"majorUpdate", nullptr},
                               {"releaseNotesHtmlPath", nullptr}, {"verifiedInstallerPath", nullptr}};
  return testing_peer::json{{"jsonrpc", "2.0"}, {"id", request.at("id")}, {"result", result}};
}

// Follows the update manager across a restart: the first one is started by activation, its
// successor waits, and a manual check sets the successor's timer going.
TEST_F(Bootstrap, ARestartLeavesTheNewUpdateScheduleStoppedUntilAManualCheck) {
  factory.handler = answer_up_to_date;
  auto fake = make_ide("[Update]\nAutoCheck=0\n");
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  TUpdateManager* first = boot->UpdateManager();
  ASSERT_NE(first, nullptr);
  // The manager is started and its timer runs even though the settings turn the automatic check
  // off; the option itself is only carried along.
  EXPECT_TRUE(first->Started());
  EXPECT_TRUE(first->CheckTimer().enabled());
  EXPECT_FALSE(first->Options().AutoCheck);
  // The options object passes the change to the running manager at once. The manager made by the
  // restart has to begin with the same values.
  boot->Options()->SetUpdateOptions({true, false});
  EXPECT_EQ(first->Options(), (TUpdateOptions{true, false}));

  boot->RestartServer();
  TUpdateManager* second = boot->UpdateManager();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->Started());
  EXPECT_FALSE(second->CheckTimer().enabled());
  EXPECT_EQ(second->Options(), (TUpdateOptions{true, false}));

  // A manual check that finds nothing turns the automatic checks on.
  boot->CommandService()->ExecuteCommand("CheckForUpdates");
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // When nothing new is found the result is a message and not a form, so the wait is for a dialog.
  while (app.dialogs().shown().empty() && std::chrono::steady_clock::now() < limit) {
    app.main_loop().process_idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(app.dialogs().shown().size(), 1u);
  EXPECT_EQ(app.dialogs().shown()[0].text, "Corvane - Vantry (Version 1.1.0.2) is up to date.");
  // This is the timer that was off after the restart, now running at the regular interval.
  EXPECT_TRUE(second->CheckTimer().enabled());
  EXPECT_EQ(second->CheckTimer().interval(), TUpdateManager::kRegularInterval);
}

// Without a server (a restart could not start one) every command that needs
// one says so; the others work.
TEST_F(Bootstrap, CommandsThatNeedTheServerSaySoWithoutOne) {
  std::string error;
  ide_ = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true,
      "mainMenu": [], "files": [{"name": "/p/Main.pas", "text": "unit Main;\nend.\n", "open": true}]})", &error);
  ASSERT_TRUE(ide_) << error;
  ASSERT_TRUE(load(ide_.get()));
  TBootstrapper* boot = TBootstrapper::Instance();
  factory.refuse = true;
  // The server started at loading is stopped and its replacement is refused, which leaves the
  // plug-in loaded without a server.
  EXPECT_FALSE(ide_->Dispatch([&] { boot->CommandService()->ExecuteCommand("RestartCorvaneServer"); }));
  EXPECT_EQ(boot->UpdateManager(), nullptr);
  std::vector<std::string> shown;
  // Records the prefix each quick open command passes, in place of a real window.
  boot->SetQuickOpen([&](const std::string& prefix) { shown.push_back(prefix); });
  const std::string launch_failure = "cannot start " + folder.file("R") + "/bin/corvane";
  // The message repeats why the last launch failed, so the user sees the cause and not merely that
  // the server is missing.
  const std::string not_running = "The Corvane server is not running: " + launch_failure;
  struct Case {
    std::string_view command;
    bool needs_server;
  };
  const Case cases[] = {
      {"CheckForUpdates", true},     {"GoToDefinition", true},        {"GoToTypeDefinition", true},
      {"GoToBase", true},            {"GoToDerived", true},           {"GoToImplementation", true},
      {"GoToContainingDeclaration", true}, {"PeekDefinition", true},
      // Quick open shows its window, whose searches need no server or say
      // what they found.
      {"GoToSymbolInWorkspace", false}, {"GoToSymbolInEditor", false}, {"GoToFile", false},
      {"GoToProject", false},        {"GoToLine", false},             {"Options", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Both lists grow from case to case, so each case is judged by what it adds.
    const size_t dialogs = app.dialogs().shown().size(), opened = shown.size();
    // The commands are called without Dispatch, so an exception would arrive here. A missing
    // server has to be reported in a dialog instead.
    EXPECT_NO_THROW(boot->CommandService()->ExecuteCommand(std::string(c.command)));
    if (c.needs_server) {
      ASSERT_EQ(app.dialogs().shown().size(), dialogs + 1);
      EXPECT_EQ(app.dialogs().shown().back().text, not_running);
      EXPECT_EQ(shown.size(), opened);
    } else {
      EXPECT_EQ(app.dialogs().shown().size(), dialogs);
    }
  }
  // One entry for each of the five quick open commands, in the order of the cases; the Options
  // command adds none.
  EXPECT_EQ(shown, (std::vector<std::string>{"#", "@", "", "/", ":"}));
  // The callback refers to a local variable, and the plug-in is unloaded only in TearDown, so it
  // has to be removed before the test ends.
  boot->SetQuickOpen(nullptr);
}

TEST_F(Bootstrap, ReportIssueAndAboutUseTheProductAndThePluginRoot) {
  auto fake = make_ide();
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  std::string url = boot->IssueReportUrl();
  EXPECT_NE(url.find("/issues/new?body="), std::string::npos);
  // The label has to come last, after the encoded body.
  EXPECT_TRUE(url.ends_with("&labels=C-bug"));
  // Without the IDE's registry values: no language, no executable.
  EXPECT_NE(url.find(EncodeQueryParameter(
                "- App: Corvane 2025 - Vantry (Version 0.0.0.0)\r\n- IDE: Delphi 12 (Version 0.0.0.0)\r\n")),
            std::string::npos);
  TAboutBox about = boot->AboutBox();
  EXPECT_EQ(about.Caption, "About Corvane 2025 - Vantry");
  EXPECT_EQ(about.Title, "Corvane - Vantry 0.0.0.0");
  EXPECT_EQ(about.Website, "https://corvane.dev");
  EXPECT_EQ(about.LegalNotice, kLegalNotice);
  // Without a credits file the box has an empty text and no error.
  EXPECT_EQ(about.Credits, "");
  std::filesystem::create_directories(folder.file("R"));
  testing::TempFolder::write(folder.file("R/Credits.md"), "thanks\n");
  // The file is read when the box is built: a second call sees it, while about still has the empty
  // text.
  EXPECT_EQ(boot->AboutBox().Credits, "thanks\n");

  // The website label opens the site.
  host::shell().clear();
  about.WebsiteClick();
  EXPECT_EQ(host::shell().calls(), (std::vector<std::string>{"ShellExecute open https://corvane.dev"}));

  boot->CommandService()->ExecuteCommand("About");
  ASSERT_EQ(app.dialogs().shown().size(), 1u);
  // The dialog joins the same fields line by line and adds the credits under a heading of their
  // own.
  EXPECT_EQ(app.dialogs().shown()[0].text, "About Corvane 2025 - Vantry\nCorvane - Vantry 0.0.0.0\n"
                                           "https://corvane.dev\n" + std::string(kLegalNotice) +
                                           "\nCredits\nthanks\n");
}

TEST_F(Bootstrap, TheIssueReportDescribesTheIdeFromItsRegistryKey) {
  auto fake = make_ide();
  // The key names no hive; the values for it are loaded under HKEY_CURRENT_USER below.
  fake->set_base_registry_key("\\Software\\Embarcadero\\BDS\\23.0");
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  // A local path that hides the fixture's app inside this test. The registry's "App" value names
  // it as the IDE's program.
  const std::string app = folder.file("bds");
  testing::TempFolder::write(app, "");
  // load_registry returns an error text, so nullopt means that the values were accepted.
  ASSERT_EQ(host::load_registry("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0]\r\n"
                                "\"InstallLanguage\"=\"EN\"\r\n\"App\"=\"" + app + "\"\r\n"),
            std::nullopt);
  // Four 16-bit numbers with the first in the lowest bits: 29, 0, 3305 and 7 read as
  // "29.0.3305.7".
  host::set_file_version(app, uint64_t{29} | uint64_t{0} << 16 | uint64_t{3305} << 32 | uint64_t{7} << 48);
  struct Case {
    bool with_version;
    std::string description;
  };
  // The order of the cases matters, because the second one deletes the version that the first one
  // needs.
  for (const Case& c : {Case{true, "Delphi 12 EN (Version 29.0.3305.7)"}, Case{false, "Delphi 12 EN (Version 0.0.0.0)"}}) {
    if (!c.with_version) host::clear_file_versions();
    EXPECT_EQ(boot->GetIdeDescription(), c.description);
    EXPECT_NE(boot->IssueReportUrl().find(EncodeQueryParameter("- IDE: " + c.description + "\r\n")),
              std::string::npos);
  }
  // The registry belongs to the whole process, so values left here would show up in later tests.
  host::clear_registry();
}

TEST_F(Bootstrap, ActivationFillsTheIconStoreForTheThemeAndFollowsItsChanges) {
  std::string error;
  ide_ = ide::FakeIde::FromScenario(
      R"({"profile": {"version": "Delphi12", "win64": true}, "mainMenu": [{"name": "ToolsMenu", "caption": "&Tools"}],
          "theming": {"theme": "Light", "enabled": true, "windowColor": [255, 255, 255]},
          "ideImages": ["ProjectFileTypes\\UnitDelphi", "ProjectManagerTree\\Folder"]})",
      &error);
  ASSERT_TRUE(ide_) << error;
  ASSERT_TRUE(load(ide_.get()));
  TBootstrapper* boot = TBootstrapper::Instance();
  ASSERT_TRUE(boot->ImageService());
  ASSERT_TRUE(boot->ThemingService());
  EXPECT_EQ(ide_->theming_notifier_count(), 1u);
  // Names the picture behind an icon, or "none" when the store does not have it, so missing icons
  // fit into the same table.
  auto picture = [&](std::string_view id) {
    const ide::Icon* icon = boot->ImageService()->FindIcon(id);
    return icon ? icon->picture : std::string("none");
  };
  struct Case {
    std::string_view id;
    std::string light, dark;
  };
  // Pictures taken from the IDE are the same in both themes, while the plug-in's own come from a
  // light or a dark list. "FolderExpanded" has none because the scenario's IDE does not offer an
  // image for it.
  const Case cases[] = {
      {".pas", "ide:ProjectFileTypes\\UnitDelphi", "ide:ProjectFileTypes\\UnitDelphi"},
      {"Folder", "ide:ProjectManagerTree\\Folder", "ide:ProjectManagerTree\\Folder"},
      {"symbol-class", "SymbolIconsLight[2]", "SymbolIconsDark[2]"},
      {"Collapsed", "CommonIconsLight[0]", "CommonIconsDark[0]"},
      {"FolderExpanded", "none", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(picture(c.id), c.light) << c.id;
  // An index given out earlier has to stay valid: the theme change replaces the picture behind it
  // but not its number.
  const int symbol_class = boot->ImageService()->GetImageIndex("symbol-class");
  EXPECT_GE(symbol_class, 0);
  ide_->ChangeTheme("Dark", ide::RGB(30, 30, 30));
  for (const Case& c : cases) EXPECT_EQ(picture(c.id), c.dark) << c.id;
  EXPECT_EQ(boot->ImageService()->GetImageIndex("symbol-class"), symbol_class);
  wizard.reset();
  // The subscription ends with the plug-in; otherwise the IDE would go on notifying an object that
  // is gone.
  EXPECT_EQ(ide_->theming_notifier_count(), 0u);
}

TEST_F(Bootstrap, TheAboutWindowTakesTheIdesTheme) {
  std::string error;
  ide_ = ide::FakeIde::FromScenario(
      R"({"profile": {"version": "Delphi12"}, "theming": {"theme": "Dark", "enabled": true, "windowColor": [30, 30, 30]}})",
      &error);
  ASSERT_TRUE(ide_) << error;
  ASSERT_TRUE(load(ide_.get()));
  // Loading has recorded effects of its own, so only the lines after this point are compared.
  const size_t before = ide_->effects().size();
  TBootstrapper::Instance()->CommandService()->ExecuteCommand("About");
  const std::vector<std::string> shown(ide_->effects().begin() + static_cast<std::ptrdiff_t>(before),
                                       ide_->effects().end());
  // The form's class is registered with the theming service before the theme is applied to the
  // form.
  EXPECT_EQ(shown, (std::vector<std::string>{"theming register form class TfrmAbout", "theming apply frmAbout"}));
  ASSERT_EQ(app.dialogs().shown().size(), 1u);
}

// Hints and peek results of the go-to commands, as the user would see them.
class Recorder final : public ITextEditorHintService, public IPeekDefinitionView {
public:
  void ShowHint(const std::string& text, const TPosition&) override { seen.push_back("hint " + text); }
  // Always answers false, so each peek would place the window anew; the placement itself is not
  // recorded.
  bool IsShowing() const override { return false; }
  bool HostsEditView(const std::shared_ptr<ide::IOTAEditView>&) const override { return false; }
  void PlaceBelowCaret(const std::shared_ptr<ide::IOTAEditView>&) override {}
  void SetNavigationVisible(bool) override {}
  void SetResults(const TPeekResults& results) override { seen.push_back("groups " + std::to_string(results.Groups.size())); }
  void ShowLocation(const halvik::lsp::TLocation& location, TNavigationOptions) override {
    seen.push_back("show line " + std::to_string(location.Range.Start.Line));
  }
  void ShowAndActivate() override { seen.push_back("peek shown"); }
  // One list for both interfaces, so hints and peek calls appear in the order in which they came.
  std::vector<std::string> seen;
};

TEST_F(Bootstrap, GoToCommandsWithoutAProviderSayWhy) {
  // The handshake fails, so no provider is registered.
  factory.handler = testing_peer::refuse_initialize;
  std::string error;
  ide_ = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true,
      "mainMenu": [], "files": [{"name": "/p/Main.pas", "text": "unit Main;\nend.\n", "open": true}]})", &error);
  ASSERT_TRUE(ide_) << error;
  // Loading succeeds although the handshake is refused; only a server that cannot be launched
  // makes the entry answer false.
  ASSERT_TRUE(load(ide_.get()));
  TBootstrapper* boot = TBootstrapper::Instance();
  auto recorder = std::make_shared<Recorder>();
  // The same object receives hints and peek calls, so a peek window that opened beside the hint
  // would show up in the list.
  boot->SetHintService(recorder);
  boot->SetPeekView(recorder);
  // A Pascal file in the editor shows the symbol actions.
  boot->DataModule().SymbolActions->UpdateActions();
  // The action is visible because of the file's type, without regard to whether a provider exists.
  // That is how a user can reach the message below.
  EXPECT_TRUE(boot->DataModule().FindAction("actPeekDefinition")->visible);
  for (const char* command : {"GoToTypeDefinition", "PeekDefinition"}) boot->CommandService()->ExecuteCommand(command);
  // The peek command ends in a hint as well; no "peek shown" follows it.
  EXPECT_EQ(recorder->seen, (std::vector<std::string>{"hint No language provider found for this file type",
                                                      "hint No language provider found for this file type"}));
  boot->SetPeekView(nullptr);
  boot->SetHintService(nullptr);
}

// A hint goes to the screen point of its position in the current view,
// through the view's own conversions (a tab widens the column).
TEST_F(Bootstrap, TheHintServiceShowsAHintAtThePositionsScreenPoint) {
  std::string error;
  ide_ = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12"}, "mainMenu": [],
      "files": [{"name": "/p/Main.pas", "text": "unit Main;\n\tx := 1;\nend.\n", "open": true}]})", &error);
  ASSERT_TRUE(ide_) << error;
  // Created on its own without loading the plug-in: the service needs only the current IDE.
  TTextEditorHintService hints;
  hints.ShowHint("No definition found", TPosition::Create(1, 4));
  hints.ShowHint("No type definition found", TPosition::Create(2, 1));
  ide_->View("/p/Main.pas")->SetTopPos({1, 2});
  hints.ShowHint("No base symbols found", TPosition::Create(2, 1));
  // The second line lies 16 pixels below the first, at 216 instead of 200, and is back at 200 once
  // the view is scrolled to begin with it. Position 1 lies to the right of position 4 on the line
  // above, 194 against 162, because a tab comes before it.
  const std::vector<std::string> expected = {
      "hint 'No definition found' at 162,200", "hint 'No type definition found' at 194,216", "top 2:1 /p/Main.pas",
      "hint 'No base symbols found' at 194,200"};
  EXPECT_EQ(ide_->effects(), expected);

  // Without a current view there is nowhere to show it.
  ide_->CloseEditor("/p/Main.pas");
  ide_->clear_effects();
  hints.ShowHint("No definition found", TPosition::Create(1, 4));
  EXPECT_TRUE(ide_->effects().empty());
}

// Each menu command's effect on the IDE or the shell; the IDE's folders
// live in the test's folder.
TEST_F(Bootstrap, TheMenuCommandsReachTheIdeAndTheShell) {
  // The root ends in a separator and must reach the shell that way. The user folder does not exist
  // yet.
  std::string root = folder.file("S") + "/", user = folder.file("user/Studio");
  std::string error;
  // The raw string is interrupted wherever one of the test's own paths has to go into the JSON.
  ide_ = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true,
      "mainMenu": [], "keyTracing": false,
      "folders": {"root": ")" + root + R"(", "bin": ")" + root + R"(bin", "appData": "/home/u/Studio",
                  "vars": {"BDSCOMMONDIR": "/pub/Studio", "bdsuserdir": ")" + user + R"("}},
      "files": [{"name": "/p/Main.pas", "text": "unit Main;\nend.\n", "open": true}]})", &error);
  ASSERT_TRUE(ide_) << error;
  ASSERT_TRUE(load(ide_.get()));
  TCorvaneMainDataModule& module = TBootstrapper::Instance()->DataModule();
  struct Case {
    const char* action;
    std::string ide_effect;  // empty: none
    std::string shell_call;  // empty: none
  };
  // The captions of the popup menu with "|" for its separators. The loop below also uses this text
  // to recognise the one case that needs a looser comparison.
  const std::string popup = "Go to Definition Go to Type Definition | Go to Base Symbols Go to Derived Symbols "
                            "Go to Implementations | | Peek Definition";
  const Case cases[] = {
      {"actOptions", "options dialog '' 'Corvane - Vantry'", ""},
      {"actShortcuts", "options dialog '' 'Corvane - Vantry.Shortcuts'", ""},
      {"actNavigateTo", popup, ""},
      {"actDocumentation", "", "ShellExecute open https://docs.corvane.dev"},
      {"actReleaseNotes", "", "ShellExecute open https://docs.corvane.dev"},
      {"actVisitWebsite", "", "ShellExecute open https://corvane.dev"},
      {"actCommunity", "", "ShellExecute open https://forum.corvane.dev"},
      {"actSearchFeatureRequests", "",
       "ShellExecute open https://issues.corvane.dev/issues?q=is%3Aopen+is%3Aissue+label%3AC-enhancement,"
       "C-feature-request"},
      {"actEmailSupport", "", "ShellExecute open mailto:support@corvane.dev"},
      {"actRADStudioCommandPrompt", "",
       "ShellExecute open cmd [/K \"" + root + "bin/rsvars.bat\"] in '" + root + "bin'"},
      {"actOpenRegistry", "", "ShellExecute open regedit.exe [] in ''"},
      {"actRootDirectory", "", "ShellExecute open " + root + " [] in ''"},
      {"actBDSCommonDir", "", "ShellExecute open /pub/Studio [] in ''"},
      {"actBDSUserDir", "", "ShellExecute open " + user + " [] in ''"},
      {"actApplicationDataDir", "", "ShellExecute open /home/u/Studio [] in ''"},
      {"actKeyboardDiagnostics", "key-tracing on", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Both records are emptied for each case, so an effect or call that belongs to another action
    // cannot be counted.
    ide_->clear_effects();
    host::shell().clear();
    auto action = module.FindAction(c.action);
    ASSERT_TRUE(action);
    action->Execute();
    std::vector<std::string> effects = ide_->effects(), calls = host::shell().calls();
    if (c.ide_effect == popup) {
      ASSERT_EQ(effects.size(), 1u);
      // The line contains the screen position of the popup, which the test leaves open, so only
      // its beginning and end are checked.
      EXPECT_TRUE(effects[0].starts_with("popup NavigateToPopupMenu at ")) << effects[0];
      EXPECT_TRUE(effects[0].ends_with(": " + popup)) << effects[0];
    } else {
      // An empty expectation demands that nothing happened; it does not skip the check.
      EXPECT_EQ(effects, c.ide_effect.empty() ? std::vector<std::string>{} : std::vector{c.ide_effect});
    }
    EXPECT_EQ(calls, c.shell_call.empty() ? std::vector<std::string>{} : std::vector{c.shell_call});
  }
  EXPECT_TRUE(std::filesystem::is_directory(user));  // created before it opened
  // The tracing action shows the state; a second run turns it off.
  auto tracing = module.FindAction("actKeyboardDiagnostics");
  // The loop has run the action once, so tracing is on. The check mark is compared only after
  // Update has read the state again.
  tracing->Update();
  EXPECT_TRUE(tracing->checked);
  tracing->Execute();
  tracing->Update();
  EXPECT_FALSE(tracing->checked);
  EXPECT_TRUE(app.dialogs().shown().empty());

  // A folder the shell cannot open says so.
  host::shell().refuse_target(root);
  module.FindAction("actRootDirectory")->Execute();
  ASSERT_EQ(app.dialogs().shown().size(), 1u);
  // Code 2 is what the shell returned for the refused target. Its text comes from the system
  // category, so the comparison fits the platform.
  EXPECT_EQ(app.dialogs().shown()[0].text, "Failed to open path '" + root +
                                               "'.\r\nError Code: 2\r\nMessage: " +
                                               std::system_category().message(2));
  // The shell is shared by the whole process, so what this test left in it is cleared.
  host::shell().clear();
}

TEST_F(Bootstrap, StudioCommandsDoNothingWhereTheIdeLacksWhatTheyNeed) {
  auto fake = make_ide();  // no folders, no keyboard diagnostics, no editor
  ASSERT_TRUE(load(fake));
  TCorvaneMainDataModule& module = TBootstrapper::Instance()->DataModule();
  fake->clear_effects();
  host::shell().clear();
  // Each action has to return quietly, without an exception, a dialog or a call to the shell, when
  // the folder, service or view it works on does not exist.
  for (const char* name : {"actRADStudioCommandPrompt", "actRootDirectory", "actApplicationDataDir",
                           "actKeyboardDiagnostics", "actNavigateTo"})
    module.FindAction(name)->Execute();
  auto tracing = module.FindAction("actKeyboardDiagnostics");
  tracing->Update();
  // An IDE without keyboard diagnostics reads as tracing switched off.
  EXPECT_FALSE(tracing->checked);
  EXPECT_TRUE(fake->effects().empty()) << ::testing::PrintToString(fake->effects());
  EXPECT_TRUE(host::shell().calls().empty()) << ::testing::PrintToString(host::shell().calls());
  EXPECT_TRUE(app.dialogs().shown().empty());
}

TEST_F(Bootstrap, TheQuickOpenCommandsShowTheWindowWithTheirPrefixes) {
  auto fake = make_ide();
  ASSERT_TRUE(load(fake));
  TBootstrapper* boot = TBootstrapper::Instance();
  // Without the window's layer the commands do nothing.
  boot->CommandService()->ExecuteCommand("GoToFile");
  std::vector<std::string> prefixes;
  boot->SetQuickOpen([&](const std::string& prefix) { prefixes.push_back(prefix); });
  for (const char* command : {"GoToFile", "GoToProject", "GoToSymbolInEditor", "GoToLine", "GoToSymbolInWorkspace"})
    boot->CommandService()->ExecuteCommand(command);
  // The prefix tells the window what to search for: none for files, "/" for projects, "@" for
  // symbols in the editor, ":" for a line and "#" for symbols in the workspace.
  EXPECT_EQ(prefixes, (std::vector<std::string>{"", "/", "@", ":", "#"}));
  // Removed because the callback refers to prefixes, which ends before the plug-in is unloaded.
  boot->SetQuickOpen(nullptr);
}

TEST_F(Bootstrap, UnloadWithdrawsEverythingInReverseOrderAndEndsTheServer) {
  auto fake = make_ide();
  ASSERT_TRUE(load(fake));
  // The factory owns the peer, so it can be questioned after the plug-in is gone.
  PipePeer& peer = *factory.peers.at(0);
  // A copy, since the fake's own list is cleared on the next line.
  std::vector<std::string> added = fake->effects();
  fake->clear_effects();
  wizard.reset();
  EXPECT_EQ(TBootstrapper::Instance(), nullptr);
  // The Language Server Protocol asks for a "shutdown" request before the "exit" notification, and
  // both must arrive.
  EXPECT_TRUE(peer.wait_for_method("shutdown"));
  EXPECT_TRUE(peer.wait_for_method("exit"));

  // Every addition is withdrawn, the latest first; the extension's own
  // registrations go after the context's, when the bootstrapper is freed.
  std::vector<std::string> removals;
  // Option pages are withdrawn with "unregister", the other kinds with "remove".
  for (const std::string& line : fake->effects())
    if (line.find(" remove") != std::string::npos || line.starts_with("options unregister")) removals.push_back(line);
  std::vector<std::string> kinds;
  for (const std::string& line : removals) kinds.push_back(line.substr(0, line.find(' ')));
  // Two action lists, three pages, the keyboard binding and the two menus leave in the reverse of
  // the order in which activation added them. The splash entry is not in the list, as no removal
  // is recorded for it.
  EXPECT_EQ(kinds, (std::vector<std::string>{"actions", "actions", "options", "options", "options", "keyboard", "editor-menu",
                                             "main-menu", "about", "ide-notifier"}))
      << ::testing::PrintToString(fake->effects());
  // Matches the single keyboard removal above with a single addition.
  EXPECT_EQ(count_prefix(added, "keyboard add"), 1u);
}

}  // namespace
}  // namespace corvane
