/*
 * Checks the way from a key press to a command: shortcuts convert to text and back, a command
 * service runs handlers by id, and a key binding service picks the command for a key from default
 * and user bindings. The KeyBindings fixture joins these to a fake IDE, where the service's hook
 * on the main form sees a key before the previous handler and the editor's keyboard binding. The
 * fake logs what happens as effects. A keyboard binding takes its keys at registration, so tests
 * register it anew after changing the bindings it should show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ide/fake_ide.h"
#include "kit/commanding.h"
#include "kit/extension.h"
#include "kit/key_binding.h"

namespace ambrel {
namespace {

using ide::kAlt;
using ide::kCtrl;
using ide::kShift;

TEST(ShortCutText, FromShortCut) {
  struct Case {
    TShortCut key;
    const char* text;
  };
  // Modifiers are bits above the key code and print in the order Alt, Shift, Ctrl, however they
  // were combined. Function keys count up from 112, so F12 is 112 + 11 = 123 and F24 is 135, while
  // 136 has no name and gives empty text.
  const Case cases[] = {
      {kCtrl | kShift | 123, "Shift+Ctrl+F12"},
      {kAlt | kCtrl | 'P', "Alt+Ctrl+P"},
      {kAlt | kShift | kCtrl | 'X', "Alt+Shift+Ctrl+X"},
      {kShift | 9, "Shift+Tab"},
      {'7', "7"},
      {135, "F24"},
      {112, "F1"},
      {46, "Del"},
      {192, "`"},
      {kAlt | 220, "Alt+\\"},
      {kCtrl | 0, ""},       // no key
      {kCtrl | 255, ""},     // a key without a name
      {136, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortCutToText(c.key), c.text) << std::hex << c.key;
}

TEST(ShortCutText, ToShortCut) {
  struct Case {
    const char* text;
    TShortCut key;
  };
  // Names match in any case, "^" stands for Ctrl, and a repeated modifier sets the same bit again.
  // The plus in "Num +" belongs to the name and separates nothing. Text without a known key gives
  // 0 as a whole, so "Ctrl+" does not leave the bare Ctrl bit behind.
  const Case cases[] = {
      {"^P", kCtrl | 'P'},
      {"ctrl+p", kCtrl | 'P'},
      {"Shift+Ctrl+F12", kCtrl | kShift | 123},
      {"alt+SHIFT+ctrl+x", kAlt | kShift | kCtrl | 'X'},
      {"Ctrl+Ctrl+Q", kCtrl | 'Q'},
      {"Alt+\\", kAlt | 220},
      {"Alt+`", kAlt | 192},
      {"space", 32},
      {"Num +", 107},
      {"Ctrl+", 0},
      {"Alt+Nope", 0},
      {"", 0},
      {"Ctrl+F25", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToShortCut(c.text), c.key) << c.text;
}

TEST(ShortCutText, EveryNamedKeyRoundTrips) {
  int named = 0;
  // Unary plus promotes the constants to int, the type of the other elements, so the list has one
  // element type.
  for (int modifiers : {0, +kShift, +kCtrl, +kAlt, kShift | kCtrl | kAlt})
    for (int key = 1; key < 256; ++key) {
      auto shortcut = static_cast<TShortCut>(modifiers | key);
      std::string text = ShortCutToText(shortcut);
      if (text.empty()) continue;
      ++named;
      EXPECT_EQ(TextToShortCut(text), shortcut) << text;
    }
  // Keeps the test from passing on skipped keys alone: the five modifier sets must give more than
  // 450 texts, above 90 a set on average.
  EXPECT_GT(named, 5 * 90);
}

// The two ids differ in case only and name one command, yet both entries are kept and counted.
// Execution runs just the first entry; once that is removed, the next call reaches the second
// handler.
TEST(CommandService, FirstRegistrationWinsAndDisposeRemovesFirstEntry) {
  auto commands = CreateCommandService();
  std::vector<std::string> ran;
  Disposable first = commands->RegisterCommand("GoToFile", [&] { ran.push_back("first"); });
  Disposable second = commands->RegisterCommand("gotofile", [&] { ran.push_back("second"); });
  EXPECT_EQ(commands->GetCommandCount(), 2);
  commands->ExecuteCommand("GOTOFILE");
  second->Dispose();  // takes the first entry of the id
  commands->ExecuteCommand("GoToFile");
  second->Dispose();  // a second Dispose removes nothing more
  EXPECT_TRUE(commands->ContainsCommand("GoToFile"));
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  first->Dispose();
  EXPECT_FALSE(commands->ContainsCommand("GoToFile"));
  commands->ExecuteCommand("GoToFile");  // absent: nothing
  // The returned handle is dropped at once and the command stays, so letting go of a handle does
  // not unregister.
  commands->RegisterCommand("Other", [] {});
  EXPECT_EQ(commands->GetCommand(0), "Other");
  EXPECT_EQ(commands->GetCommand(5), "");
}

TEST(CommandService, ActionHandlerDoesNotKeepTheActionAlive) {
  auto commands = CreateCommandService();
  int runs = 0;
  auto action = std::make_shared<ide::Action>();
  action->on_execute = [&] { ++runs; };
  commands->RegisterCommand("A", action);
  commands->ExecuteCommand("A");
  // With the test's reference gone, running the command does nothing and raises no error, so runs
  // stays at 1.
  action.reset();
  commands->ExecuteCommand("A");
  EXPECT_EQ(runs, 1);
}

// Commands A, B and E append their id to ran, which shows what ran and in which order. The fake
// IDE is declared first so that it is destroyed last, after the service and the binding that work
// on it.
class KeyBindings : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* id : {"A", "B", "E"})
      commands->RegisterCommand(id, [this, id = std::string(id)] { ran.push_back(id); });
    keys = CreateKeyBindingService(commands);
    // No default exists yet, so this binding holds no keys, and what a test presses is taken by
    // the hook unless it binds again.
    binding = RegisterKeyboardBinding("corvane", "Corvane", keys);
  }

  ide::FakeIde ide;
  std::shared_ptr<ICommandService> commands = CreateCommandService();
  std::shared_ptr<IKeyBindingService> keys;
  Disposable binding;
  std::vector<std::string> ran;
};

// A user binding takes the place of the command's default instead of adding a key: Ctrl+T stops
// working once A has Ctrl+Y. The default is still kept and can be asked for.
TEST_F(KeyBindings, UserBindingReplacesTheDefault) {
  keys->AddDefaultKeyBinding(TKeyBinding(kCtrl | 'T', "A"));
  keys->AddDefaultKeyBinding(TKeyBinding(kCtrl | 'U', "a"));  // a second default for A is ignored
  TKeyBindingList user;
  user.Add(TKeyBinding("Ctrl+Y", "A"));
  keys->SetUserKeyBindings(user);
  EXPECT_FALSE(ide.PressKey(kCtrl | 'T'));
  EXPECT_FALSE(ide.PressKey(kCtrl | 'U'));
  EXPECT_TRUE(ide.PressKey(kCtrl | 'Y'));
  EXPECT_EQ(ran, (std::vector<std::string>{"A"}));
  EXPECT_EQ(keys->GetShortCut("A"), kCtrl | 'Y');
  EXPECT_EQ(keys->GetDefaultShortCut("a"), kCtrl | 'T');
  EXPECT_EQ(keys->GetCommand(kCtrl | 'Y'), "A");
  EXPECT_EQ(keys->GetCommand(kCtrl | 'T'), "");
  EXPECT_EQ(keys->GetShortCut("Unknown"), 0);
  // The editor's keyboard binding gets the user's key only.
  binding->Dispose();
  ide.clear_effects();
  binding = RegisterKeyboardBinding("corvane", "Corvane", keys);
  // Entry 0 is the line for the keyboard binding itself. 0x4059 is Ctrl, 0x4000, with 'Y', 0x59;
  // the size of 2 shows that Ctrl+T was not bound as well.
  EXPECT_EQ(ide.effects()[1], "key-binding add 0x4059 flags 7 keymap '' menu ''");
  EXPECT_EQ(ide.effects().size(), 2u);
}

TEST_F(KeyBindings, UserKeyZeroDisablesTheDefault) {
  keys->AddDefaultKeyBindings({TKeyBinding(kCtrl | 'T', "A"), TKeyBinding(kCtrl | 'R', "B")});
  auto action = std::make_shared<ide::Action>();
  // The action gets its command's shortcut on registration and follows later changes: Ctrl+T here,
  // 0 once the user bindings are set.
  keys->RegisterAction(action, "A");
  EXPECT_EQ(action->shortcut, kCtrl | 'T');
  TKeyBindingList user;
  user.Add(TKeyBinding(TShortCut(0), "A"));
  user.Add(TKeyBinding(kCtrl | 'Q', ""));  // no command: left out
  keys->SetUserKeyBindings(user);
  EXPECT_EQ(keys->GetShortCut("A"), 0);
  EXPECT_EQ(action->shortcut, 0);
  EXPECT_FALSE(ide.PressKey(kCtrl | 'T'));
  EXPECT_EQ(keys->GetCommand(kCtrl | 'Q'), "");
  EXPECT_TRUE(ide.PressKey(kCtrl | 'R'));
  EXPECT_EQ(ran, (std::vector<std::string>{"B"}));
  // Registered commands in order, their non-zero shortcuts.
  EXPECT_EQ(keys->GetShortCuts(), (TShortCutArray{kCtrl | 'R'}));
}

// The hook takes unconditional bindings itself but passes on one with a condition, even while the
// editor is active. That is why Ctrl+E reaches the previous handler both times, and only the
// second press goes on to run E.
TEST_F(KeyBindings, EditorOnlyBindingOutsideTheEditorGoesToThePreviousHandler) {
  keys->AddDefaultKeyBindings({TKeyBinding(kCtrl | 'E', "E", IsEditorActive), TKeyBinding(kCtrl | 'G', "A")});
  // Bound before the defaults existed: bind again as the bootstrapper does.
  binding->Dispose();
  binding = RegisterKeyboardBinding("corvane", "Corvane", keys);
  ide.clear_effects();
  ide.set_active_control("TButton");
  EXPECT_FALSE(ide.PressKey(kCtrl | 'E'));
  EXPECT_TRUE(ide.PressKey(kCtrl | 'G'));  // global: taken by the hook anywhere
  EXPECT_EQ(ran, (std::vector<std::string>{"A"}));
  ide.set_active_control("teditcontrol");
  EXPECT_TRUE(ide.PressKey(kCtrl | 'E'));  // through the editor's keyboard binding
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "E"}));
  EXPECT_EQ(ide.effects(), (std::vector<std::string>{
                               "press 0x4045", "main-form ide-shortcut 0x4045",  // previous handler
                               "press 0x4047",                                   // handled by the hook
                               "press 0x4045", "main-form ide-shortcut 0x4045",  // editor binding next
                           }));
}

// A key the IDE refuses does not stop the registration: 0x4052, Ctrl+R, is turned down and Ctrl+W
// after it is still bound.
TEST_F(KeyBindings, KeyboardBindingBindsEveryShortCutTheIdeAccepts) {
  binding->Dispose();
  keys->AddDefaultKeyBindings({TKeyBinding(kCtrl | 'T', "A"), TKeyBinding(kCtrl | 'R', "B"),
                               TKeyBinding(kCtrl | 'W', "E")});
  ide.RefuseKey(kCtrl | 'R');
  ide.clear_effects();
  binding = RegisterKeyboardBinding("corvane", "Corvane", keys);
  EXPECT_EQ(ide.effects(), (std::vector<std::string>{
                               "keyboard add 1 corvane 'Corvane' partial",
                               "key-binding add 0x4054 flags 7 keymap '' menu ''",
                               "key-binding refuse 0x4052",
                               "key-binding add 0x4057 flags 7 keymap '' menu ''",
                           }));
  binding->Dispose();
  binding->Dispose();
  EXPECT_EQ(ide.keyboard_binding_count(), 0u);
  EXPECT_EQ(ide.effects().back(), "keyboard remove 1");
  EXPECT_EQ(std::count(ide.effects().begin(), ide.effects().end(), "keyboard remove 1"), 1);
}

// After Dispose the service still accepts bindings, but no key reaches it: Ctrl+G goes straight to
// the handler that was there before.
TEST_F(KeyBindings, DisposeRestoresThePreviousHandler) {
  ide::TShortCutEvent ours = ide.MainForm()->OnShortCut;
  keys->Dispose();
  ASSERT_NE(ide.MainForm()->OnShortCut, ours);
  keys->AddDefaultKeyBinding(TKeyBinding(kCtrl | 'G', "A"));
  ide.clear_effects();
  EXPECT_FALSE(ide.PressKey(kCtrl | 'G'));
  EXPECT_EQ(ide.effects()[1], "main-form ide-shortcut 0x4047");
}

// Three hooks are stacked here: the fixture's, lower and upper. Restoring lower's previous handler
// would cut off upper, so lower leaves the chain as it is, and its handler must stay callable
// after the service is gone.
TEST_F(KeyBindings, HookInstalledOverAnotherOutlivesIt) {
  auto lower = CreateKeyBindingService(commands);
  lower->AddDefaultKeyBinding(TKeyBinding(kCtrl | 'G', "A"));
  auto upper = CreateKeyBindingService(commands);
  ide::TShortCutEvent upper_hook = ide.MainForm()->OnShortCut;
  lower.reset();  // not the installed handler: nothing is restored
  EXPECT_EQ(ide.MainForm()->OnShortCut, upper_hook);
  ide.clear_effects();
  // The key passes through the gone service's handler to the IDE's.
  EXPECT_FALSE(ide.PressKey(kCtrl | 'G'));
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(ide.effects(), (std::vector<std::string>{"press 0x4047", "main-form ide-shortcut 0x4047"}));
}

}  // namespace
}  // namespace ambrel
