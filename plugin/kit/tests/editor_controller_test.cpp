/*
 * Checks TEditorController against a fake IDE with two open files. The fixture subscribes to caret
 * changes and records the positions, while each test attaches the controller to an edit control
 * itself. The tests cover caret events, switching controls, popup positions and folding.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ide/fake_ide.h"
#include "kit/editor.h"
#include "kit/editor_controller.h"

namespace ambrel {
namespace {

using ide::TOTAEditPos;
using ide::TPoint;

// The members are destroyed in reverse order, so the subscription ends before the controller goes,
// and the controller before the fake IDE.
class EditorControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ide_.OpenFile("C:\\a.pas", "unit A;\n\tx := 1;\nend.");
    ide_.OpenFile("C:\\b.pas", "unit B;\n");
    view_ = ide_.View("C:\\a.pas");
    subscription_ = controller_.OnCaretChanged()([this](TEditorController* sender) {
      EXPECT_EQ(sender, &controller_);
      // The position comes from the view of a.pas whichever control caused the event, so a test
      // that moves another view can only count the entries.
      seen_.push_back(view_->GetCursorPos());
    });
  }
  ide::FakeIde ide_;
  std::shared_ptr<ide::IOTAEditView> view_;
  TEditorController controller_;
  halvik::Disposable subscription_;
  std::vector<TOTAEditPos> seen_;
};

TEST_F(EditorControllerTest, OneEventPerCaretChange) {
  controller_.SetEditControl(view_->GetEditControl());
  // Six moves give four events, because the second {3, 1} and the second {5, 2} leave the caret
  // where it was.
  const TOTAEditPos moves[] = {{2, 1}, {3, 1}, {3, 1}, {5, 2}, {5, 2}, {1, 3}};
  for (const TOTAEditPos& pos : moves) view_->SetCursorPos(pos);
  EXPECT_EQ(seen_, (std::vector<TOTAEditPos>{{2, 1}, {3, 1}, {5, 2}, {1, 3}}));
}

TEST_F(EditorControllerTest, FollowsOnlyItsCurrentControl) {
  auto other = ide_.View("C:\\b.pas");
  controller_.SetEditControl(view_->GetEditControl());
  // Setting a second control must detach the first, so the move in a.pas below goes unnoticed.
  controller_.SetEditControl(other->GetEditControl());
  EXPECT_EQ(controller_.CurrentEditView(), other);
  view_->SetCursorPos({4, 1});
  EXPECT_TRUE(seen_.empty());
  other->SetCursorPos({2, 1});
  EXPECT_EQ(seen_.size(), 1u);
  controller_.SetEditControl(nullptr);
  other->SetCursorPos({3, 1});
  EXPECT_EQ(seen_.size(), 1u);
  EXPECT_EQ(controller_.CurrentEditView(), nullptr);
  EXPECT_EQ(controller_.CharWidth(), 0);
}

TEST_F(EditorControllerTest, SuggestedPopupPosOfABufferOffset) {
  TPoint point{-1, -1};
  EXPECT_FALSE(controller_.TryGetSuggestedPopupPos(0, point));  // no control
  auto control = view_->GetEditControl();
  controller_.SetEditControl(control);
  EXPECT_FALSE(controller_.TryGetSuggestedPopupPos(-1, point));
  EXPECT_EQ(point, (TPoint{-1, -1}));
  struct Case {
    int32_t offset;
    TOTAEditPos edit;
  };
  // "unit A;\n" is 8 bytes; line 2 starts with a tab.
  const Case cases[] = {{0, {1, 1}}, {5, {6, 1}}, {8, {1, 2}}, {9, {9, 2}}, {17, {1, 3}}, {21, {5, 3}}, {99, {5, 3}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(controller_.TryGetSuggestedPopupPos(c.offset, point)) << c.offset;
    EXPECT_EQ(point, control->ClientToScreen(controller_.PointFromEdPos(c.edit))) << c.offset;
  }
  EXPECT_EQ(controller_.CharWidth(), control->CharWidth());
}

TEST_F(EditorControllerTest, FoldingGoesToTheControl) {
  ide_.AddBlock("C:\\a.pas", 1, 2, false);
  controller_.SetEditControl(view_->GetEditControl());
  EXPECT_FALSE(controller_.LineIsElided(2));
  EXPECT_TRUE(controller_.Elide(1));
  EXPECT_TRUE(controller_.LineIsElided(2));
  EXPECT_EQ(controller_.GetPreviousUnElidedLine(3), 1);
  EXPECT_TRUE(controller_.UnElide(1));
  EXPECT_EQ(controller_.GetPreviousUnElidedLine(3), 2);
}

}  // namespace
}  // namespace ambrel
