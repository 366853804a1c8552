/*
 * Covers a bounded list of visited places and the items that are handed to the IDE's own history.
 * The list keeps a current entry that moves back and forward, and adding an entry cuts off
 * whatever lay ahead of it. The items are shared with the IDE and tracked in a live set until
 * their last owner lets go or they are released together. That set outlasts a single test, which
 * is why the item fixture releases it at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/history.h"
#include "ide/fake_ide.h"

namespace corvane {
namespace {

class Spot final : public ILocation {
public:
  explicit Spot(int n) : n_(n) {}
  std::string GetFileName() override { return "f" + std::to_string(n_); }
  // The null check comes first, so comparing with nothing is false and never calls through a null
  // pointer.
  bool IsEqual(const std::shared_ptr<ILocation>& other) override { return other && other->GetFileName() == GetFileName(); }
  int n() const { return n_; }

private:
  int n_;
};

int current(const TNavigationHistory& h) {
  // The static cast holds because these tests add nothing but Spot objects. An empty history is
  // reported as -1.
  auto c = std::static_pointer_cast<Spot>(h.Current());
  return c ? c->n() : -1;
}

TEST(NavigationHistory, KeepsTheLastTen) {
  TNavigationHistory h;
  EXPECT_EQ(h.Current(), nullptr);
  EXPECT_FALSE(h.CanGoBack());
  // One more than the limit: entry 1 falls out and 11 is current, so nine steps back end at 2.
  for (int i = 1; i <= 11; ++i) h.Add(std::make_shared<Spot>(i));
  EXPECT_EQ(h.Count(), 10u);
  EXPECT_EQ(current(h), 11);
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(h.CanGoBack()) << i;
    h.GoBack();
  }
  EXPECT_EQ(current(h), 2);  // the oldest kept
  EXPECT_FALSE(h.CanGoBack());
  h.GoBack();  // nothing
  EXPECT_EQ(current(h), 2);
  EXPECT_TRUE(h.CanGoForward());
  h.GoForward();
  EXPECT_EQ(current(h), 3);
}

TEST(NavigationHistory, AddAfterGoingBackDropsWhatLayAhead) {
  TNavigationHistory h;
  for (int i = 1; i <= 4; ++i) h.Add(std::make_shared<Spot>(i));
  h.GoBack();
  h.GoBack();
  EXPECT_EQ(current(h), 2);
  // The list is 1, 2, 3, 4 with 2 current. Adding 5 drops 3 and 4 and leaves 1, 2, 5, hence the
  // count of three.
  h.Add(std::make_shared<Spot>(5));
  EXPECT_EQ(current(h), 5);
  EXPECT_FALSE(h.CanGoForward());
  EXPECT_EQ(h.Count(), 3u);
  std::vector<int> back;
  while (h.CanGoBack()) {
    h.GoBack();
    back.push_back(current(h));
  }
  EXPECT_EQ(back, (std::vector<int>{2, 1}));
  h.GoForward();
  h.GoForward();
  EXPECT_EQ(current(h), 5);
  h.GoForward();  // nothing
  EXPECT_EQ(current(h), 5);
  h.Clear();
  EXPECT_EQ(h.Current(), nullptr);
  EXPECT_FALSE(h.CanGoBack());
  EXPECT_EQ(h.Count(), 0u);
}

class HistoryItemTest : public ::testing::Test {
protected:
  void TearDown() override { ReleaseHistoryItems(); }
};

TEST_F(HistoryItemTest, CaptionAndEquality) {
  auto item = TTextFileLocationHistoryItem::Create("C:\\src\\Unit1.pas", {5, 42});
  // The caption shows the line, 42, and leaves out the column.
  EXPECT_EQ(item->GetItemCaption(), "C:\\src\\Unit1.pas 42");
  EXPECT_EQ(item->GetTopPos(), (ide::TOTAEditPos{0, 0}));
  struct Case {
    const char* file;
    ide::TOTAEditPos cursor, top;
    bool equal;
  };
  // Equality ignores the case of the file name and the top position, but the caret's column and
  // line both count.
  const Case cases[] = {
      {"c:\\SRC\\unit1.PAS", {5, 42}, {1, 30}, true},
      {"C:\\src\\Unit1.pas", {5, 42}, {1, 1}, true},
      {"C:\\src\\Unit2.pas", {5, 42}, {0, 0}, false},
      {"C:\\src\\Unit1.pas", {6, 42}, {0, 0}, false},
      {"C:\\src\\Unit1.pas", {5, 41}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    auto other = TTextFileLocationHistoryItem::Create(c.file, c.cursor, c.top);
    EXPECT_EQ(item->IsEqual(other), c.equal) << c.file << " " << c.cursor.Col << ":" << c.cursor.Line;
    // Asked in the other direction too, as the comparison has to be symmetric.
    EXPECT_EQ(other->IsEqual(item), c.equal);
  }
  EXPECT_FALSE(item->IsEqual(nullptr));
}

TEST_F(HistoryItemTest, LiveUntilTheIdeDropsThem) {
  ide::FakeIde ide;
  ide.OpenFile("C:\\a.pas", "a\nb\nc\n");
  auto view = ide.View("C:\\a.pas");
  view->SetCursorPos({2, 3});
  auto before = CreateHistoryItem(view);
  EXPECT_EQ(CreateHistoryItem(nullptr), nullptr);
  ide.HistoryAddStep(before, TTextFileLocationHistoryItem::Create("C:\\a.pas", {1, 1}));
  // Gives up the test's own reference. With it, the item would stay alive after the IDE drops its
  // history and the last check would fail.
  before.reset();
  EXPECT_EQ(LiveHistoryItems().size(), 2u);
  ide.DropHistory();
  EXPECT_TRUE(LiveHistoryItems().empty());
}

TEST_F(HistoryItemTest, UnloadTakesItemsOffLastFirst) {
  ide::FakeIde ide;
  auto first = TTextFileLocationHistoryItem::Create("C:\\a.pas", {1, 1});
  auto second = TTextFileLocationHistoryItem::Create("C:\\b.pas", {1, 2});
  ide.HistoryAddStep(std::move(first), std::move(second));
  // Forgets the effects of the setup, so the list below holds only what the release does.
  ide.clear_effects();
  ReleaseHistoryItems();
  EXPECT_TRUE(LiveHistoryItems().empty());
  EXPECT_EQ(ide.effects(), (std::vector<std::string>{"history remove C:\\b.pas 2", "history remove C:\\a.pas 1"}));
}

TEST_F(HistoryItemTest, ExecuteReturnsToTheCaretAndTop) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  ide::FakeIde ide;
  ide.AddFile("C:\\b.pas", text);
  ide.OpenFile("C:\\a.pas", "a\n");
  // The test has added this file but not opened it, so Execute has to bring it up before it can
  // place the caret.
  TTextFileLocationHistoryItem::Create("C:\\b.pas", {3, 70}, {1, 55})->Execute();
  auto view = ide.View("C:\\b.pas");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCursorPos(), (ide::TOTAEditPos{3, 70}));
  EXPECT_EQ(view->GetTopPos(), (ide::TOTAEditPos{1, 55}));
  // Without a top position the view only follows the caret.
  TTextFileLocationHistoryItem::Create("C:\\b.pas", {1, 20})->Execute();
  EXPECT_EQ(view->GetCursorPos(), (ide::TOTAEditPos{1, 20}));
  EXPECT_EQ(view->GetTopPos().Line, 20);
}

TEST_F(HistoryItemTest, OpenFileWithHistoryRecordsOneStep) {
  ide::FakeIde ide;
  ide.AddFile("C:\\b.pas", "b\n");
  ide.OpenFile("C:\\a.pas", "a\nx\n");
  ide.View("C:\\a.pas")->SetCursorPos({1, 2});
  OpenFileWithHistory("C:\\b.pas");
  EXPECT_EQ(ide.history(), (std::vector<std::string>{"C:\\a.pas 2 -> C:\\b.pas 1"}));
  // A file that cannot be opened must not leave a step behind.
  OpenFileWithHistory("C:\\missing.pas");
  EXPECT_EQ(ide.history().size(), 1u);
}

}  // namespace
}  // namespace corvane
