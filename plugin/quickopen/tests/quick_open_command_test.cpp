/*
 * Loads the plug-in into a fake IDE through its wizard entry and follows quick open from commands
 * and shortcuts to the window, the search, the rows and the editor's history. The fixture holds
 * the wizard, and letting it go unloads the plug-in. Tests reach the live objects through weak
 * pointers that expire at that moment, so a strong pointer kept too long would falsify an unload
 * check. The clock is moved by hand while searches may run on worker threads, so tests advance the
 * delay, wait for the work and turn the loop to receive its outcome.
 */
#include "quickopen/quick_open_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "features/tests/peer_factory.h"
#include "features/tests/temp_folder.h"
#include "host/application.h"
#include "host/clock.h"
#include "ide/fake_ide.h"
#include "features/history.h"
#include "kit/editor.h"
#include "kit/key_binding.h"
#include "quickopen/peek_window.h"
#include "quickopen/wizard.h"

namespace corvane {
namespace {

// Prepares the surroundings but leaves loading to the test, which may put another IDE in place
// first. The clock and the application are declared before the IDE and so outlive it.
class QuickOpenCommand : public ::testing::Test {
protected:
  void SetUp() override {
    // Points the data folder into the temporary one before anything loads, so the user's own files
    // are neither read nor changed.
    data_home_.emplace("XDG_DATA_HOME", folder_.file("data"));
    // The server refuses the handshake: the plug-in loads without the
    // server's providers, which quick open does not need to show.
    factory_.handler = testing_peer::refuse_initialize;
    // Has to be set before load, which starts from this module path and peer factory. The factory
    // is passed by address and must live until TearDown clears the module.
    SetPluginModule({folder_.file("R/x/libcorvane.so"), &factory_});
    std::string error;
    ide_ = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true,
        "mainMenu": [{"name": "ToolsMenu", "caption": "&Tools"}],
        "ideImages": ["ProjectFileTypes\\UnitDelphi"],
        "files": [{"name": "/p/Main.pas", "text": "unit Main;\n", "open": true}], "current": "/p/Main.pas"})",
                                      &error);
    ASSERT_NE(ide_, nullptr) << error;
  }
  void TearDown() override {
    // The plug-in goes first, while the IDE it was loaded into still exists. Workers are joined
    // before the IDE is destroyed, and the environment is restored last.
    wizard_.reset();
    halvik::CancelAndJoinWorkers();
    ide_.reset();
    SetPluginModule({});
    data_home_.reset();
  }

  bool load() {
    // The entry the IDE calls.
    return InitWizard(ide_.get(), [this](const std::shared_ptr<ide::IOTAWizard>& w) {
      wizard_ = w;
      return true;
    });
  }
  // The fixture's pointer keeps the plug-in loaded, so dropping it is the whole unload.
  void unload() { wizard_.reset(); }

  host::ManualClock clock_;
  host::Application app_{clock_};

  std::unique_ptr<ide::FakeIde> ide_;

private:
  testing::TempFolder folder_;
  testing_peer::PeerFactory factory_;
  std::shared_ptr<ide::IOTAWizard> wizard_;
  std::optional<testing::ScopedEnv> data_home_;
};

TEST_F(QuickOpenCommand, TheWizardEntryInstallsQuickOpenAndThePeekWindow) {
  EXPECT_TRUE(TQuickOpenCommand::Installed().expired());
  EXPECT_TRUE(TPeekWindow::Installed().expired());
  ASSERT_TRUE(load());
  EXPECT_FALSE(TQuickOpenCommand::Installed().expired());
  std::shared_ptr<TPeekWindow> peek = TPeekWindow::Installed().lock();
  ASSERT_NE(peek, nullptr);
  // The cast gives the address of the interface part of the window, which can differ from the
  // address of the object itself.
  EXPECT_EQ(&TBootstrapper::Instance()->PeekView(), static_cast<IPeekDefinitionView*>(peek.get()));
  // The strong pointer would keep the window alive past the unload and make the last check fail.
  peek.reset();
  unload();
  EXPECT_TRUE(TQuickOpenCommand::Installed().expired());
  EXPECT_TRUE(TPeekWindow::Installed().expired());
}

TEST_F(QuickOpenCommand, EachCommandOpensASessionWithItsPrefix) {
  EXPECT_TRUE(TQuickOpenCommand::Installed().expired());
  ASSERT_TRUE(load());
  TBootstrapper* boot = TBootstrapper::Instance();
  ASSERT_NE(boot, nullptr);
  std::shared_ptr<TQuickOpenCommand> quick_open = TQuickOpenCommand::Installed().lock();
  ASSERT_NE(quick_open, nullptr);
  TQuickOpenViewModel& model = quick_open->ViewModel();
  EXPECT_EQ(model.ActiveHandler(), nullptr);

  TQuickOpenWindow& window = quick_open->Window();
  EXPECT_FALSE(window.WindowVisible());
  // The rows build on each other: each command meets the window and text left by the row before,
  // so their order cannot change freely.
  struct Case {
    const char* command;
    bool close_first;  // Esc before the command
    const char* query;
    const char* handler;
  } cases[] = {{"GoToFile", false, "", "GoToFile"},
               // While the window shows, the typed part stays after the new prefix.
               {"GoToProject", false, "/x", "GoToProject"},
               {"GoToSymbolInEditor", false, "@xx", "GoToSymbol"},
               {"GoToLine", false, ":xxx", "GoToLine"},
               {"GoToSymbolInWorkspace", false, "#xxxx", "GoToSymbolInWorkspace"},
               // Closed, the window starts afresh from the prefix.
               {"GoToSymbolInWorkspace", true, "#", "GoToSymbolInWorkspace"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Adds one character before each command but the first. The empty text becomes "x", then the
    // prefix swap gives "/x"; "/xx" becomes "@xx", and so on up to "#xxxx". In the last row the
    // text is typed too, but Esc discards it and just "#" is left.
    if (model.ActiveHandler()) window.Type(window.EditText() + "x");
    if (c.close_first) {
      EXPECT_TRUE(window.PressKey(ambrel::TextToShortCut("Esc")));
      EXPECT_FALSE(window.WindowVisible());
      EXPECT_EQ(model.ActiveHandler(), nullptr);
    }
    boot->CommandService()->ExecuteCommand(c.command);
    EXPECT_TRUE(window.WindowVisible());
    EXPECT_EQ(window.EditText(), c.query);
    EXPECT_EQ(model.SearchQuery(), c.query);
    ASSERT_NE(model.ActiveHandler(), nullptr);
    EXPECT_EQ(model.ActiveHandler()->Name, c.handler);
    // The status is in progress as soon as the command ran, although the search itself still waits
    // for its delay.
    EXPECT_EQ(model.SearchStatus(), TSearchStatus::InProgress);
  }
  // The search starts after the delay and ends on the loop.
  clock_.advance(kSearchDelay);
  app_.main_loop().process_idle();
  // The worker's outcome arrives through the loop, so sleeping alone would not end the search. The
  // limit of 1000 rounds of 5 ms turns a hang into a failed check.
  for (int i = 0; i < 1000 && model.IsSearching(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app_.main_loop().process_idle();
  }
  // No provider, so no workspace symbols.
  EXPECT_EQ(model.SearchStatus(), TSearchStatus::ResultsNotFound);
}

TEST_F(QuickOpenCommand, RowsTakeTheirIconsFromTheStoreActivationFilled) {
  std::string error;
  // Replaces the fixture's IDE before loading, because the plug-in takes the theme and the images
  // from the IDE it is loaded into.
  ide_ = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true,
      "theming": {"theme": "Light", "enabled": true, "windowColor": [255, 255, 255]},
      "ideImages": ["ProjectFileTypes\\UnitDelphi"],
      "files": [{"name": "/p/Main.pas", "text": "unit Main;\n", "open": true}], "current": "/p/Main.pas"})",
                                    &error);
  ASSERT_NE(ide_, nullptr) << error;
  ASSERT_TRUE(load());
  std::shared_ptr<TQuickOpenCommand> quick_open = TQuickOpenCommand::Installed().lock();
  ASSERT_NE(quick_open, nullptr);
  // Compares pointers: the window must use the very image store that the bootstrapper filled, not
  // one of its own.
  ASSERT_EQ(quick_open->Images(), TBootstrapper::Instance()->ImageService());
  // The window is themed like the IDE's own.
  EXPECT_NE(std::find(ide_->effects().begin(), ide_->effects().end(), "theming register form class TfrmQuickOpen"),
            ide_->effects().end());
  TQuickOpenViewModel& model = quick_open->ViewModel();
  TBootstrapper::Instance()->CommandService()->ExecuteCommand("GoToFile");
  clock_.advance(kSearchDelay);
  app_.main_loop().process_idle();
  for (int i = 0; i < 1000 && model.IsSearching(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app_.main_loop().process_idle();
  }
  ASSERT_EQ(model.Results().size(), 1u);
  // A row names its icon by file extension, and the store leads from ".pas" to the IDE's picture
  // for Delphi units.
  const std::string image = model.Results()[0]->GetImageName();
  EXPECT_EQ(image, ".pas");
  const ide::Icon* icon = quick_open->Images()->FindIcon(image);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->picture, "ide:ProjectFileTypes\\UnitDelphi");
  // The same name must also lead to a place in the image list, since the popup draws by index and
  // not by name.
  EXPECT_GE(quick_open->Images()->GetImageIndex(image), 0);
  // The popup's row shows that icon from the window's image list.
  const std::vector<TTreeNode*> rows = quick_open->Presenter().Popup().VisibleNodes();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GE(rows[0]->ImageIndex, 0);
}

// The symbols of any Pascal file: one procedure on line 5.
class OneSymbol final : public IDocumentSymbolProvider {
public:
  Task<std::vector<TMergedDocumentSymbol>> GetSymbolsAsync(const TextDocument& document,
                                                           const TCancellationToken&) override {
    TMergedDocumentSymbol foo;
    foo.Name = "Foo";
    foo.Kind = halvik::lsp::TSymbolKind::skFunction;
    foo.Uri = document->GetUri();
    foo.Range = {{5, 0}, {7, 4}};
    // Fits the Main.pas of the next test: on its fifth line "procedure " takes ten characters, so
    // "Foo" spans columns 10 to 13, counted from 0.
    foo.SelectionRange = {{5, 10}, {5, 13}};
    // The symbol is captured by copy because the task may run after this method has returned.
    auto task = halvik::TTask<std::vector<TMergedDocumentSymbol>>::Create([foo] { return std::vector{foo}; });
    task->Start();
    return task;
  }
};

TEST_F(QuickOpenCommand, OpeningAResultClosesTheWindowWithOneHistoryStepThatBackUndoes) {
  std::string error;
  ide_ = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "mainForm": true,
      "files": [{"name": "/p/Main.pas", "text": "unit Main;\ninterface\nimplementation\n\nprocedure Foo;\nbegin\nend;\nend.\n", "open": true},
                {"name": "/p/Util.pas", "text": "unit Util;\n", "open": true}], "current": "/p/Main.pas"})",
                                    &error);
  ASSERT_NE(ide_, nullptr) << error;
  ASSERT_TRUE(load());
  TBootstrapper* boot = TBootstrapper::Instance();
  // Possible only after load, which creates the bootstrapper that owns the language registry.
  auto registration = boot->Languages().RegisterDocumentSymbolProvider(DocumentSelector("pascal"),
                                                                       std::make_shared<OneSymbol>());
  std::shared_ptr<TQuickOpenCommand> quick_open = TQuickOpenCommand::Installed().lock();
  ASSERT_NE(quick_open, nullptr);
  TQuickOpenWindow& window = quick_open->Window();
  TQuickOpenViewModel& model = quick_open->ViewModel();
  auto settle = [&] {
    clock_.advance(kSearchDelay);
    app_.main_loop().process_idle();
    // The task exists once the delay has passed on the loop. Waiting for it lets the next turn
    // deliver the results.
    if (model.SearchTask()) halvik::WaitForTask(model.SearchTask());
    app_.main_loop().process_idle();
  };
  struct Case {
    const char* name;
    const char* command;
    const char* typed;
    // A step reads as file and line left, then file and line reached.
    std::vector<std::string> history;
  } cases[] = {
      {"a file", "GoToFile", "util", {"/p/Main.pas 2 -> /p/Util.pas 1"}},
      // The preview moved the caret already; the step still starts where the user was.
      {"a symbol", "GoToSymbolInEditor", "@foo", {"/p/Main.pas 2 -> /p/Main.pas 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ide_->SetCurrent("/p/Main.pas"));
    ide_->View("/p/Main.pas")->SetCursorPos({1, 2});
    // Comes after the file and caret were set, so that steps made by this preparation are not
    // counted.
    ide_->DropHistory();
    boot->CommandService()->ExecuteCommand(c.command);
    // Lets the search for the bare prefix end before the text is typed, so the results checked
    // below belong to the typed text.
    settle();
    window.Type(c.typed);
    settle();
    ASSERT_EQ(model.SearchStatus(), TSearchStatus::ResultsFound);
    ASSERT_TRUE(window.PopupShown());
    EXPECT_TRUE(window.PressKey(ambrel::TextToShortCut("Enter")));
    // Closed and the session over before the item opens from the loop.
    EXPECT_FALSE(window.WindowVisible());
    EXPECT_FALSE(window.PopupShown());
    EXPECT_EQ(model.ActiveHandler(), nullptr);
    app_.main_loop().process_idle();
    // Comparing the whole list also shows that neither the preview nor the closing added a step of
    // its own.
    EXPECT_EQ(ide_->history(), c.history);
    EXPECT_TRUE(ide_->HistoryBack());
    auto view = ambrel::GetCurrentEditView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetBuffer()->GetFileName(), "/p/Main.pas");
    EXPECT_EQ(view->GetCursorPos(), (ide::TOTAEditPos{1, 2}));
  }
  // Lets the history items go while the plug-in and the IDE still exist; TearDown drops both.
  ReleaseHistoryItems();
}

TEST_F(QuickOpenCommand, AfterUnloadTheShortcutsDoNothing) {
  ASSERT_TRUE(load());
  // Held weakly, so that the test does not keep the command alive and hide a failed unload.
  std::weak_ptr<TQuickOpenCommand> installed = TQuickOpenCommand::Installed();
  ASSERT_FALSE(installed.expired());
  // The user's shortcut reaches the command through the IDE.
  ASSERT_TRUE(ide_->PressKey(ambrel::TextToShortCut("Ctrl+T")));
  // The locked pointer is a temporary that ends with the statement, so nothing strong is left when
  // unload runs.
  ASSERT_NE(installed.lock()->ViewModel().ActiveHandler(), nullptr);
  EXPECT_EQ(installed.lock()->ViewModel().SearchQuery(), "#");
  // The search's delay, the progress bar's and the update schedule's.
  EXPECT_EQ(app_.main_loop().timer_count(), 3u);

  unload();
  EXPECT_EQ(TBootstrapper::Instance(), nullptr);
  // The quick-open objects went with the bootstrapper, the pending search
  // timer with them.
  EXPECT_TRUE(installed.expired());
  // A timer left behind would later call into destroyed objects, so the count has to fall from 3
  // to 0.
  EXPECT_EQ(app_.main_loop().timer_count(), 0u);
  // A false result means that nothing took the key, so the shortcuts were removed along with the
  // command.
  for (const char* key : {"Ctrl+P", "Ctrl+Alt+P", "Ctrl+T", "Ctrl+G"})
    EXPECT_FALSE(ide_->PressKey(ambrel::TextToShortCut(key))) << key;
  EXPECT_TRUE(TQuickOpenCommand::Installed().expired());
  EXPECT_EQ(app_.main_loop().timer_count(), 0u);
  // Nor may the presses have posted work to the loop, which would outlive the plug-in.
  EXPECT_EQ(app_.main_loop().pending_posts(), 0u);
}

}  // namespace
}  // namespace corvane
