/*
 * Checks the editor helpers: line starts and offsets as plain functions, then module, view,
 * position, popup and focus access through a fake IDE, and last the Project Manager helpers. The
 * fake logs its side effects as text, and many tests compare that log to show what was done and
 * also what was not. Tests of the case without an IDE need that no fake is alive at the time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/fake_ide.h"
#include "kit/editor.h"

namespace ambrel {
namespace {

using ide::FakeIde;
using ide::TOTACharPos;
using ide::TOTAEditPos;
using ide::TPoint;

TEST(LineStarts, OneEntryPerLine) {
  struct Case {
    std::string text;
    std::vector<int32_t> starts;
  };
  // "\r\n" counts as one break and a lone "\r" or "\n" as one each. A break at the very end opens
  // no further line, so "ab\n" has one start and "\n\n" has two, and empty text still has one
  // line.
  const Case cases[] = {
      {"", {0}},           {"ab\ncd", {0, 3}},       {"ab\n", {0}},           {"ab\r\ncd", {0, 4}},
      {"a\rb\nc", {0, 2, 4}}, {"\n\n", {0, 1}},      {"x", {0}},              {"a\r\n\r\nb", {0, 3, 5}},
      {"a\r", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLineStarts(c.text), c.starts) << testing::PrintToString(c.text);
}

TEST(LineStarts, LineColToOffsetClamps) {
  const std::vector<int32_t> starts = {0, 10};
  struct Case {
    int32_t line, column, offset;
  };
  const Case cases[] = {
      {1, 4, 4}, {2, 3, 13}, {5, 7, 10}, {3, 0, 10}, {0, 2, 2}, {-4, 1, 1}, {2, -5, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(LineColToOffset(starts, c.line, c.column), c.offset) << c.line << ":" << c.column;
  // With no line starts at all the column alone is the offset.
  EXPECT_EQ(LineColToOffset({}, 3, 2), 2);
}

TEST(EditorAccess, WithoutIdeEverythingIsEmpty) {
  // The services pointer must be null here, or the expectations below would be tested against an
  // IDE left over from elsewhere.
  ASSERT_EQ(ide::BorlandIDEServices(), nullptr);
  EXPECT_EQ(GetCurrentModule(), nullptr);
  EXPECT_EQ(GetCurrentEditView(), nullptr);
  EXPECT_EQ(FindOrOpenModule("C:\\a.pas"), nullptr);
  std::shared_ptr<ide::IOTAEditView> view;
  EXPECT_FALSE(TryShowFileInEditor("C:\\a.pas", view));
  EXPECT_EQ(GetSourceEditorText(nullptr), "");
  TPoint point{-1, -1};
  EXPECT_FALSE(TryGetPopupPoint(nullptr, point));
  // A failed call leaves the caller's point as it was.
  EXPECT_EQ(point, (TPoint{-1, -1}));
}

// Unit1 is open and current, while Unit2 is only a file that can be opened.
class EditorAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    ide_.OpenFile("C:\\p\\Unit1.pas", "unit Unit1;\n\tx := 1;\n  Result := Foo;\n");
    ide_.AddFile("C:\\p\\Unit2.pas", "unit Unit2;\n");
    ide_.SetCurrent("C:\\p\\Unit1.pas");
    // Opening and selecting files may log effects of their own; clearing them lets each test
    // compare the whole log with what it caused.
    ide_.clear_effects();
  }
  FakeIde ide_;
};

TEST_F(EditorAccessTest, CurrentViewAndText) {
  auto view = GetCurrentEditView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetBuffer()->GetFileName(), "C:\\p\\Unit1.pas");
  EXPECT_EQ(GetSourceEditorText(GetCurrentModuleEditor()), "unit Unit1;\n\tx := 1;\n  Result := Foo;\n");
}

TEST_F(EditorAccessTest, ShowFileInEditor) {
  auto current = GetCurrentEditView();
  // The current view's own file, in other letter case: nothing is shown.
  EXPECT_EQ(ShowFileInEditor("c:\\P\\unit1.PAS"), current);
  EXPECT_TRUE(ide_.effects().empty());
  // A file on disk is opened and brought to the front.
  auto view = ShowFileInEditor("C:\\p\\Unit2.pas");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetBuffer()->GetText(), "unit Unit2;\n");
  EXPECT_EQ(GetCurrentEditView(), view);
  EXPECT_EQ(ide_.effects(), (std::vector<std::string>{"editor open C:\\p\\Unit2.pas", "editor show C:\\p\\Unit2.pas"}));
  // An open file that is not current is shown without opening again.
  ide_.clear_effects();
  EXPECT_EQ(ShowFileInEditor("C:\\p\\Unit1.pas"), current);
  EXPECT_EQ(ide_.effects(), (std::vector<std::string>{"editor show C:\\p\\Unit1.pas"}));
  // A file that cannot be opened gives no view.
  std::shared_ptr<ide::IOTAEditView> none;
  EXPECT_FALSE(TryShowFileInEditor("C:\\p\\Missing.pas", none));
  EXPECT_EQ(none, nullptr);
  // The failed attempt must not take the user away from the file they were in.
  EXPECT_EQ(GetCurrentEditView(), current);
}

TEST_F(EditorAccessTest, PositionConversionsExpandTabs) {
  auto view = GetCurrentEditView();
  struct Case {
    TOTACharPos chars;
    TOTAEditPos edit;
  };
  // Line 2 is "\tx := 1;": the tab spans columns 1 to 8.
  const Case cases[] = {
      {{0, 1}, {1, 1}}, {{4, 1}, {5, 1}}, {{0, 2}, {1, 2}}, {{1, 2}, {9, 2}}, {{2, 2}, {10, 2}},
  };
  // The cases can be checked in both directions because each sits at the start of a character. A
  // column inside the tab's span would have no character index of its own.
  for (const Case& c : cases) {
    EXPECT_EQ(CharPosToEditPos(*view, c.chars), c.edit) << c.chars.Line << ":" << c.chars.CharIndex;
    EXPECT_EQ(EditPosToCharPos(*view, c.edit), c.chars) << c.edit.Line << ":" << c.edit.Col;
  }
  // TPosition names the line first and TOTACharPos the index first, so the two numbers swap
  // places.
  EXPECT_EQ(ToEditPos(TPosition{3, 7}), (TOTACharPos{7, 3}));
  EXPECT_TRUE(SameEditPos({3, 4}, {3, 4}));
  EXPECT_FALSE(SameEditPos({3, 4}, {4, 3}));
}

TEST_F(EditorAccessTest, PopupPointStartsAtTheIdentifier) {
  auto view = GetCurrentEditView();
  auto control = view->GetEditControl();
  struct Case {
    TOTAEditPos caret;
    int32_t start_col;
  };
  // Line 3 is "  Result := Foo;".
  const Case cases[] = {
      {{9, 3}, 3},    // right after "Result": 6 columns to the left
      {{10, 3}, 10},  // after a blank: the caret's own column
      {{16, 3}, 13},  // after "Foo"
      {{6, 3}, 3},    // inside "Result": the part before the caret
      {{40, 3}, 40},  // past the line's end
  };
  // The expected point goes through the control's own conversions, so the test pins the chosen
  // column and not pixel values. In the first case "Result" fills columns 3 to 8, so a caret at 9
  // goes back 6 columns to 3.
  for (const Case& c : cases) {
    view->SetCursorPos(c.caret);
    TPoint point;
    ASSERT_TRUE(TryGetPopupPoint(view, point));
    EXPECT_EQ(point, control->ClientToScreen(control->PointFromEdPos({c.start_col, 3}, true, true))) << c.caret.Col;
  }
  // The screen point moves with the column, a character width per column.
  TPoint after_name, after_blank;
  view->SetCursorPos({9, 3});
  TryGetPopupPoint(view, after_name);
  view->SetCursorPos({10, 3});
  TryGetPopupPoint(view, after_blank);
  // The popups start at column 3 and at column 10, which is 7 columns apart. The width of one
  // column is measured between columns 1 and 2.
  EXPECT_EQ(after_blank.X - after_name.X, 7 * (control->PointFromEdPos({2, 1}, true, true).X - control->PointFromEdPos({1, 1}, true, true).X));
}

TEST_F(EditorAccessTest, FocusEditViewFocusesTheControl) {
  FocusEditView(GetCurrentEditView());
  // A null view is ignored, so the log holds just the one focus from the call before.
  FocusEditView(nullptr);
  EXPECT_EQ(ide_.effects(), (std::vector<std::string>{"focus C:\\p\\Unit1.pas"}));
}

}  // namespace
}  // namespace ambrel

namespace ambrel {
namespace {

TEST(ProjectManager, ACaptionNamesTheProjectFileWithoutItsAccelerators) {
  struct Case {
    std::string_view caption, project;
    halvik::PathStyle style;
    bool same;
  };
  // Each "&" is dropped wherever it stands and letter case is ignored in the Windows cases. The
  // caption is compared with the project's file name alone, so a caption holding the full path
  // does not match, and the path style decides where that name begins.
  const Case cases[] = {
      {"&MyProject.dproj", "C:\\Work\\MyProject.dproj", halvik::PathStyle::Windows, true},
      {"My&Pro&ject.DPROJ", "C:\\Work\\MyProject.dproj", halvik::PathStyle::Windows, true},
      {"&MyProject.dproj", "C:\\Work\\MyProject2.dproj", halvik::PathStyle::Windows, false},
      {"C:\\Work\\MyProject.dproj", "C:\\Work\\MyProject.dproj", halvik::PathStyle::Windows, false},
      {"&App.dproj", "/w/App.dproj", halvik::PathStyle::Posix, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameProjectCaption(c.caption, c.project, c.style), c.same) << c.caption;
}

// The Project Manager's "activate project" list: filled when it pops up,
// the item of the project's file clicked.
TEST(ProjectManager, ActivatingAProjectClicksItsItemInTheProjectsList) {
  // The variable has the name of a namespace, yet ide::IOTAProject below still compiles, because a
  // name before "::" is looked up only among namespaces and types.
  FakeIde ide;
  FakeIde::ProjectSetup app, lib;
  app.file = "/w/App.dproj";
  lib.file = "/w/lib/Lib.dproj";
  // App starts as the active project, so activating Lib, the second in the group, is a visible
  // change.
  ide.set_project_group("/w/All.groupproj", {app, lib}, "/w/App.dproj");
  std::shared_ptr<ide::IOTAProject> target = ide.ProjectGroup()->Projects()[1];
  ActivateProjectInProjectManager(target);
  // The order matters: the window is shown and its tree focused before the popup, and the popup
  // must fill the list before there is an item to click.
  EXPECT_EQ(ide.effects(),
            (std::vector<std::string>{"form ProjectManagerForm show", "form ProjectManagerForm focus ProjectTree2",
                                      "form ProjectManagerForm popup PopupProjectsList",
                                      "project activate /w/lib/Lib.dproj"}));
  EXPECT_EQ(ide.ProjectGroup()->ActiveProject(), target);

  // Without the window nothing happens.
  ide.set_project_manager(false);
  ide.clear_effects();
  // The project is still valid here, so it is the absent window that stops the call; the next line
  // adds a null project.
  ActivateProjectInProjectManager(target);
  ActivateProjectInProjectManager(nullptr);
  EXPECT_TRUE(ide.effects().empty());
}

}  // namespace
}  // namespace ambrel
