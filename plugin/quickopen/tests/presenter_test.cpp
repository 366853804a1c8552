/*
 * Drives the quick-open presenter with a real view model, but with a window that logs calls,
 * handlers that answer from a table and a clock moved by hand. Text set in the window goes to the
 * presenter and on to the view model, which searches after a delay; the outcome comes back through
 * the main loop as popup rows, a text colour and logged effects. Time and loop stand still unless
 * a test moves them, so a search needs the steps in settle before its outcome can be checked. The
 * log keeps the order of effects and grows through a test, so tests clear it just before the step
 * they examine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/threading.h"
#include "host/application.h"
#include "kit/key_binding.h"
#include "quickopen/items.h"
#include "quickopen/presenter.h"

namespace corvane {
namespace {

using Texts = std::vector<std::string>;

// Answers at once from a table by query.
class TableHandler final : public TQuickOpenHandler {
public:
  using TQuickOpenHandler::TQuickOpenHandler;
  ResultsTask GetResultsAsync(const std::string& query, bool, TCancellationToken) override {
    queries.push_back(query);
    // Indexing the map adds an empty list for an unknown query, so a text without an entry means
    // "nothing found" rather than an error.
    return CompletedResults(answers[query]);
  }
  std::map<std::string, NavigableItems> answers;
  Texts queries;
};

// The window as a list of what was done to it; setting the edit's text
// reports the change, as the edit control does.
class RecordingView final : public IQuickOpenView {
public:
  std::string EditText() override { return edit; }
  void SetEditText(const std::string& text) override {
    effects.push_back("edit " + text);
    // Store the text before reporting the change: EditChanged takes no argument, so the presenter
    // has to read the new text back through EditText.
    edit = text;
    if (presenter) presenter->EditChanged();
  }
  void SelectEditText(size_t start, size_t length) override {
    effects.push_back("select " + std::to_string(start) + "+" + std::to_string(length));
  }
  void SetEditColor(ide::TColor c) override { color = c; }
  void SetEditTextHint(const std::string& hint) override { text_hint = hint; }
  void SetProgressVisible(bool visible) override {
    // Logs changes only, so repeated calls with the same value leave no entry and counting
    // "progress shown" counts real appearances.
    if (visible != progress) effects.push_back(visible ? "progress shown" : "progress hidden");
    progress = visible;
  }
  bool WindowVisible() override { return visible; }
  void ShowWindow() override {
    effects.push_back("show window");
    visible = true;
  }
  void Close() override {
    effects.push_back("close now");
    // Closed runs inside Close, so whatever it does to the window is logged after "close now".
    if (presenter) presenter->Closed();
  }
  // Just logs the request. The session goes on until a test calls Closed itself, as the posted
  // close would.
  void PostClose() override { effects.push_back("close"); }
  TBounds WindowBounds() override { return window; }
  int WindowClientWidth() override { return window.Width; }
  TBounds WorkArea() override { return {0, 0, 1920, 1040}; }
  void ShowPopup(int left, int top) override {
    effects.push_back("popup at " + std::to_string(left) + "," + std::to_string(top));
  }
  void MovePopup(int left, int top) override {
    effects.push_back("popup moved to " + std::to_string(left) + "," + std::to_string(top));
  }
  void HidePopup() override { effects.push_back("popup hidden"); }
  // Kept as a size and not logged, so tests read the latest popup size from here and lists of
  // expected effects need no resize entries.
  void SetPopupClientSize(int width, int height) override { popup = {0, 0, width, height}; }
  bool EditFocused() override { return focused; }
  void SelectAllEditText() override { effects.push_back("select all"); }
  void DeletePreviousWord() override { effects.push_back("delete word"); }

  // Stays null until the fixture sets it, because the presenter needs the view for its own
  // construction. The methods that call back check for null.
  TQuickOpenPresenter* presenter = nullptr;
  std::string edit;
  ide::TColor color = 0;
  std::string text_hint;
  bool progress = false;
  bool visible = false;
  bool focused = true;
  // Left, top, width and height. Popup expectations derive from these: at least 463 wide, left
  // edge at 500, top at 160 + 41 - 1 = 200.
  TBounds window{500, 160, 463, 41};
  TBounds popup;
  Texts effects;
};

class QuickOpenPresenterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Linked before the view model is attached, so that an edit change made while attaching would
    // already reach the presenter.
    view.presenter = &presenter;
    presenter.SetViewModel(vm);
    // Drops whatever attaching the view model logged, so that a test starts with an empty list.
    view.effects.clear();
  }
  void TearDown() override {
    // Runs what is still due on the loop and then joins the workers while the fixture's members
    // exist; they are destroyed after TearDown.
    app.main_loop().process_idle();
    halvik::CancelAndJoinWorkers();
  }
  // Types the text and lets its search finish.
  void type(const std::string& text) {
    // Setting the text reports the change, which schedules the search that settle then carries
    // through.
    view.SetEditText(text);
    settle();
  }
  void settle() {
    // The order matters: the clock makes the delay due, the first loop turn starts the search, the
    // wait lets its task end, and the second turn delivers the outcome to the view model and
    // presenter. Without the second turn the status would still be in progress.
    clock.advance(kSearchDelay);
    app.main_loop().process_idle();
    if (vm->SearchTask()) halvik::WaitForTask(vm->SearchTask());
    app.main_loop().process_idle();
  }
  static NavigableItems files(int count) {
    NavigableItems items;
    // Gives "Unit0.pas", "Unit1.pas" and so on, all in "/p". The width sums count these
    // characters: "Unit10.pas" has 10 and "/p" has 2.
    for (int i = 0; i < count; ++i) items.push_back(std::make_shared<TFileItem>("/p/Unit" + std::to_string(i) + ".pas", "/p"));
    return items;
  }

  // Members are built in this order and destroyed in reverse, so the clock, the loop, the handlers
  // and the view outlive the presenter that refers to them.
  host::ManualClock clock;
  host::Application app{clock};
  // In these tests a text starting with "@" goes to the symbol handler, while plain text and "..."
  // go to this one.
  TableHandler file{"GoToFile", "...", "Go to file/form"};
  TableHandler symbol{"GoToSymbol", "@", "Go to symbol in file"};
  TQuickOpenHandlerRegistry registry{{&file, &symbol}};
  std::shared_ptr<TQuickOpenViewModel> vm = TQuickOpenViewModel::Create(registry, app.main_loop());
  RecordingView view;
  // Eight pixels a character.
  TQuickOpenPresenter presenter{view, app.main_loop(), [](std::string_view text) { return int(text.size()) * 8; }};
};

TEST_F(QuickOpenPresenterTest, NoResultsHideThePopupAndTurnTheTextRed) {
  file.answers["unit"] = files(3);
  type("unit");
  EXPECT_TRUE(presenter.PopupVisible());
  EXPECT_EQ(view.color, clWindowText);
  // The table has no entry for this text, so the search ends normally with an empty list.
  type("zzz");
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::ResultsNotFound);
  EXPECT_FALSE(presenter.PopupVisible());
  EXPECT_EQ(view.color, clRed);
  EXPECT_EQ(view.effects.back(), "popup hidden");
  // Repeating the first query shows that the red text and the hidden popup are undone by the next
  // search that finds something.
  type("unit");
  EXPECT_EQ(view.color, clWindowText);
  EXPECT_TRUE(presenter.PopupVisible());
}

TEST_F(QuickOpenPresenterTest, AFaultedSearchTurnsTheTextRed) {
  // The status is passed in directly, because the table handlers have no way to fail.
  presenter.UpdateSearchStatus(TSearchStatus::Faulted);
  EXPECT_EQ(view.color, clRed);
  presenter.UpdateSearchStatus(TSearchStatus::ResultsFound);
  EXPECT_EQ(view.color, clWindowText);
}

TEST_F(QuickOpenPresenterTest, TheProgressBarShowsOnlyAfter300MsInProgress) {
  // No search runs meanwhile: the status alone drives the bar.
  presenter.UpdateSearchStatus(TSearchStatus::InProgress);
  // One millisecond short of the limit.
  clock.advance(host::Millis(299));
  app.main_loop().process_idle();
  EXPECT_FALSE(view.progress);
  presenter.UpdateSearchStatus(TSearchStatus::InProgress);  // a new status restarts the wait
  // 598 ms have now passed since the first status but 299 since the second, so the bar must still
  // be hidden; one more millisecond makes it due.
  clock.advance(host::Millis(299));
  app.main_loop().process_idle();
  EXPECT_FALSE(view.progress);
  clock.advance(host::Millis(1));
  app.main_loop().process_idle();
  EXPECT_TRUE(view.progress);
  // Hiding needs neither a delay nor a turn of the loop.
  presenter.UpdateSearchStatus(TSearchStatus::ResultsFound);
  EXPECT_FALSE(view.progress);
  // A search that ends in time never shows it.
  view.effects.clear();
  type("unit1");
  // Goes well past the 300 ms to show that the end of the search cancelled the wait, not that the
  // bar was merely not due yet.
  clock.advance(host::Millis(1000));
  app.main_loop().process_idle();
  EXPECT_EQ(std::count(view.effects.begin(), view.effects.end(), "progress shown"), 0);
}

TEST_F(QuickOpenPresenterTest, ASpaceInTheEmptyEditGivesAt) {
  // True means the key was used up: the space is replaced by the symbol prefix, and query and
  // handler follow at once, before any search delay.
  EXPECT_TRUE(presenter.EditKeyPress(' '));
  EXPECT_EQ(view.edit, "@");
  EXPECT_EQ(vm->SearchQuery(), "@");
  EXPECT_EQ(vm->ActiveHandler(), &symbol);
  // False leaves the key to the edit control, so the presenter must not change the text itself.
  EXPECT_FALSE(presenter.EditKeyPress(' '));  // not empty any more
  EXPECT_FALSE(presenter.EditKeyPress('x'));
  EXPECT_EQ(view.edit, "@");
}

TEST_F(QuickOpenPresenterTest, DeactivationClosesAndAcceptsUnlessPreviewing) {
  file.answers["unit"] = files(2);
  type("unit");
  // Deactivation asks for a posted close instead of closing on the spot, so the session is still
  // alive after this call.
  presenter.Deactivated();
  EXPECT_EQ(view.effects.back(), "close");
  // Stands in for the posted close arriving. This is the step that resets the status and hides the
  // popup.
  presenter.Closed();
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::NotStarted);
  EXPECT_FALSE(presenter.PopupVisible());

  // While a file opens to enter a nested session the window stays.
  class Previewed final : public TFileItem {
  public:
    explicit Previewed(TQuickOpenPresenter& p) : TFileItem("/p/Main.pas", "/p"), presenter_(p) {}
    // Reports the loss of focus from inside the opening, as happens when the editor takes the
    // focus, so the presenter is entered again while it still handles the edit change.
    void Open() override { presenter_.Deactivated(); }

  private:
    TQuickOpenPresenter& presenter_;
  };
  file.answers["main"] = {std::make_shared<Previewed>(presenter)};
  presenter.Show("");
  type("main");
  view.effects.clear();
  // Adding "@" to a text with a selected result opens that result and starts a nested session on
  // it. Deactivated runs in the middle of this call and must not log "close".
  view.SetEditText("main@");
  EXPECT_EQ(vm->SessionDepth(), 1u);
  EXPECT_EQ(std::count(view.effects.begin(), view.effects.end(), "close"), 0);
  EXPECT_EQ(view.edit, "main@");  // the nested query is not written back
  // While the wheel is being forwarded, a deactivation must not close the window either.
  presenter.SetForwardingWheel(true);
  presenter.Deactivated();
  EXPECT_EQ(std::count(view.effects.begin(), view.effects.end(), "close"), 0);
}

TEST_F(QuickOpenPresenterTest, TwentyResultsGiveAPopupFifteenRowsHigh) {
  file.answers["unit"] = files(20);
  type("unit");
  // Rows are 20 high with 4 added once, and the count is capped at 15: 15 x 20 + 4 = 304, not 404
  // for the 20 results.
  EXPECT_EQ(view.popup.Height, 15 * 20 + 4);
  // The widest row, 18 + 10 x 8 + 2 x 8 + 42, is narrower than the window.
  EXPECT_EQ(view.popup.Width, 463);
  file.answers["few"] = files(3);
  type("few");
  // Below the cap the height follows the count: 3 x 20 + 4 = 64.
  EXPECT_EQ(view.popup.Height, 3 * 20 + 4);
}

TEST_F(QuickOpenPresenterTest, ThePopupIsAsWideAsItsWidestRowWithinHalfTheWorkArea) {
  struct Case {
    size_t name_length;
    // Each name gains ".pas". 60 characters become 64, giving 18 + 512 + 16 + 42 = 588, between
    // the window's 463 and the limit. 200 become 204, giving 1708, which is cut to half of the
    // 1920 wide work area.
    int width;
  } cases[] = {{60, 18 + 64 * 8 + 2 * 8 + 42}, {200, 960}};
  for (const Case& c : cases) {
    std::string name(c.name_length, 'a');
    file.answers[name] = {std::make_shared<TFileItem>("/p/" + name + ".pas", "/p")};
    type(name);
    EXPECT_EQ(view.popup.Width, c.width) << c.name_length;
  }
}

TEST_F(QuickOpenPresenterTest, ScrollingNeverNarrowsThePopup) {
  NavigableItems items = files(30);
  items.push_back(std::make_shared<TFileItem>("/p/" + std::string(70, 'w') + ".pas", "/p"));
  file.answers["u"] = items;
  type("u");
  EXPECT_EQ(view.popup.Width, 463);  // the long last row is below the first 15
  // Row 16 becomes the top one, so rows 16 to 30 show. The long name is row 30, the last of 31,
  // and is measured for the first time.
  presenter.PopupScrolled(16);
  const int wide = 18 + 74 * 8 + 2 * 8 + 42;
  EXPECT_EQ(view.popup.Width, wide);
  // Back at the top the visible rows are short again, yet the popup keeps its 668 so that it does
  // not change width to and fro while scrolling.
  presenter.PopupScrolled(0);
  EXPECT_EQ(view.popup.Width, wide);
  // Expanding or collapsing measures afresh from the rows now visible, so here the width may
  // shrink again.
  presenter.PopupExpandedOrCollapsed();
  EXPECT_EQ(view.popup.Width, 463);
}

TEST_F(QuickOpenPresenterTest, ThePopupHangsUnderTheWindowAndFollowsIt) {
  file.answers["unit"] = files(2);
  type("unit");
  // The top is 160 + 41 - 1 = 200, one pixel over the window's lower edge. The whole log is
  // searched because other effects may follow the popup.
  EXPECT_NE(std::find(view.effects.begin(), view.effects.end(), "popup at 500,200"), view.effects.end());
  view.window.Left = 100;
  // The bounds are read anew, and the open popup is moved rather than shown a second time.
  presenter.Moved();
  EXPECT_EQ(view.effects.back(), "popup moved to 100,200");
}

TEST_F(QuickOpenPresenterTest, ResultsFillThePopupAndItsSelectionDrivesTheViewModel) {
  NavigableItems items = files(3);
  // Set before the search, since the popup's rows take their look from the items when the results
  // arrive.
  items[1]->SetIsNameBold(true);
  items[1]->SetNameMatches({{0, 4}});
  file.answers["unit"] = items;
  type("unit");
  auto nodes = presenter.Popup().VisibleNodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1]->Text, "Unit1.pas");
  EXPECT_EQ(nodes[1]->SecondText, "/p");
  EXPECT_TRUE(nodes[1]->Has(TTreeNode::kBoldText));
  EXPECT_EQ(nodes[1]->Matches, (TTextSpans{{0, 4}}));
  // The node carries the item itself, which links a popup selection back to the view model.
  EXPECT_EQ(nodes[1]->Data, items[1]);
  // The view model auto-selected the first; the popup shows it.
  EXPECT_EQ(presenter.Popup().Selected(), nodes[0]);
  EXPECT_TRUE(nodes[0]->Has(TTreeNode::kSelected));
  presenter.SelectNext();
  EXPECT_EQ(vm->SelectedItem(), items[1]);
  // From the second row the first step goes to row 0 and the next wraps round to the last, row 2.
  presenter.SelectPrevious();
  presenter.SelectPrevious();
  EXPECT_EQ(vm->SelectedItem(), items[2]);
}

TEST_F(QuickOpenPresenterTest, EnterInThePopupOpensTheSelectedItemAndClosesTheWindow) {
  class Row final : public TPresentableItem {
  public:
    explicit Row(Texts& opened) : TPresentableItem("Row", "", "", ""), opened_(opened) {}
    // Records the call, so the test can tell when the opening happens without an editor.
    void Open() override { opened_.push_back(GetName()); }

  private:
    Texts& opened_;
  };
  Texts opened;
  file.answers["row"] = {std::make_shared<Row>(opened)};
  type("row");
  view.effects.clear();
  EXPECT_TRUE(presenter.Popup().KeyDown(TTreeController::Key::Enter));
  // The session ends before the row opens.
  EXPECT_EQ(view.effects, (Texts{"close now", "popup hidden"}));
  EXPECT_EQ(vm->ActiveHandler(), nullptr);
  EXPECT_TRUE(opened.empty());
  // The opening was left to the loop, so the list of opened rows stays empty until this turn.
  app.main_loop().process_idle();
  EXPECT_EQ(opened, Texts{"Row"});
}

TEST_F(QuickOpenPresenterTest, ShowingAgainKeepsTheQueryAndSelectsIt) {
  presenter.Show("@");
  EXPECT_EQ(view.edit, "@");
  view.SetEditText("@Form");
  view.effects.clear();
  presenter.Show("...");
  // The old prefix "@" gives way to the new one and the typed "Form" is kept.
  EXPECT_EQ(view.edit, "...Form");
  EXPECT_EQ(vm->ActiveHandler(), &file);
  // The selection starts after the 3 characters of the prefix and covers the 4 of "Form", so
  // typing replaces the old query but keeps the prefix. The text has to be set before it can be
  // selected.
  EXPECT_EQ(view.effects, (Texts{"edit ...Form", "select 3+4", "show window"}));
}

TEST_F(QuickOpenPresenterTest, TheWindowListsItsActionsWithTheirShortcuts) {
  struct Row {
    std::string name, caption, shortcut, secondary;
  };
  // Compared by position, so an added or moved action needs its row at the same place here.
  const std::vector<Row> expected = {
      {"actOpen", "Open", "Enter", ""},
      {"actSelectPrevious", "Select Previous", "Up", "Shift+Tab"},
      {"actOpenAssociatedItem", "Open Associated Item", "Shift+Enter", ""},
      {"actSelectNext", "Select Next", "Down", "Tab"},
      {"actShowInFindResults", "Show in Find Results", "Ctrl+Enter", ""},
      {"actShowInExplorer", "Show in Explorer", "Ctrl+\\", ""},
      {"actShowTargetInExplorer", "Show Target in Explorer", "Shift+Ctrl+\\", ""},
      {"actCancel", "Cancel", "Esc", ""},
      {"actCopyName", "Copy Name", "Ctrl+C", ""},
      {"actCopyFullName", "Copy Full Name", "Shift+Ctrl+C", ""},
      {"actIncludeExternalItems", "I&nclude External Items", "Alt+N", "Ctrl+Space"},
      {"actAutoPreview", "Auto Preview", "Alt+P", ""},
      {"actSelectAll", "Select &All", "Ctrl+A", ""},
      {"actDeletePreviousWord", "Delete Previous Word", "Ctrl+BkSp", ""},
      {"actClearSearchText", "Clear Search Text", "Ctrl+Y", ""},
  };
  const auto& actions = presenter.Actions().actions;
  ASSERT_EQ(actions.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(actions[i]->name, expected[i].name);
    EXPECT_EQ(actions[i]->caption, expected[i].caption);
    EXPECT_EQ(ambrel::ShortCutToText(actions[i]->shortcut), expected[i].shortcut);
    std::string secondary;
    // Joined without a separator: a second key on one action would show up as a longer text and
    // fail the comparison.
    for (ide::TShortCut key : actions[i]->secondary_shortcuts) secondary += ambrel::ShortCutToText(key);
    EXPECT_EQ(secondary, expected[i].secondary);
  }
  // There are no results yet to show. An unknown name below gives null instead of an exception, so
  // callers must check before they use the action.
  EXPECT_FALSE(presenter.FindAction("actShowInFindResults")->enabled);
  EXPECT_EQ(presenter.FindAction("actNoSuch"), nullptr);
}

TEST_F(QuickOpenPresenterTest, ActionsRunTheViewModelAndTheWindow) {
  const auto run = [&](std::string_view name) { presenter.FindAction(name)->Execute(); };
  // Without the popup, next does nothing.
  run("actSelectNext");
  EXPECT_EQ(vm->SelectedItem(), nullptr);
  file.answers["unit"] = files(3);
  type("unit");
  // The first result was selected when the results arrived, so one step leads to index 1.
  run("actSelectNext");
  EXPECT_EQ(vm->SelectedItem(), vm->Results()[1]);
  run("actSelectPrevious");
  EXPECT_EQ(vm->SelectedItem(), vm->Results()[0]);
  run("actCopyName");
  EXPECT_EQ(app.clipboard().text(), "Unit0.pas");
  view.effects.clear();
  run("actSelectAll");
  run("actDeletePreviousWord");
  view.focused = false;
  // Without focus in the edit this must do nothing, so the log holds "select all" once although
  // the action ran twice.
  run("actSelectAll");
  EXPECT_EQ(view.effects, (Texts{"select all", "delete word"}));
  run("actClearSearchText");
  EXPECT_EQ(view.edit, "");
  EXPECT_FALSE(vm->IncludeExternalItems());
  run("actIncludeExternalItems");
  EXPECT_TRUE(vm->IncludeExternalItems());
  // The toggle searches again; let it finish.
  settle();
  const bool preview = vm->AutoPreview();
  run("actAutoPreview");
  EXPECT_NE(vm->AutoPreview(), preview);
  // Cancel closes the window at once and ends the session.
  view.effects.clear();
  run("actCancel");
  // No "popup hidden" follows: the popup was gone already, because the cleared text has no answer
  // in the table.
  EXPECT_EQ(view.effects, (Texts{"close now"}));
  EXPECT_EQ(vm->ActiveHandler(), nullptr);
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::NotStarted);
}

TEST_F(QuickOpenPresenterTest, ActionUpdatesFollowTheViewModel) {
  // Unlike a file item, this one has an associated item and a target file, which is what the two
  // actions checked below depend on.
  class Project final : public TPresentableItem, public IProjectItem, public IOpenAssociatedItem {
  public:
    Project() : TPresentableItem("App.dproj", "", "", "") {}
    std::string GetFileName() override { return "/p/App.dproj"; }
    std::string GetSourceFileName() override { return "/p/App.dpr"; }
    std::string GetTargetFileName() override { return "/p/App.exe"; }
    std::string GetAssociatedItemCaption() override { return "Open Project Source"; }
    bool CanOpenAssociatedItem() override { return true; }
    void OpenAssociatedItem() override {}
    void Open() override {}
  };
  NavigableItems items = files(1);
  items.push_back(std::make_shared<Project>());
  file.answers["app"] = items;
  type("app");
  ide::ActionList& list = presenter.Actions();
  const auto action = [&](std::string_view name) { return presenter.FindAction(name); };
  // The actions' state is refreshed by this call and not when the selection changes, so it is
  // repeated after the changes below.
  list.UpdateActions();
  EXPECT_FALSE(action("actOpenAssociatedItem")->visible);
  EXPECT_FALSE(action("actShowTargetInExplorer")->enabled);
  EXPECT_FALSE(action("actIncludeExternalItems")->checked);
  EXPECT_FALSE(action("actAutoPreview")->visible);
  EXPECT_EQ(action("actAutoPreview")->checked, vm->AutoPreview());
  EXPECT_TRUE(action("actSelectAll")->enabled);

  vm->SetIncludeExternalItems(true);
  // The new setting starts another search. It has to end before the selection moves, or its
  // results would select the first item again.
  settle();
  presenter.SelectNext();
  view.focused = false;
  list.UpdateActions();
  EXPECT_TRUE(action("actOpenAssociatedItem")->visible);
  EXPECT_TRUE(action("actOpenAssociatedItem")->enabled);
  // The caption comes from the item and replaces the action's general "Open Associated Item".
  EXPECT_EQ(action("actOpenAssociatedItem")->caption, "Open Project Source");
  EXPECT_TRUE(action("actShowTargetInExplorer")->enabled);
  EXPECT_TRUE(action("actIncludeExternalItems")->checked);
  EXPECT_FALSE(action("actSelectAll")->enabled);
}

// Works without the fixture, whose SetUp attaches a valid view model first.
TEST(QuickOpenPresenter, RefusesANullViewModel) {
  host::ManualClock clock;
  host::Application app{clock};
  RecordingView view;
  TQuickOpenPresenter presenter{view, app.main_loop(), [](std::string_view) { return 0; }};
  try {
    presenter.SetViewModel(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const halvik::EArgumentNilException& e) {
    // The exception is caught by hand because its text matters too: it names the rejected
    // parameter.
    EXPECT_STREQ(e.what(), "vm");
  }
}

}  // namespace
}  // namespace corvane
