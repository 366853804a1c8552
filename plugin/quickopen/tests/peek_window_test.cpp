/*
 * Runs the peek window over a fake IDE: a presenter is given location links, and the window lists
 * them if there are several, shows the chosen one in its embedded editor and hands the current
 * view back to the IDE's editor when it closes. Tests read the outcome from the window, from the
 * current edit view and from the fake's recorded effects, which SetUp clears last. A.pas is open
 * in the IDE and B.pas is not, which decides whether closing the window also closes the buffer.
 */
#include "quickopen/peek_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/application.h"
#include "ide/fake_ide.h"
#include "kit/editor.h"
#include "kit/key_binding.h"
#include "lsp/uri.h"

namespace corvane {
namespace {

std::string numbered_lines(int count, const std::string& prefix) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + " " + std::to_string(i) + "\\n";
  return text;
}

// The range covers the whole line and the selection three characters of it. The default character
// 2 shows up as column 3 in the editor, which counts columns from one; the line number is passed
// on unchanged.
TLocationLink peek_link(const std::string& file, int32_t line, int32_t character = 2) {
  TLocationLink l;
  l.TargetUri = halvik::lsp::FileNameToUri(file);
  l.TargetRange = halvik::lsp::TRange::Create(line, 0, line + 1, 0);
  l.TargetSelectionRange = halvik::lsp::TRange::Create(line, character, line, character + 3);
  return l;
}

// A.pas is open in the IDE's editor, B.pas only on disk; the window is the
// product's, over the fake IDE's editor model.
class PeekWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ide = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true},
        "ideImages": ["ProjectFileTypes\\UnitDelphi"], "files": [
        {"name": "/p/A.pas", "text": ")" + numbered_lines(80, "a") + R"(", "open": true},
        {"name": "/p/B.pas", "text": ")" + numbered_lines(80, "b") + R"("}], "current": "/p/A.pas"})",
                                     &error);
    ASSERT_TRUE(ide) << error;
    images = ambrel::CreateImageService(ide->Profile());
    images->RegisterIcon(".pas", ide::Icon{"unit"});
    window = std::make_shared<TPeekWindow>(ide_navigation, images);
    ide->View("/p/A.pas")->SetCursorPos({5, 10});
    ide->clear_effects();
  }
  void TearDown() override { ReleaseHistoryItems(); }

  void peek(std::vector<TLocationLink> links) { presenter.Execute({std::move(links), true}); }
  bool key(std::string_view text) { return window->KeyDown(ambrel::TextToShortCut(text)); }
  // Null once the window is closed, so shown_line must be called only while it shows a file.
  std::shared_ptr<ide::IOTAEditView> shown() { return window->Editor().CurrentView(); }
  int32_t shown_line() { return shown()->GetCursorPos().Line; }
  std::string shown_file() { return window->Editor().Navigation().GetFileName(); }
  size_t effects(std::string_view line) const {
    return static_cast<size_t>(std::count(ide->effects().begin(), ide->effects().end(), line));
  }

  host::ManualClock clock;
  host::Application app{clock};
  std::unique_ptr<ide::FakeIde> ide;
  std::shared_ptr<ambrel::IImageService> images;
  std::shared_ptr<IEditorNavigationService> ide_navigation = std::make_shared<TEditorNavigationService>();
  std::shared_ptr<TPeekWindow> window;
  // The window is handed out through a function because SetUp creates it only after this member
  // exists.
  TPeekDefinitions presenter{ide_navigation, [this]() -> IPeekDefinitionView& { return *window; }};
};

TEST_F(PeekWindowTest, OneResultShowsTheTargetInTheEmbeddedEditorWithoutAList) {
  peek({peek_link("/p/B.pas", 30)});
  ASSERT_TRUE(window->IsShowing());
  EXPECT_FALSE(window->NavigationVisible());
  EXPECT_FALSE(window->SplitterVisible());
  ASSERT_TRUE(shown());
  EXPECT_EQ(shown_file(), "/p/B.pas");
  EXPECT_EQ(shown()->GetCursorPos(), (ide::TOTAEditPos{3, 30}));
  EXPECT_EQ(shown()->GetTopPos().Line, 30);
  EXPECT_EQ(window->Caption(), "B.pas  (/p)");
  EXPECT_EQ(window->CaptionHint(), "/p/B.pas");
  // The editor has the focus: its edit window is the IDE's active one, so
  // the commands see its view as the current one.
  EXPECT_EQ(window->ActiveControl(), TPeekWindow::TActiveControl::Editor);
  EXPECT_EQ(ambrel::GetCurrentEditView(), shown());
  EXPECT_TRUE(window->HostsEditView(shown()));
  EXPECT_FALSE(window->HostsEditView(ide->View("/p/A.pas")));
  // The hourglass showed while the results loaded.
  EXPECT_EQ(app.screen().changes(), (std::vector<host::Cursor>{host::Cursor::HourGlass, host::Cursor::Default}));
}

TEST_F(PeekWindowTest, ResultsInTwoFilesAreGroupsWithTheirCountAndIcon) {
  peek({peek_link("/p/B.pas", 40), peek_link("/p/A.pas", 12), peek_link("/p/B.pas", 20)});
  ASSERT_TRUE(window->NavigationVisible());
  EXPECT_TRUE(window->SplitterVisible());
  std::vector<std::string> rows;
  for (TTreeNode* node : window->List().VisibleNodes())
    rows.push_back((node == window->List().Selected() ? "* " : "  ") + node->Text + " " + node->SecondText);
  // Files stand in the order they first occur in the links, their lines in ascending order: 40,
  // 12, 20 becomes B.pas with 20 and 40, then A.pas with 12. The star marks the selected row,
  // which is the first location and not the group above it.
  EXPECT_EQ(rows, (std::vector<std::string>{"  B.pas (2)", "* b 20 ", "  b 40 ", "  A.pas (1)", "  a 12 "}));
  const int unit = images->GetImageIndex(".pas");
  ASSERT_GE(unit, 0);
  TTreeNode* group = window->List().VisibleNodes().front();
  EXPECT_GE(group->ImageIndex, 0);
  EXPECT_EQ(window->List().VisibleNodes()[1]->ImageIndex, -1);
  // The first row is shown and the list keeps the focus.
  EXPECT_EQ(shown_file(), "/p/B.pas");
  EXPECT_EQ(shown_line(), 20);
  EXPECT_EQ(window->ActiveControl(), TPeekWindow::TActiveControl::List);
  EXPECT_EQ(window->NavigationWidth(), std::min(kPeekNavigationWidth, window->Bounds().Width / 2));
}

TEST_F(PeekWindowTest, NextAndPreviousWalkTheRowsWrappingAtTheEnds) {
  peek({peek_link("/p/B.pas", 40), peek_link("/p/A.pas", 12), peek_link("/p/B.pas", 20)});
  struct Step {
    const char* key;
    std::string file;
    int32_t line;
  };
  // Group rows show nothing: the editor stays where it was.
  const Step steps[] = {
      {"Ctrl+Tab", "/p/B.pas", 40},        {"Ctrl+Tab", "/p/B.pas", 40},        {"Ctrl+Tab", "/p/A.pas", 12},
      {"Ctrl+Tab", "/p/A.pas", 12},        {"Ctrl+Shift+Tab", "/p/A.pas", 12},  {"Ctrl+Shift+Tab", "/p/A.pas", 12},
      {"Ctrl+Shift+Tab", "/p/B.pas", 40},
  };
  // The rows are group B, 20, 40, group A, 12, with 20 selected at first. Forward, the steps land
  // on 40, group A, 12 and, after the wrap, group B; backward they land on 12, group A and 40. A
  // step that lands on a group leaves the previous file and line showing.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    EXPECT_TRUE(key(s.key));
    EXPECT_EQ(shown_file(), s.file);
    EXPECT_EQ(shown_line(), s.line);
  }
  // After the wrap from the last row the first (the group B.pas) is selected.
  EXPECT_EQ(window->List().Selected()->Text, "b 40");
}

TEST_F(PeekWindowTest, ACaretNearTheBottomCentresTheLineAndPlacesTheWindowBelowItAgain) {
  auto view = ide->View("/p/A.pas");
  ide->SetViewHeight("/p/A.pas", 40);
  view->SetCursorPos({5, 38});
  struct Case {
    int work_height;
    bool centred;
  };
  for (const Case& c : {Case{1400, false}, Case{700, true}}) {
    SCOPED_TRACE(c.work_height);
    app.screen().set_work_area({0, 0, 1200, c.work_height});
    view->SetTopPos({1, 1});
    ide->clear_effects();
    TPeekWindow fresh(ide_navigation, images);
    fresh.PlaceBelowCaret(view);
    const int row_y = 200 + (view->GetCursorPos().Line - view->GetTopPos().Line) * 16;
    EXPECT_EQ(effects("center 38:1 /p/A.pas"), c.centred ? 1u : 0u);
    EXPECT_EQ(fresh.Bounds(), (TBounds{100, row_y, 830, std::max(c.work_height / 3, 320)}));
    EXPECT_EQ(view->GetTopPos().Line, c.centred ? 18 : 1);
  }
}

TEST_F(PeekWindowTest, PeekingFromInsideKeepsTheWindowWhereItIs) {
  peek({peek_link("/p/B.pas", 30)});
  const TBounds placed = window->Bounds();
  // The user moves in the embedded editor and peeks again from there.
  shown()->SetCursorPos({3, 70});
  ASSERT_EQ(ambrel::GetCurrentEditView(), shown());
  peek({peek_link("/p/B.pas", 10)});
  EXPECT_EQ(window->Bounds(), placed);
  EXPECT_EQ(shown_line(), 10);
  // The same file keeps its view.
  EXPECT_EQ(effects("edit-window show /p/B.pas"), 1u);
  // Back returns to where the user was in the embedded editor.
  EXPECT_TRUE(key("Alt+Left"));
  EXPECT_EQ(shown_line(), 70);
  EXPECT_TRUE(key("Alt+Right"));
  EXPECT_EQ(shown_line(), 10);
}

TEST_F(PeekWindowTest, BackAndForwardHaveTheirOwnHistoryAndBackAtItsStartCloses) {
  peek({peek_link("/p/B.pas", 30)});
  // A jump inside the embedded editor stays in it.
  OpenLocation(halvik::lsp::TSymbolLocation::Create(halvik::lsp::FileNameToUri("/p/A.pas"),
                                                    halvik::lsp::TRange::Create(50, 0, 50, 4),
                                                    halvik::lsp::TRange::Create(50, 0, 50, 4)),
               false);
  EXPECT_EQ(shown_file(), "/p/A.pas");
  EXPECT_EQ(window->Caption(), "A.pas  (/p)");
  EXPECT_TRUE(ide->history().empty());
  window->AppCommand(TPeekWindow::TAppCommand::BrowserBackward);
  EXPECT_EQ(shown_file(), "/p/B.pas");
  EXPECT_EQ(window->Caption(), "B.pas  (/p)");
  // The place left (the caret where the first target put it) and the target.
  EXPECT_EQ(shown_line(), 30);
  EXPECT_EQ(window->Editor().Navigation().History().Count(), 3u);
  window->AppCommand(TPeekWindow::TAppCommand::BrowserForward);
  EXPECT_EQ(shown_file(), "/p/A.pas");
  EXPECT_TRUE(key("Alt+Left"));
  EXPECT_TRUE(key("Alt+Left"));
  EXPECT_TRUE(window->IsShowing());
  EXPECT_EQ(shown_line(), 30);
  EXPECT_TRUE(key("Alt+Left"));  // nothing further back: the window closes
  EXPECT_FALSE(window->IsShowing());
  EXPECT_EQ(shown(), nullptr);
  EXPECT_EQ(window->Editor().Navigation().History().Count(), 0u);
}

TEST_F(PeekWindowTest, EachNewListShowsItsFirstRowOnceAndOnlyItsRowsMoveTheEditor) {
  peek({peek_link("/p/B.pas", 30), peek_link("/p/B.pas", 40)});
  ASSERT_TRUE(key("Esc"));
  ASSERT_FALSE(window->IsShowing());
  ide->clear_effects();
  peek({peek_link("/p/B.pas", 60), peek_link("/p/B.pas", 70)});
  EXPECT_EQ(effects("embedded caret 60:3 /p/B.pas"), 1u);
  // The first row alone: nothing was shown before it.
  EXPECT_EQ(window->Editor().Navigation().History().Count(), 1u);
  ide->clear_effects();
  EXPECT_TRUE(key("Ctrl+Tab"));
  EXPECT_EQ(shown_line(), 70);
  EXPECT_EQ(effects("embedded caret 70:3 /p/B.pas"), 1u);
}

TEST_F(PeekWindowTest, EscHidesTheListsSearchBoxFirstThenClosesAndTheBufferOpenedForPeekingCloses) {
  peek({peek_link("/p/B.pas", 40), peek_link("/p/B.pas", 20)});
  // Typing in the list opens its search box, which then takes the first Esc; the next one closes
  // the window.
  ASSERT_TRUE(window->List().KeyPress('b'));
  ASSERT_TRUE(window->List().SearchVisible());
  EXPECT_TRUE(key("Esc"));
  EXPECT_FALSE(window->List().SearchVisible());
  EXPECT_TRUE(window->IsShowing());
  EXPECT_TRUE(key("Esc"));
  EXPECT_FALSE(window->IsShowing());
  EXPECT_EQ(effects("edit-window remove-view /p/B.pas"), 1u);
  EXPECT_EQ(effects("editor close /p/B.pas"), 1u);
  EXPECT_EQ(ambrel::GetCurrentEditView(), ide->View("/p/A.pas"));
  EXPECT_FALSE(key("Esc"));
}

TEST_F(PeekWindowTest, ABufferTheIdeShowsStaysOpenWhenThePeekCloses) {
  peek({peek_link("/p/A.pas", 40)});
  EXPECT_TRUE(key("Esc"));
  EXPECT_EQ(effects("edit-window remove-view /p/A.pas"), 1u);
  EXPECT_EQ(effects("embedded check-error-line /p/A.pas"), 1u);
  // The IDE has A.pas open itself, so only the window's view goes and the buffer stays.
  EXPECT_EQ(effects("editor close /p/A.pas"), 0u);
  EXPECT_EQ(ide->View("/p/A.pas")->GetCursorPos(), (ide::TOTAEditPos{5, 10}));
}

TEST_F(PeekWindowTest, OpenInCodeEditorClosesThePeekThenOpensTheCaretsPlaceInTheIdesEditor) {
  peek({peek_link("/p/B.pas", 30)});
  shown()->SetCursorPos({7, 33});
  EXPECT_TRUE(key("Ctrl+O"));
  EXPECT_FALSE(window->IsShowing());
  auto view = ambrel::GetCurrentEditView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetBuffer()->GetFileName(), "/p/B.pas");
  EXPECT_NE(view, shown());
  EXPECT_EQ(view->GetCursorPos(), (ide::TOTAEditPos{7, 33}));
  EXPECT_EQ(ide->history(), (std::vector<std::string>{"/p/A.pas 10 -> /p/B.pas 33"}));
}

TEST_F(PeekWindowTest, EditorKeysNeedTheEditorsFocus) {
  peek({peek_link("/p/B.pas", 40), peek_link("/p/B.pas", 20)});
  ASSERT_EQ(window->ActiveControl(), TPeekWindow::TActiveControl::List);
  EXPECT_FALSE(key("Ctrl+O"));
  EXPECT_TRUE(window->IsShowing());
  window->Focus(TPeekWindow::TActiveControl::Editor);
  EXPECT_EQ(ambrel::GetCurrentEditView(), shown());
  window->Focus(TPeekWindow::TActiveControl::List);
  // The current view follows the focus: with the list active it is the IDE's own again.
  EXPECT_EQ(ambrel::GetCurrentEditView(), ide->View("/p/A.pas"));
}

TEST_F(PeekWindowTest, UnsavedChangesTheUserKeepsHoldTheWindowOpen) {
  peek({peek_link("/p/B.pas", 30)});
  ASSERT_TRUE(ide->EditFile("/p/B.pas", "changed\n"));
  ide->set_save_answer(false);
  // Esc counts as handled even though the user's answer keeps the window open. With the answer
  // changed, the next Esc saves the file and closes the window.
  EXPECT_TRUE(key("Esc"));
  EXPECT_TRUE(window->IsShowing());
  EXPECT_EQ(effects("module ask-save /p/B.pas"), 1u);
  ide->set_save_answer(true);
  EXPECT_TRUE(key("Esc"));
  EXPECT_FALSE(window->IsShowing());
  EXPECT_EQ(effects("module save /p/B.pas"), 1u);
}

}  // namespace
}  // namespace corvane
