#include "quickopen/quick_open_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "features/tests/temp_folder.h"
#include "host/application.h"
#include "host/clock.h"
#include "ide/fake_ide.h"
#include "kit/key_binding.h"

namespace corvane {
namespace {

// No server can start: the plug-in loads without its language extension,
// which quick open does not need to show.
class NoServer final : public halvik::TJsonRpcConnectionFactory {
public:
  std::unique_ptr<halvik::TJsonRpcConnection> CreateConnection(const std::vector<std::string>& commandLine) override {
    throw std::runtime_error("cannot start " + commandLine.at(0));
  }
};

class QuickOpenCommand : public ::testing::Test {
protected:
  void SetUp() override {
    data_home_.emplace("XDG_DATA_HOME", folder_.file("data"));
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
    wizard_.reset();
    halvik::CancelAndJoinWorkers();
    ide_.reset();
    SetPluginModule({});
    data_home_.reset();
  }

  bool load() {
    return InitPluginWizard(ide_.get(), [this](const std::shared_ptr<ide::IOTAWizard>& w) {
      wizard_ = w;
      return true;
    });
  }
  void unload() { wizard_.reset(); }

  host::ManualClock clock_;
  host::Application app_{clock_};

  std::unique_ptr<ide::FakeIde> ide_;

private:
  testing::TempFolder folder_;
  NoServer factory_;
  std::shared_ptr<ide::IOTAWizard> wizard_;
  std::optional<testing::ScopedEnv> data_home_;
};

TEST_F(QuickOpenCommand, EachCommandOpensASessionWithItsPrefix) {
  EXPECT_TRUE(TQuickOpenCommand::Installed().expired());
  ASSERT_TRUE(load());
  TBootstrapper* boot = TBootstrapper::Instance();
  ASSERT_NE(boot, nullptr);
  std::shared_ptr<TQuickOpenCommand> quick_open = TQuickOpenCommand::Installed().lock();
  ASSERT_NE(quick_open, nullptr);
  TQuickOpenViewModel& model = quick_open->ViewModel();
  EXPECT_EQ(model.ActiveHandler(), nullptr);

  struct Case {
    const char* command;
    const char* query;
    const char* handler;
  } cases[] = {{"GoToFile", "", "GoToFile"},
               {"GoToProject", "/", "GoToProject"},
               {"GoToSymbolInEditor", "@", "GoToSymbol"},
               {"GoToLine", ":", "GoToLine"},
               {"GoToSymbolInWorkspace", "#", "GoToSymbolInWorkspace"},
               // The same command again starts afresh from its prefix.
               {"GoToSymbolInWorkspace", "#", "GoToSymbolInWorkspace"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Whatever the previous session had typed is replaced.
    if (model.ActiveHandler()) model.SetSearchQuery(model.SearchQuery() + "x");
    boot->CommandService()->ExecuteCommand(c.command);
    EXPECT_EQ(model.SearchQuery(), c.query);
    ASSERT_NE(model.ActiveHandler(), nullptr);
    EXPECT_EQ(model.ActiveHandler()->Name, c.handler);
    EXPECT_EQ(model.SearchStatus(), TSearchStatus::InProgress);
  }
  // The search starts after the delay and ends on the loop.
  clock_.advance(kSearchDelay);
  app_.main_loop().process_idle();
  for (int i = 0; i < 1000 && model.IsSearching(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app_.main_loop().process_idle();
  }
  // No server, so no workspace symbols.
  EXPECT_EQ(model.SearchStatus(), TSearchStatus::ResultsNotFound);
}

TEST_F(QuickOpenCommand, RowsTakeTheirIconsFromTheStoreActivationFilled) {
  ASSERT_TRUE(load());
  std::shared_ptr<TQuickOpenCommand> quick_open = TQuickOpenCommand::Installed().lock();
  ASSERT_NE(quick_open, nullptr);
  ASSERT_EQ(quick_open->Images(), TBootstrapper::Instance()->ImageService());
  TQuickOpenViewModel& model = quick_open->ViewModel();
  TBootstrapper::Instance()->CommandService()->ExecuteCommand("GoToFile");
  clock_.advance(kSearchDelay);
  app_.main_loop().process_idle();
  for (int i = 0; i < 1000 && model.IsSearching(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app_.main_loop().process_idle();
  }
  ASSERT_EQ(model.Results().size(), 1u);
  const std::string image = model.Results()[0]->GetImageName();
  EXPECT_EQ(image, ".pas");
  const ide::Icon* icon = quick_open->Images()->FindIcon(image);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->picture, "ide:ProjectFileTypes\\UnitDelphi");
  EXPECT_GE(quick_open->Images()->GetImageIndex(image), 0);
}

TEST_F(QuickOpenCommand, AfterUnloadTheShortcutsDoNothing) {
  ASSERT_TRUE(load());
  std::weak_ptr<TQuickOpenCommand> installed = TQuickOpenCommand::Installed();
  ASSERT_FALSE(installed.expired());
  // The user's shortcut reaches the command through the IDE.
  ASSERT_TRUE(ide_->PressKey(ambrel::TextToShortCut("Ctrl+T")));
  ASSERT_NE(installed.lock()->ViewModel().ActiveHandler(), nullptr);
  EXPECT_EQ(installed.lock()->ViewModel().SearchQuery(), "#");
  EXPECT_EQ(app_.main_loop().timer_count(), 1u);

  unload();
  EXPECT_EQ(TBootstrapper::Instance(), nullptr);
  // The quick-open objects went with the bootstrapper, the pending search
  // timer with them.
  EXPECT_TRUE(installed.expired());
  EXPECT_EQ(app_.main_loop().timer_count(), 0u);
  for (const char* key : {"Ctrl+P", "Ctrl+Alt+P", "Ctrl+T", "Ctrl+G"})
    EXPECT_FALSE(ide_->PressKey(ambrel::TextToShortCut(key))) << key;
  EXPECT_TRUE(TQuickOpenCommand::Installed().expired());
  EXPECT_EQ(app_.main_loop().timer_count(), 0u);
  EXPECT_EQ(app_.main_loop().pending_posts(), 0u);
}

}  // namespace
}  // namespace corvane
