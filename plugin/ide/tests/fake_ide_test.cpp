#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/fake_ide.h"

namespace ide {
namespace {

using Lines = std::vector<std::string>;

TEST(FakeIde, BuildsFromScenario) {
  std::string error;
  auto ide = FakeIde::FromScenario(R"({
    "profile": {"version": "delphixe7", "win64": true},
    "mainMenu": [{"name": "FileMenu", "caption": "&File"}, {"name": "ToolsMenu"}],
    "activeControl": "TEditControl",
    "aboutBox": false,
    "editors": ["C:\\p\\Unit1.pas"]
  })", &error);
  ASSERT_TRUE(ide) << error;
  EXPECT_EQ(BorlandIDEServices(), ide.get());
  EXPECT_EQ(ide->Profile().version, TDelphiVersion::DelphiXE7);
  EXPECT_TRUE(ide->Profile().win64);
  ASSERT_EQ(ide->MainMenu()->items().size(), 2u);
  EXPECT_EQ(ide->MainMenu()->items()[0]->caption, "&File");
  EXPECT_EQ(ide->ActiveControlClassName(), "TEditControl");
  EXPECT_FALSE(ide->SupportsAboutBox());
  EXPECT_THROW(ide->AboutAddPluginBitmap("t", "d", nullptr), EIntfCastError);
  // XE7 has no editor context menu whatever the scenario says.
  EXPECT_EQ(ide->EditorContextMenu(), nullptr);
  ASSERT_EQ(ide->SourceEditors().size(), 1u);
  EXPECT_EQ(ide->SourceEditors()[0]->GetFileName(), "C:\\p\\Unit1.pas");
  EXPECT_TRUE(ide->effects().empty());  // setting up is no effect
  ide.reset();
  EXPECT_EQ(BorlandIDEServices(), nullptr);
}

TEST(FakeIde, RefusesBadScenarios) {
  const char* cases[] = {
      "not json", "[1]", R"({"profile": {"version": "Delphi99"}})", R"({"mainMenu": [{"caption": "x"}]})",
      R"({"editors": [1]})", R"({"mainMenu": 3})",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_EQ(FakeIde::FromScenario(text, &error), nullptr) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string error;
  auto ide = FakeIde::FromScenario(R"({"mainMenu": null, "mainForm": false})", &error);
  ASSERT_TRUE(ide) << error;
  EXPECT_EQ(ide->MainMenu(), nullptr);
  EXPECT_EQ(ide->MainForm(), nullptr);
}

TEST(FakeIde, RecordsEffectsInOrder) {
  FakeIde ide(BuildProfile{TDelphiVersion::Delphi12, true});
  auto item = std::make_shared<MenuItem>();
  item->name = "Mine";
  ide.MainMenu()->Add(item);
  auto list = std::make_shared<ActionList>();
  list->name = "Actions";
  int index = ide.AddActionList(list, "Cat", 0);
  ide.EditorContextMenu()->AddActionList(list, "Group", 0);
  ide.RemoveActionList(index);
  ide.RemoveActionList(index);  // gone already: no effect
  ide.MainMenu()->Remove(item.get());
  ide.PressKey(kCtrl | 'K');
  EXPECT_EQ(ide.effects(), (Lines{"main-menu insert Mine at 0", "actions add 0 Actions 'Cat' 0",
                                  "editor-menu add Group Actions 0", "actions remove 0", "main-menu remove Mine at 0",
                                  "press 0x404B", "main-form ide-shortcut 0x404B"}));
}

TEST(FakeIde, EditorKeysReachBindingsOnlyInTheEditor) {
  struct Binding : IOTAKeyboardBinding {
    int runs = 0;
    TBindingType GetBindingType() const override { return TBindingType::btPartial; }
    std::string GetDisplayName() const override { return "D"; }
    std::string GetName() const override { return "N"; }
    void BindKeyboard(IOTAKeyBindingServices& s) override {
      s.AddKeyBinding({kCtrl | 'J'}, [this](TShortCut, TKeyBindingResult& r) {
        ++runs;
        r = TKeyBindingResult::krHandled;
      }, 7, "", "");
    }
  };
  FakeIde ide;
  auto binding = std::make_shared<Binding>();
  int index = ide.AddKeyboardBinding(binding);
  EXPECT_FALSE(ide.PressKey(kCtrl | 'J'));
  ide.set_active_control("TEditControl");
  EXPECT_TRUE(ide.PressKey(kCtrl | 'J'));
  ide.RemoveKeyboardBinding(index);
  EXPECT_FALSE(ide.PressKey(kCtrl | 'J'));
  EXPECT_EQ(binding->runs, 1);
}

}  // namespace
}  // namespace ide
