/*
 * Checks how extensions are loaded and how their registrations with the IDE are undone. Most
 * registration calls return a disposable, and the tests dispose it twice to show that the removal
 * happens once. A fake IDE built for a given version records each step as a line of text, so a
 * test can compare both the order of the steps and what a version lacks. The loader tests use a
 * probe extension with static counters, since the loader creates the instance itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ide/fake_ide.h"
#include "kit/extension.h"
#include "lines.h"

namespace ambrel {
namespace {

using Lines = std::vector<std::string>;
using ide::TDelphiVersion;

using testing::count_lines;

// Items attached singly and in a vector form one sequence, undone from the end: 3, 2, 1. Item 2
// records itself before it throws, and item 1 must still run after it.
TEST(ExtensionContext, DisposesInReverseOrderSwallowingFailures) {
  std::vector<int> order;
  auto context = CreateExtensionContext();
  context->Attach(CreateDelegatedDisposable([&] { order.push_back(1); }));
  context->Attach({CreateDelegatedDisposable([&] {
                     order.push_back(2);
                     throw std::runtime_error("boom");
                   }),
                   CreateDelegatedDisposable([&] { order.push_back(3); })});
  EXPECT_NO_THROW(context->Dispose());
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  // A second Dispose finds nothing left, so the count stays at 3.
  context->Dispose();
  EXPECT_EQ(order.size(), 3u);
}

TEST(ExtensionContext, AttachingNothingIsAnAssertion) {
  auto context = CreateExtensionContext();
  EXPECT_THROW(context->Attach(Disposable()), EAssertionFailed);
  // One null among valid entries is enough to raise.
  EXPECT_THROW(context->Attach(std::vector<Disposable>{EmptyDisposable(), nullptr}), EAssertionFailed);
}

TEST(ExtensionContext, DestructorDisposes) {
  int runs = 0;
  // The context is a temporary that dies at the end of this statement, so the callback has already
  // run when the next line looks.
  CreateExtensionContext()->Attach(CreateDelegatedDisposable([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
}

// The counters are static because the test gets no hold of the extension instance. They outlive a
// test and so must be reset at its start.
struct Probe {
  static inline int created = 0, activated = 0, destroyed = 0;
  static inline std::vector<std::string> log;
};

class ProbeExtension final : public TExtension {
public:
  ProbeExtension() { ++Probe::created; }
  ~ProbeExtension() override {
    ++Probe::destroyed;
    Probe::log.push_back("freed");
  }
  static std::string ExtensionId() { return "Halvik.Probe"; }
  static std::string ExtensionName() { return "Probe"; }
  void Activate(const ExtensionContext& context) override {
    ++Probe::activated;
    // This entry and "freed" from the destructor go to the same log, which shows whether the
    // context is disposed while the extension still exists.
    context->Attach(CreateDelegatedDisposable([] { Probe::log.push_back("disposed"); }));
  }
};

TEST(ExtensionLoader, ExecuteTwiceActivatesOnceAndReleaseDisposesFirst) {
  Probe::created = Probe::activated = Probe::destroyed = 0;
  Probe::log.clear();
  auto wizard = CreateLoader<ProbeExtension>();
  EXPECT_EQ(wizard->GetIDString(), "Halvik.Probe");
  EXPECT_EQ(wizard->GetName(), "Probe");
  EXPECT_EQ(wizard->GetState(), static_cast<uint8_t>(ide::TWizardState::wsEnabled));
  // Id, name and state are answered without an instance; the extension is made on the first
  // Execute.
  EXPECT_EQ(Probe::created, 0);
  wizard->Execute();
  wizard->Execute();
  EXPECT_EQ(Probe::created, 1);
  EXPECT_EQ(Probe::activated, 1);
  // Releasing the wizard must undo what Activate attached before the extension is freed, as the
  // callbacks may still use it.
  wizard.reset();
  EXPECT_EQ(Probe::log, (std::vector<std::string>{"disposed", "freed"}));
}

TEST(NotifierDisposer, RemovesOnce) {
  std::vector<int> removed;
  {
    auto d = std::make_shared<TNotifierDisposer>(4, [&](TNotifierIndex i) { removed.push_back(i); });
    d->Dispose();
    d->Dispose();
  }
  { TNotifierDisposer never_disposed(7, [&](TNotifierIndex i) { removed.push_back(i); }); }
  // The 4 appears once despite two Dispose calls, and the 7 comes from the destructor of a
  // disposer nobody disposed.
  EXPECT_EQ(removed, (std::vector<int>{4, 7}));
}

std::shared_ptr<ide::MenuItem> menu_named(const char* name) {
  auto m = std::make_shared<ide::MenuItem>();
  m->name = name;
  return m;
}

TEST(Registrations, MainMenuGoesBeforeToolsOrAtTheEnd) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> menu;
    int at;
  };
  // The menu takes the place of "ToolsMenu", whose name matches in any letter case. Without it the
  // index is the number of items, so File and Help give 2 and an empty menu gives 0.
  const Case cases[] = {
      {{{"FileMenu", ""}, {"ToolsMenu", ""}, {"HelpMenu", ""}}, 1},
      {{{"FileMenu", ""}, {"EditMenu", ""}, {"toolsmenu", ""}}, 2},
      {{{"TOOLSMENU", ""}}, 0},
      {{{"FileMenu", ""}, {"HelpMenu", ""}}, 2},
      {{}, 0},
  };
  for (const Case& c : cases) {
    // A fresh fake for each case keeps the menu and the log of one case out of the next.
    ide::FakeIde fake;
    fake.set_main_menu(c.menu);
    auto items = menu_named("");
    Disposable d = RegisterMainMenu("CorvaneMenu", "&Corvane", items);
    EXPECT_EQ(fake.MainMenu()->IndexOf(items.get()), c.at);
    EXPECT_EQ(items->caption, "&Corvane");
    d->Dispose();
    d->Dispose();
    EXPECT_EQ(fake.MainMenu()->IndexOf(items.get()), -1);
    EXPECT_EQ(fake.effects(), (Lines{"main-menu insert CorvaneMenu at " + std::to_string(c.at),
                                     "main-menu remove CorvaneMenu at " + std::to_string(c.at)}));
  }
  ide::FakeIde fake;
  fake.remove_main_menu();
  // The exception is caught by hand because the test also compares its message; FAIL covers the
  // case that nothing is raised.
  try {
    RegisterMainMenu("CorvaneMenu", "&Corvane", menu_named(""));
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "INTAServices.MainMenu should not be nil.");
  }
}

// Where no editor menu can be extended the caller still gets a disposable, the shared empty one,
// and may dispose it without a check.
TEST(Registrations, EditorMenuOnlyWhereTheIdeHasOne) {
  auto actions = std::make_shared<ide::ActionList>();
  actions->name = "EditorActions";
  for (TDelphiVersion version : {TDelphiVersion::DelphiXE7, TDelphiVersion::Delphi104, TDelphiVersion::Delphi11}) {
    ide::FakeIde fake({version, true});
    EXPECT_EQ(RegisterEditorMenu(actions, "Corvane"), EmptyDisposable()) << ide::DelphiVersionName(version);
    EXPECT_TRUE(fake.effects().empty());
  }
  {
    ide::FakeIde fake({TDelphiVersion::Delphi12, true});
    // Here the version is new enough but the menu itself is absent, which must lead to the same
    // empty result.
    fake.set_editor_context_menu(false);
    EXPECT_EQ(RegisterEditorMenu(actions, "Corvane"), EmptyDisposable());
  }
  for (TDelphiVersion version : {TDelphiVersion::Delphi12, TDelphiVersion::Delphi13}) {
    ide::FakeIde fake({version, true});
    Disposable d = RegisterEditorMenu(actions, "Corvane");
    EXPECT_NE(d, EmptyDisposable());
    d->Dispose();
    d->Dispose();
    EXPECT_EQ(fake.effects(), (Lines{"editor-menu add Corvane EditorActions 0", "editor-menu remove Corvane"}));
  }
}

TEST(Registrations, IdeActionsAreRemovedOnce) {
  ide::FakeIde fake;
  auto actions = std::make_shared<ide::ActionList>();
  actions->name = "Main";
  Disposable d = RegisterIdeActions(actions, "Corvane");
  // The list count shows the state and the log the steps: two Dispose calls must leave one removal
  // line.
  EXPECT_EQ(fake.action_list_count(), 1u);
  d->Dispose();
  d->Dispose();
  EXPECT_EQ(fake.action_list_count(), 0u);
  EXPECT_EQ(fake.effects(), (Lines{"actions add 0 Main 'Corvane' 0", "actions remove 0"}));
}

TEST(Registrations, SplashAndAboutImagesFollowTheProfile) {
  auto small = std::make_shared<ide::Graphic>(ide::Graphic{"small", true});
  auto large = std::make_shared<ide::Graphic>(ide::Graphic{"large", true});
  auto icon = std::make_shared<ide::Graphic>(ide::Graphic{"icon", false});
  struct Case {
    TDelphiVersion version;
    ide::GraphicArray icons;
    Lines effects;
  };
  // Delphi12 is handed the whole array. Older versions take one bitmap, the first image for the
  // splash screen and the last for the About box, so {small, large} gives small and large. With
  // {icon, large, icon} both picks are icons, not bitmaps, so both become null although a bitmap
  // stands between them.
  const Case cases[] = {
      {TDelphiVersion::Delphi12, {small, large},
       {"splash add T images [small,large]", "about add 0 T 'D' images [small,large]", "about remove 0"}},
      {TDelphiVersion::Delphi104, {small, large},
       {"splash add T bitmap small", "about add 0 T 'D' bitmap large", "about remove 0"}},
      {TDelphiVersion::DelphiXE7, {icon, large, icon},
       {"splash add T bitmap null", "about add 0 T 'D' bitmap null", "about remove 0"}},
      {TDelphiVersion::DelphiXE7, {}, {"splash add T bitmap null", "about add 0 T 'D' bitmap null", "about remove 0"}},
  };
  for (const Case& c : cases) {
    ide::FakeIde fake({c.version, false});
    TPluginInfo info{"T", "D", c.icons};
    // The splash entry has nothing to dispose, so just the About box has a removal line in the
    // expected log.
    RegisterSplashScreen(info);
    auto about = RegisterAboutBox(info);
    about->Dispose();
    about->Dispose();
    EXPECT_EQ(fake.effects(), c.effects) << ide::DelphiVersionName(c.version);
  }
}

TEST(Registrations, AboutBoxUpdaterReplacesItsEntry) {
  ide::FakeIde fake;
  auto about = RegisterAboutBox({"One", "", {}});
  // An update removes the old entry and then adds a new one under a new index, so the final
  // release must remove 1 and not 0.
  about->UpdateAboutBox({"Two", "", {}});
  about.reset();
  EXPECT_EQ(fake.effects(), (Lines{"about add 0 One '' images []", "about remove 0", "about add 1 Two '' images []",
                                   "about remove 1"}));
  // Once the service is gone, removal is skipped.
  auto again = RegisterAboutBox({"Three", "", {}});
  fake.set_about_box(false);
  EXPECT_NO_THROW(again->Dispose());
  // The third entry had index 2; with the service gone no removal for it may be logged, and
  // Dispose must not raise.
  EXPECT_EQ(count_lines(fake.effects(), "about remove 2"), 0);
}

// A page that logs its calls into a vector owned by the test, so the record survives the page.
class Page final : public ide::Frame, public IOptionsPage {
public:
  bool valid = true;
  std::vector<std::string>* calls;
  explicit Page(std::vector<std::string>* c) : calls(c) { HelpContext = 42; }
  void Load() override { calls->push_back("load"); }
  void Save() override { calls->push_back("save"); }
  bool Validate() override {
    calls->push_back("validate");
    return valid;
  }
};

TEST(Registrations, OptionsPageSavesOnlyWhenAccepted) {
  ide::FakeIde fake;
  std::vector<std::string> calls;
  std::shared_ptr<Page> page;
  // The factory also keeps the newest page in the test's own pointer, so that its validity can be
  // switched while the dialog is open.
  Disposable d = RegisterAddInOptions("Corvane", [&] { return page = std::make_shared<Page>(&calls); });
  ASSERT_TRUE(fake.OpenOptionsPage("Corvane"));
  // Cancelling neither validates nor saves, so "load" remains the only call.
  EXPECT_TRUE(fake.CloseOptionsPage(false));
  EXPECT_EQ(calls, (std::vector<std::string>{"load"}));

  calls.clear();
  ASSERT_TRUE(fake.OpenOptionsPage("Corvane"));
  page->valid = false;
  // A refused page keeps the dialog open, so the next attempt validates the same page again. That
  // is why "validate" stands twice before the one "save".
  EXPECT_FALSE(fake.CloseOptionsPage(true));  // stays open
  page->valid = true;
  EXPECT_TRUE(fake.CloseOptionsPage(true));
  EXPECT_EQ(calls, (std::vector<std::string>{"load", "validate", "validate", "save"}));

  d->Dispose();
  d->Dispose();
  EXPECT_EQ(fake.options_page_count(), 0u);
  EXPECT_EQ(count_lines(fake.effects(), "options unregister 'Corvane'"), 1);
}

TEST(Registrations, OptionsFrameWithoutPageNeverLoadsOrValidates) {
  THostAddinOptions options("Plain", [] { return std::make_shared<ide::Frame>(); });
  EXPECT_EQ(options.GetArea(), "");
  EXPECT_TRUE(options.IncludeInIDEInsight());
  try {
    // There is no frame before FrameCreated, so asking for its help context is an assertion.
    options.GetHelpContext();
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "fFrame must not be nil.");
  }
  // GetFrameClass returns the factory, hence the second pair of brackets. Making the frame does
  // not attach it; FrameCreated does.
  auto frame = options.GetFrameClass()();
  frame->HelpContext = 9;
  options.FrameCreated(frame);
  // A plain frame does not implement IOptionsPage: validation answers false, while closing as
  // accepted passes without an error and the help context still comes from the frame.
  EXPECT_FALSE(options.ValidateContents());
  EXPECT_NO_THROW(options.DialogClosed(true));
  EXPECT_EQ(options.GetHelpContext(), 9);
}

TEST(Registrations, WithoutAnIdeTheyRaise) {
  // The calls below raise only while no fake IDE is alive, so this is made sure of first.
  ASSERT_EQ(ide::BorlandIDEServices(), nullptr);
  EXPECT_THROW(RegisterIdeActions(std::make_shared<ide::ActionList>(), "x"), ide::EIntfCastError);
  EXPECT_THROW(RegisterSplashScreen({}), ide::EIntfCastError);
}

}  // namespace
}  // namespace ambrel
