/*
 * Checks FakeIde, the implementation of the ide::Ide facade that tests run against, so that code
 * tested with it can rely on how it behaves. A test builds a fake from a JSON scenario or
 * constructs one directly, then drives it through the facade's interfaces plus the fake's own
 * controls such as PressKey, SetCurrent and HistoryBack. What the fake does is appended as text to
 * one ordered log, effects(), and many tests compare that log whole, so a missing, extra or
 * reordered line fails them. clear_effects() drops the lines of the setup first. A fake installs
 * itself as the global BorlandIDEServices() and takes itself out again when destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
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
  // With "aboutBox" false the call raises, as asking the IDE for a service it lacks does, instead
  // of returning an index that a caller might later pass to AboutRemovePluginInfo.
  EXPECT_THROW(ide->AboutAddPluginBitmap("t", "d", nullptr), EIntfCastError);
  // XE7 has no editor context menu whatever the scenario says.
  EXPECT_EQ(ide->EditorContextMenu(), nullptr);
  ASSERT_EQ(ide->SourceEditors().size(), 1u);
  EXPECT_EQ(ide->SourceEditors()[0]->GetFileName(), "C:\\p\\Unit1.pas");
  EXPECT_TRUE(ide->effects().empty());  // setting up is no effect
  // Destruction has to clear the global pointer as well, or BorlandIDEServices() would go on
  // returning a freed object.
  ide.reset();
  EXPECT_EQ(BorlandIDEServices(), nullptr);
}

TEST(FakeIde, RefusesBadScenarios) {
  // In order: text that is no JSON, a root that is no object, an unknown version name, a menu item
  // without a name, an editor that is no string, and a main menu of the wrong type.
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
  // Null and false are valid here, unlike the 3 above: they describe an IDE without a main menu
  // and an application that has no main form yet, the two cases in which the facade returns null.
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
  // The key is 0x4000 for Ctrl or'ed with 0x4B for 'K', hence 0x404B in the log. No binding takes
  // it, and the main form's shortcut event receives it.
  ide.PressKey(kCtrl | 'K');
  // The first action list gets index 0, which its add and remove lines both show. The second
  // removal of that index leaves no line between "actions remove 0" and the menu's removal.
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
      // The handler captures the binding by raw pointer. That holds because the test keeps its own
      // shared_ptr to the binding beyond the last key press.
      s.AddKeyBinding({kCtrl | 'J'}, [this](TShortCut, TKeyBindingResult& r) {
        ++runs;
        // Reporting krHandled is what makes PressKey return true below.
        r = TKeyBindingResult::krHandled;
      }, 7, "", "");
    }
  };
  FakeIde ide;
  auto binding = std::make_shared<Binding>();
  int index = ide.AddKeyboardBinding(binding);
  // No control has the focus yet, so the binding is passed over although it is registered.
  EXPECT_FALSE(ide.PressKey(kCtrl | 'J'));
  ide.set_active_control("TEditControl");
  EXPECT_TRUE(ide.PressKey(kCtrl | 'J'));
  ide.RemoveKeyboardBinding(index);
  EXPECT_FALSE(ide.PressKey(kCtrl | 'J'));
  // Of the three presses one ran the handler: the first came before the editor had the focus, the
  // third after the binding was removed.
  EXPECT_EQ(binding->runs, 1);
}

// What no handler caught reaches the application's exception handler, as
// the message loop hands it on: from a key binding, from the main form's
// shortcut event and from a handler the IDE runs.
TEST(FakeIde, AnExceptionNoHandlerCaughtGoesToTheApplicationsExceptionHandler) {
  struct Binding : IOTAKeyboardBinding {
    TBindingType GetBindingType() const override { return TBindingType::btPartial; }
    std::string GetDisplayName() const override { return "D"; }
    std::string GetName() const override { return "N"; }
    void BindKeyboard(IOTAKeyBindingServices& s) override {
      // The line break in the message is there to test how the log writes it.
      s.AddKeyBinding({kCtrl | 'J'}, [](TShortCut, TKeyBindingResult&) { throw std::runtime_error("binding\nfailed"); },
                      7, "", "");
    }
  };
  FakeIde ide;
  ide.set_main_form(true);
  ide.set_active_control("TEditControl");
  ide.AddKeyboardBinding(std::make_shared<Binding>());
  ide.clear_effects();
  // The key counts as handled even though the handler threw before it could set a result.
  EXPECT_TRUE(ide.PressKey(kCtrl | 'J'));
  // Kept so that the same event object can be put back afterwards; an event's identity is its
  // pointer, so a copy of the function would be a different event.
  auto own = ide.MainForm()->OnShortCut;
  ide.MainForm()->OnShortCut = std::make_shared<std::function<void(TWMKey&, bool&)>>(
      [](TWMKey&, bool&) { throw std::logic_error("form"); });
  // The replacement does not call the former event, so this press logs no "ide-shortcut" line,
  // just the press and the exception.
  EXPECT_TRUE(ide.PressKey(kCtrl | 'K'));
  ide.MainForm()->OnShortCut = own;
  // Dispatch returns false when the handler threw. An int carries no message, so the text becomes
  // 'Unknown exception'.
  EXPECT_FALSE(ide.Dispatch([] { throw 3; }));
  EXPECT_TRUE(ide.Dispatch([&] { ide.record("ran"); }));
  ide.HandleException("shown");
  // The main form's event sees Ctrl+J before the key binding does, so its line precedes the
  // binding's exception. The message's line break is logged as a backslash and an n, which keeps
  // an effect on one line.
  EXPECT_EQ(ide.effects(), (Lines{"press 0x404A", "main-form ide-shortcut 0x404A", "exception 'binding\\nfailed'",
                                  "press 0x404B", "exception 'form'", "exception 'Unknown exception'", "ran",
                                  "exception 'shown'"}));
}

}  // namespace
}  // namespace ide

namespace ide {
namespace {

TEST(FakeIdeEditors, BuildsFilesFromScenario) {
  std::string error;
  auto ide = FakeIde::FromScenario(R"({
    "files": [
      {"name": "C:\\p\\A.pas", "text": "a\n\tb\nc", "open": true, "height": 12,
       "blocks": [[1, 2]], "folded": [[2, 3]]},
      {"name": "C:\\p\\B.pas", "text": "unit B;"},
      {"name": "C:\\p\\C.pas", "open": true}
    ],
    "current": "c:\\p\\a.PAS"
  })", &error);
  ASSERT_TRUE(ide) << error;
  EXPECT_TRUE(ide->effects().empty());
  auto module = ide->CurrentModule();
  ASSERT_NE(module, nullptr);
  // "current" is matched ignoring case, and the module keeps the spelling under which the file was
  // listed.
  EXPECT_EQ(module->GetFileName(), "C:\\p\\A.pas");
  auto view = module->GetCurrentEditor()->GetEditView(0);
  EXPECT_EQ(view->GetBuffer()->GetText(), "a\n\tb\nc");
  EXPECT_EQ(view->GetViewSize(), 12);
  auto control = view->GetEditControl();
  EXPECT_FALSE(control->LineIsElided(2));
  EXPECT_TRUE(control->LineIsElided(3));
  EXPECT_EQ(control->GetPreviousUnElidedLine(4), 2);
  EXPECT_FALSE(control->Elide(3));  // no block starts there
  EXPECT_TRUE(control->Elide(1));
  EXPECT_FALSE(control->Elide(1));  // already folded
  EXPECT_TRUE(control->LineIsElided(2));
  EXPECT_EQ(control->GetPreviousUnElidedLine(4), 1);
  EXPECT_TRUE(control->Unelide(1));
  EXPECT_EQ(control->GetPreviousUnElidedLine(2), 1);
  EXPECT_EQ(control->GetPreviousUnElidedLine(1), 0);
  // Not open, but on disk: found only once opened.
  EXPECT_EQ(ide->FindModule("C:\\p\\B.pas"), nullptr);
  auto b = ide->OpenModule("C:\\p\\B.pas");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetCurrentEditor()->GetEditView(0)->GetBuffer()->GetText(), "unit B;");
  EXPECT_EQ(ide->OpenModule("C:\\p\\Z.pas"), nullptr);
  EXPECT_EQ(ide->effects(), (std::vector<std::string>{"editor open C:\\p\\B.pas", "editor cannot-open C:\\p\\Z.pas"}));
}

TEST(FakeIdeEditors, RefusesBadFiles) {
  // In order: a file without a name, a fold with one line number instead of two, a current file
  // that is listed but not open, and a current file that is not listed at all.
  const char* cases[] = {
      R"({"files": [{"text": "x"}]})",
      R"({"files": [{"name": "a", "open": true, "folded": [[1]]}]})",
      R"({"files": [{"name": "a"}], "current": "a"})",
      R"({"current": "nothing"})",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_EQ(FakeIde::FromScenario(text, &error), nullptr) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(FakeIdeEditors, ViewsRecordAndScroll) {
  FakeIde ide;
  std::string text;
  // Fifty lines that end in a line break make 51 lines, the last one empty; the conversions at the
  // end rely on that count.
  for (int i = 0; i < 50; ++i) text += "x\n";
  ide.OpenFile("C:\\a.pas", text);
  auto view = ide.View("C:\\a.pas");
  ide.clear_effects();
  // Positions are given as column, then line, but logged as line:column, so this one appears as
  // "caret 45:1". The view is 40 lines high by default, and a caret on the last visible line puts
  // the top at 45 - 40 + 1 = 6.
  view->SetCursorPos({1, 45});
  view->MoveViewToCursor();  // down: the caret becomes the last visible line
  EXPECT_EQ(view->GetTopPos().Line, 6);
  view->SetCursorPos({1, 3});
  view->MoveViewToCursor();  // up: the caret becomes the top line
  EXPECT_EQ(view->GetTopPos().Line, 3);
  view->Paint();
  EXPECT_EQ(ide.effects(), (std::vector<std::string>{"caret 45:1 C:\\a.pas", "view-to-cursor 6:1 C:\\a.pas",
                                                     "caret 3:1 C:\\a.pas", "view-to-cursor 3:1 C:\\a.pas",
                                                     "paint C:\\a.pas"}));
  // Positions past the buffer convert to its last line.
  EXPECT_EQ(view->CharPosToEditPos({2, 99}), (TOTAEditPos{3, 51}));
  EXPECT_EQ(view->EditPosToCharPos({0, -1}), (TOTACharPos{0, 1}));
}

// Callers may hold a control longer than the IDE lives, so it must notice that its IDE is gone
// rather than reach into a destroyed one.
TEST(FakeIdeEditors, ControlOutlivesItsIde) {
  std::shared_ptr<EditControl> control;
  {
    FakeIde ide;
    ide.OpenFile("C:\\a.pas", "a\n");
    control = ide.View("C:\\a.pas")->GetEditControl();
    EXPECT_NE(control->CurrentEditView(), nullptr);
  }
  EXPECT_EQ(control->CurrentEditView(), nullptr);
  control->SetFocus();  // nothing to record any more
  // Geometry needs no IDE: points of neighbouring lines still lie one character height apart.
  EXPECT_EQ(control->PointFromEdPos({1, 2}, true, true).Y - control->PointFromEdPos({1, 1}, true, true).Y,
            control->CharHeight());
}

// A place that says when the IDE goes there; places of one name are equal.
class Place final : public IOTAHistoryItem {
public:
  // The place keeps a reference, so the fake must outlive any call to Execute.
  Place(FakeIde& ide, std::string name) : ide_(ide), name_(std::move(name)) {}
  void Execute() override { ide_.record("at " + name_); }
  std::string GetItemCaption() override { return name_; }
  // Equality goes by caption, and the argument is dereferenced unchecked, so it must not be null.
  bool IsEqual(const std::shared_ptr<IOTAHistoryItem>& item) override { return item->GetItemCaption() == name_; }
  void Destroyed() override {}

private:
  FakeIde& ide_;
  std::string name_;
};

TEST(FakeIdeHistory, BackAndForwardWalkThePlacesTheStepsPassed) {
  FakeIde ide;
  // A new object is made for each call, so the history can recognise the second B through IsEqual
  // alone, not by comparing pointers.
  auto place = [&](const char* name) { return std::make_shared<Place>(ide, name); };
  ide.HistoryAddStep(place("A"), place("B"));
  // Starting where the last step ended, B is not kept twice.
  ide.HistoryAddStep(place("B"), place("C"));
  ide.clear_effects();
  // The history holds A, B, C and stands at C. The moves walk back to A, try once too often,
  // return to C and try once too often again. A move that fails logs "none" and runs no place.
  struct Move {
    bool back;
    bool moved;
    Lines effects;
  } moves[] = {
      {true, true, {"history back B", "at B"}},         {true, true, {"history back A", "at A"}},
      {true, false, {"history back none"}},             {false, true, {"history forward B", "at B"}},
      {false, true, {"history forward C", "at C"}},     {false, false, {"history forward none"}},
  };
  for (const Move& m : moves) {
    EXPECT_EQ(m.back ? ide.HistoryBack() : ide.HistoryForward(), m.moved);
    EXPECT_EQ(ide.effects(), m.effects);
    ide.clear_effects();
  }
  // A step taken after going back drops what lay ahead.
  ide.HistoryBack();
  // The step back left the history at B with C ahead. Adding B to D replaces C, giving A, B, D
  // with D current, so there is nothing to go forward to and going back leads to B.
  ide.HistoryAddStep(place("B"), place("D"));
  ide.clear_effects();
  EXPECT_FALSE(ide.HistoryForward());
  EXPECT_TRUE(ide.HistoryBack());
  EXPECT_EQ(ide.effects(), (Lines{"history forward none", "history back B", "at B"}));
}

TEST(FakeIdeEditors, OpeningAFileShowsItsFormOrItsSourceAndAProjectSourceOpensItsProject) {
  std::string error;
  // Main.pas has a designer, Util.pas has none, and App.dpr is the main source of App.dproj, which
  // gives one file for each way of opening.
  auto ide = FakeIde::FromScenario(R"({"files": [{"name": "/p/Main.pas", "text": "unit Main;"},
      {"name": "/p/Util.pas", "text": "unit Util;"}, {"name": "/p/App.dpr", "text": "program App;"}],
      "designers": [{"file": "/p/Main.pas", "components": [{"name": "Form1", "class": "TForm1"}]}],
      "projectGroup": {"file": "/p/All.groupproj", "active": "/p/App.dproj",
        "projects": [{"file": "/p/App.dproj", "mainSource": "/p/App.dpr"}]}})",
                                   &error);
  ASSERT_NE(ide, nullptr) << error;
  ide->clear_effects();
  // A unit with a form opens on its designer ("form show"), one without on its source ("editor
  // show").
  EXPECT_TRUE(ide->ActionOpenFile("/p/Main.pas"));
  EXPECT_TRUE(ide->ActionOpenFile("/p/Util.pas"));
  EXPECT_FALSE(ide->ActionOpenFile("/p/Gone.pas"));
  EXPECT_EQ(ide->effects(), (Lines{"editor open /p/Main.pas", "form show /p/Main.pas", "editor open /p/Util.pas",
                                   "editor show /p/Util.pas", "editor cannot-open /p/Gone.pas"}));
  // Showing the source takes the form out of view.
  ASSERT_TRUE(ide->SetCurrent("/p/Main.pas"));
  EXPECT_NE(std::dynamic_pointer_cast<IOTAFormEditor>(ide->CurrentModule()->GetCurrentModuleEditor()), nullptr);
  // Asking for the file by name switches the module from its designer to its source, so the cast
  // to a form editor then yields null.
  ide->CurrentModule()->ShowFilename("/p/Main.pas");
  EXPECT_EQ(std::dynamic_pointer_cast<IOTAFormEditor>(ide->CurrentModule()->GetCurrentModuleEditor()), nullptr);
  auto project = ide->OpenModule("/p/App.dpr");
  ASSERT_NE(project, nullptr);
  // Opening the main source yields the project's module, whose current editor is still the source
  // file itself.
  ASSERT_NE(project->AsProject(), nullptr);
  ASSERT_NE(project->GetCurrentEditor(), nullptr);
  EXPECT_EQ(project->GetCurrentEditor()->GetFileName(), "/p/App.dpr");
}

TEST(FakeIdeTheming, ScenarioOffersThemingAndImages) {
  std::string error;
  auto ide = FakeIde::FromScenario(R"({"theming": {"theme": "Dark", "windowColor": [30, 31, 32]},
      "ideImages": ["ProjectFileTypes\\UnitDelphi"], "projectTreeImages": 3})",
                                   &error);
  ASSERT_TRUE(ide) << error;
  IOTAIDEThemingServices* t = ide->ThemingServices();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->ActiveTheme(), "Dark");
  // The scenario lists red, green, blue, while the colour is stored with red in the low byte: 30,
  // 31, 32 become 0x201F1E.
  EXPECT_EQ(t->StyleServices().WindowColor, RGB(30, 31, 32));
  const ImageCollection* c = ide->FindImageCollection("ideimageresourcesfrm", "IDEImageCollection");
  ASSERT_NE(c, nullptr);
  // Form and image names are found ignoring case, but the picture keeps the scenario's spelling
  // behind the "ide:" prefix.
  EXPECT_EQ(c->Find("projectfiletypes\\unitdelphi")->picture, "ide:ProjectFileTypes\\UnitDelphi");
  EXPECT_EQ(c->Find("missing"), nullptr);
  const ImageList* l = ide->FindImageList("ProjectManagerImages", "ProjectTreeImages");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->images.size(), 3u);
  EXPECT_EQ(ide->FindImageList("ProjectManagerImages", "Other"), nullptr);

  // A colour with one part instead of three, an image name that is no string, and an image count
  // that is no number.
  for (const char* bad : {R"({"theming": {"windowColor": [1]}})", R"({"ideImages": [1]})",
                          R"({"projectTreeImages": "x"})"}) {
    EXPECT_EQ(FakeIde::FromScenario(bad, &error), nullptr) << bad;
  }
  auto plain = FakeIde::FromScenario("{}", &error);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->ThemingServices(), nullptr);
}

}  // namespace
}  // namespace ide

namespace ide {
namespace {

// Shown.pas is open in the IDE's editor, Disk.pas only on disk.
TEST(FakeIdeEditWindow, ItsViewComesFirstWhileActiveAndABufferOnlyItShowedClosesWithIt) {
  FakeIde fake;
  fake.OpenFile("/p/Shown.pas", "shown\n");
  fake.AddFile("/p/Disk.pas", "disk\n");
  auto disk = fake.OpenModule("/p/Disk.pas");
  ASSERT_TRUE(disk);
  // Opened without a page: the current module stays.
  EXPECT_EQ(fake.CurrentModule()->GetFileName(), "/p/Shown.pas");
  auto window = fake.CreateEditWindow();
  ASSERT_TRUE(window);
  struct Case {
    const char* file;
    // Disk.pas has no page in the IDE's editor, so the window's view is its single one while the
    // window is active. Shown.pas has a page of its own, which makes two.
    int views_while_active;
  };
  for (const Case& c : {Case{"/p/Disk.pas", 1}, Case{"/p/Shown.pas", 2}}) {
    SCOPED_TRACE(c.file);
    auto editor = fake.FindModule(c.file)->GetCurrentEditor();
    // On the second round this also closes the page of the first file, because the window shows
    // one view at a time.
    auto view = window->AddView(editor);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetEditControl()->Parent, window->WindowControl());
    EXPECT_EQ(editor->GetEditViewCount(), 1);
    window->Activate();
    EXPECT_EQ(fake.CurrentModule()->GetFileName(), c.file);
    EXPECT_EQ(editor->GetEditViewCount(), c.views_while_active);
    // The activated window's view takes index 0, so code that asks for the first view gets the
    // embedded one; ActivateOther undoes this.
    EXPECT_EQ(editor->GetEditView(0), view);
    window->ActivateOther();
    EXPECT_EQ(fake.CurrentModule()->GetFileName(), "/p/Shown.pas");
    EXPECT_NE(editor->GetEditView(0), view);
  }
  // Showing Shown.pas closed the page of Disk.pas, which only it showed.
  EXPECT_EQ(fake.FindModule("/p/Disk.pas"), nullptr);
  // Shown.pas stays open because the IDE's own page still shows its buffer.
  window->RemoveView();
  EXPECT_EQ(window->CurrentView(), nullptr);
  EXPECT_NE(fake.FindModule("/p/Shown.pas"), nullptr);
  EXPECT_EQ(fake.effects(), (Lines{"editor open /p/Shown.pas", "editor open /p/Disk.pas", "edit-window create",
                                   "edit-window show /p/Disk.pas", "edit-window activate",
                                   "edit-window activate other", "editor close /p/Disk.pas",
                                   "edit-window show /p/Shown.pas", "edit-window activate",
                                   "edit-window activate other", "edit-window remove-view /p/Shown.pas"}));
}

TEST(FakeIdeEditWindow, ShowingAModuleInTheIdesEditorKeepsItsBuffer) {
  FakeIde fake;
  fake.AddFile("/p/Disk.pas", "disk\n");
  auto window = fake.CreateEditWindow();
  auto module = fake.OpenModule("/p/Disk.pas");
  window->AddView(module->GetCurrentEditor());
  // This gives the buffer a page in the IDE's editor. Without it, removing the window's view would
  // leave the buffer without a view and close the module.
  module->Show();
  window->RemoveView();
  EXPECT_NE(fake.FindModule("/p/Disk.pas"), nullptr);
}

TEST(FakeIdeModules, SavingAsksTheUserUnlessForcedAndOnlyWhenChanged) {
  FakeIde fake;
  fake.OpenFile("/p/A.pas", "a\n");
  auto module = fake.FindModule("/p/A.pas");
  EXPECT_TRUE(module->Save(true, false));  // unchanged
  ASSERT_TRUE(fake.EditFile("/p/A.pas", "b\n"));
  EXPECT_TRUE(module->GetCurrentEditor()->GetModified());
  // The user now answers no to the question whether to save.
  fake.set_save_answer(false);
  // The refusal comes back as false, and the text stays modified.
  EXPECT_FALSE(module->Save(false, false));
  EXPECT_TRUE(module->GetCurrentEditor()->GetModified());
  // Forcing skips the question, so the refusing answer has no effect and the log holds a single
  // "ask-save".
  EXPECT_TRUE(module->Save(false, true));
  EXPECT_FALSE(module->GetCurrentEditor()->GetModified());
  EXPECT_EQ(fake.effects(), (Lines{"editor open /p/A.pas", "editor edit /p/A.pas", "module ask-save /p/A.pas",
                                   "module save /p/A.pas"}));
}

}  // namespace
}  // namespace ide
