/*
 * Checks the tree controller without a real control: which nodes are visible, selected, expanded
 * and marked as a model is loaded, filtered, sorted or walked by key. The fixture builds a small
 * model with two roots, moves it into the controller and keeps plain pointers to its nodes for
 * comparison. Two subscriptions record selection changes and executed nodes as texts. The node
 * flags and the sorting are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quickopen/tree.h"

namespace corvane {
namespace {

using Texts = std::vector<std::string>;

// The parent takes ownership of the node; the returned pointer is good only as long as the tree
// that holds it.
TTreeNode* add(TTreeNode& parent, std::string text) {
  auto node = std::make_unique<TTreeNode>();
  node->Text = std::move(text);
  return TTreeNode::AddChild(parent, std::move(node));
}

Texts texts(const std::vector<TTreeNode*>& nodes) {
  Texts out;
  for (const TTreeNode* node : nodes) out.push_back(node->Text);
  return out;
}

// Forms
//   Main      (TMainForm, btnOk)
//   Settings  (TSettingsForm)
// Units
//   Helpers
class TreeTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto model = std::make_unique<TTreeModel>();
    forms = add(model->Root(), "Forms");
    main = add(*forms, "Main");
    form_class = add(*main, "TMainForm");
    button = add(*main, "btnOk");
    settings = add(*forms, "Settings");
    add(*settings, "TSettingsForm");
    units = add(model->Root(), "Units");
    helpers = add(*units, "Helpers");
    // Subscribed before SetModel, so the selection made by the load itself is recorded too. A null
    // node means that the selection was cleared.
    selection_changes = tree.OnSelectionChanged.GetEvent()([this](TTreeNode* node) {
      changes.push_back(node ? node->Text : "none");
    });
    executions = tree.OnExecute.GetEvent()([this](TTreeNode* node) { executed.push_back(node->Text); });
    tree.SetModel(std::move(model));
  }

  TTreeController tree;
  TTreeNode *forms, *main, *form_class, *button, *settings, *units, *helpers;
  halvik::Disposable selection_changes, executions;
  Texts changes, executed;
};

TEST(TreeNode, FlagsChildrenAndParent) {
  TTreeNode root;
  TTreeNode* child = add(root, "a");
  EXPECT_EQ(child->Parent(), &root);
  EXPECT_TRUE(root.HasChildren());
  EXPECT_EQ(root.ChildCount(), 1u);
  EXPECT_FALSE(child->HasChildren());
  child->Include(TTreeNode::kBoldText);
  child->Include(TTreeNode::kGreyText);
  child->Include(8);  // out of range: ignored
  // The loop runs on to 9, so a flag outside the range must also read as unset.
  for (unsigned flag = 0; flag < 10; ++flag)
    EXPECT_EQ(child->Has(flag), flag == TTreeNode::kBoldText || flag == TTreeNode::kGreyText) << flag;
}

TEST_F(TreeTest, LoadingShowsTheRootsCollapsedAndSelectsTheFirst) {
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"Forms", "Units"}));
  EXPECT_EQ(tree.Selected(), forms);
  EXPECT_EQ(tree.Focused(), forms);
  EXPECT_EQ(changes, Texts{"Forms"});
  // Levels count from 0 at the visible roots, as the model's own root is not shown: Forms 0, Main
  // 1, btnOk 2.
  EXPECT_EQ(tree.Level(button), 2);
  tree.SetExpanded(forms, true);
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"Forms", "Main", "Settings", "Units"}));
  tree.SetExpanded(button, true);  // a leaf does not expand
  EXPECT_FALSE(tree.IsExpanded(button));
}

TEST_F(TreeTest, TheModelsSelectedNodeIsSelectedAndShownOnLoad) {
  auto model = std::make_unique<TTreeModel>();
  TTreeNode* a = add(model->Root(), "a");
  TTreeNode* deep = add(*add(*a, "b"), "c");
  // Moving the model's unique_ptr does not move its nodes, so this pointer still fits after the
  // load. The load opens "a" and "b" to bring "c" into view.
  model->Selected = deep;
  tree.SetModel(std::move(model));
  EXPECT_EQ(tree.Selected(), deep);
  EXPECT_TRUE(tree.IsVisible(deep));

  // Without one, and without select-first-on-load, nothing is selected.
  tree.SetSelectFirstOnLoad(false);
  auto plain = std::make_unique<TTreeModel>();
  add(plain->Root(), "x");
  tree.SetModel(std::move(plain));
  EXPECT_EQ(tree.Selected(), nullptr);
}

TEST_F(TreeTest, AFilterMatchingOnlyAGrandchildKeepsItsAncestorsAndSelectsIt) {
  // The match ignores case, so "btnok" finds "btnOk". Its sibling TMainForm is hidden, while the
  // ancestors stay although their own texts do not match.
  tree.SetFilterText("btnok");
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"Forms", "Main", "btnOk"}));
  EXPECT_TRUE(tree.IsExpanded(forms));
  EXPECT_TRUE(tree.IsExpanded(main));
  EXPECT_EQ(tree.Selected(), button);
  EXPECT_EQ(tree.Focused(), button);
  EXPECT_EQ(tree.FilterMatches(button), (TTextSpans{{0, 5}}));
  EXPECT_TRUE(tree.FilterMatches(main).empty());

  // Clearing the filter brings the hidden nodes back but keeps what it expanded: Forms and Main
  // stay open, and Units, which was not opened, stays closed.
  tree.SetFilterText("");
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"Forms", "Main", "TMainForm", "btnOk", "Settings", "Units"}));
  EXPECT_TRUE(tree.FilterMatches(button).empty());
}

TEST_F(TreeTest, AFilterSelectsTheFirstMatchInVisitingOrder) {
  // Forms, TMainForm and TSettingsForm match; Main and Settings are there only as ancestors of a
  // match, and Units drops out with its child.
  tree.SetFilterText("form");
  EXPECT_EQ(tree.Selected(), forms);
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"Forms", "Main", "TMainForm", "Settings", "TSettingsForm"}));
  tree.SetFilterText("zzz");
  EXPECT_TRUE(tree.VisibleNodes().empty());
}

TEST_F(TreeTest, NextAndPreviousWrapAround) {
  // Forms stays collapsed, so its children are not steps. The walk covers Forms, Units and
  // Helpers, and three steps in either direction come back to Forms.
  tree.SetExpanded(units, true);
  struct Step {
    bool next;
    const char* selected;
  } steps[] = {{true, "Units"}, {true, "Helpers"}, {true, "Forms"}, {false, "Helpers"}, {false, "Units"},
               {false, "Forms"}};
  for (const Step& step : steps) {
    step.next ? tree.SelectNext() : tree.SelectPrevious();
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.Selected()->Text, step.selected);
  }
  // With nothing selected, going back lands on the first node instead of wrapping to the last.
  tree.Select(nullptr);
  tree.SelectPrevious();
  EXPECT_EQ(tree.Selected(), forms);
}

TEST_F(TreeTest, TypingALetterOpensTheSearchBoxAndEscClosesIt) {
  EXPECT_TRUE(tree.KeyPress('m'));
  EXPECT_TRUE(tree.SearchVisible());
  EXPECT_EQ(tree.SearchEditText(), "m");
  EXPECT_FALSE(tree.KeyPress('x'));  // the search box has the keys now
  EXPECT_TRUE(tree.KeyDown(TTreeController::Key::Escape));
  EXPECT_FALSE(tree.SearchVisible());
  EXPECT_EQ(tree.SearchEditText(), "");
  // With the search box closed, Escape and '-' are not consumed, which the false result tells the
  // caller.
  EXPECT_FALSE(tree.KeyDown(TTreeController::Key::Escape));
  EXPECT_FALSE(tree.KeyPress('-'));

  tree.SetTypeToFilter(false);
  EXPECT_TRUE(tree.KeyPress('m'));  // consumed, no incremental search
  EXPECT_FALSE(tree.SearchVisible());
}

TEST_F(TreeTest, EnterAndDoubleClickExecute) {
  // Enter executes the selected node, here Forms from the load; a double click executes the node
  // it is given.
  EXPECT_TRUE(tree.KeyDown(TTreeController::Key::Enter));
  tree.DoubleClick(units);
  EXPECT_EQ(executed, (Texts{"Forms", "Units"}));
}

TEST_F(TreeTest, RowsAreMadeOnlyWhenANodeIsFirstNeeded) {
  // The two roots only; the same rows as before loading the children.
  EXPECT_EQ(tree.InitializedCount(), 2u);
  EXPECT_FALSE(tree.IsVisible(main));
  tree.SetExpanded(forms, true);
  // Two roots plus the two children of Forms.
  EXPECT_EQ(tree.InitializedCount(), 4u);
  // Selecting a hidden grandchild makes its row, but shows nothing more.
  tree.Select(button);
  EXPECT_EQ(tree.Selected(), button);
  // Both children of Main get a row, not just the selected one: 4 + 2 = 6.
  EXPECT_EQ(tree.InitializedCount(), 6u);
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"Forms", "Main", "Settings", "Units"}));
  tree.SetExpanded(main, true);
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"Forms", "Main", "TMainForm", "btnOk", "Settings", "Units"}));
  // The filter visits every node; a node of another tree is never selected.
  tree.SetFilterText("helpers");
  // The last two rows are those of TSettingsForm and Helpers.
  EXPECT_EQ(tree.InitializedCount(), 8u);
  EXPECT_EQ(tree.Selected(), helpers);
  TTreeNode stranger;
  tree.Select(&stranger);
  EXPECT_EQ(tree.Selected(), helpers);
  // A node without a place in this tree has level -1, as 0 already stands for a root.
  EXPECT_EQ(tree.Level(&stranger), -1);
}

TEST(Tree, AutoSortOrdersSiblingsByTextIgnoringCase) {
  // Builds a fresh model for each load, since SetModel takes ownership. Child(1) is "Alpha" in the
  // order of adding.
  auto make = [] {
    auto model = std::make_unique<TTreeModel>();
    for (const char* text : {"beta", "Alpha", "b", "Gamma", "alpha2", "B"}) add(model->Root(), text);
    add(*model->Root().Child(1), "z");
    add(*model->Root().Child(1), "Y");
    return model;
  };
  TTreeController tree;
  EXPECT_FALSE(tree.AutoSort());
  tree.SetModel(make());
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"beta", "Alpha", "b", "Gamma", "alpha2", "B"}));
  tree.SetAutoSort(true);
  tree.SetModel(make());
  tree.ExpandAll(true);
  // "b" and "B" compare equal and keep the model's order.
  EXPECT_EQ(texts(tree.VisibleNodes()), (Texts{"Alpha", "Y", "z", "alpha2", "b", "B", "beta", "Gamma"}));
  // The load selects the first node in sorted order, not "beta", which was added first.
  EXPECT_EQ(tree.Selected()->Text, "Alpha");
  tree.SelectNext();
  EXPECT_EQ(tree.Selected()->Text, "Y");
}

}  // namespace
}  // namespace corvane
