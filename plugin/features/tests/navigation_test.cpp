/*
 * Drives the navigation functions against a FakeIde and checks the caret, the top line and the
 * history steps that result. The fixture opens a short current file and adds a 120-line one that
 * tests open as needed. The fake logs its effects as text, so whole sequences can be compared, and
 * the log is cleared after any setup. Locations count lines from 1, as the editor does, but
 * characters from 0, so character 2 becomes column 3. Later tests cover previews, which move the
 * caret for a while and then either restore it or record one step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/history.h"
#include "features/navigation.h"
#include "foundation/threading.h"
#include "ide/fake_ide.h"
#include "lsp/uri.h"

namespace corvane {
namespace {

using ambrel::TPosition;
using ambrel::TRange;
using ide::TOTAEditPos;
using Lines = std::vector<std::string>;

constexpr const char* kMain = "/p/Main.pas";
constexpr const char* kLong = "/p/Long.pas";

// 120 lines, the last without a break.
std::string long_text() {
  std::string text;
  for (int i = 1; i <= 120; ++i) text += (i > 1 ? "\n" : "") + std::string("  line") + std::to_string(i);
  return text;
}

// The range is three characters wide on a single line. Only its start matters for where the caret
// lands.
TLocation at(const char* file, int32_t line, int32_t character = 0) {
  return {halvik::lsp::FileNameToUri(file), {{line, character}, {line, character + 3}}};
}

class NavigationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ide_.AddFile(kLong, long_text());
    ide_.OpenFile(kMain, "unit Main;\ninterface\nimplementation\nend.\n");
    ide_.View(kMain)->SetCursorPos({1, 2});
    // Drops the effects of the setup, so a test sees only what it caused itself.
    ide_.clear_effects();
  }
  // Runs while ide_ still exists, because fixture members are destroyed only after TearDown.
  void TearDown() override { ReleaseHistoryItems(); }
  ide::FakeIde& ide() { return ide_; }
  // Opens the long file but makes the main one current again. Tests that need the long file in
  // front call SetCurrent themselves.
  std::shared_ptr<ide::IOTAEditView> long_view() {
    ide_.OpenModule(kLong);
    ide_.SetCurrent(kMain);
    ide_.clear_effects();
    return ide_.View(kLong);
  }

  ide::FakeIde ide_;
};

TEST_F(NavigationTest, OpensFocusesCentresAndRecordsOneStep) {
  NavigateTo(at(kLong, 100, 2), std::nullopt, kNavigateUsual);
  auto view = ide().View(kLong);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{3, 100}));
  EXPECT_EQ(view->GetTopPos(), (TOTAEditPos{1, 80}));
  EXPECT_EQ(ide().effects(), (Lines{
                                 "editor open /p/Long.pas",
                                 "editor show /p/Long.pas",
                                 "focus /p/Long.pas",
                                 "caret 100:3 /p/Long.pas",
                                 "view-to-cursor 61:1 /p/Long.pas",
                                 "top 80:1 /p/Long.pas",
                                 "paint /p/Long.pas",
                                 "history add /p/Main.pas 2 -> /p/Long.pas 100",
                             }));
}

TEST_F(NavigationTest, SelectionRangeStartWins) {
  TSymbolLocation symbol{halvik::lsp::FileNameToUri(kLong), {{40, 0}, {60, 4}}, TRange{{47, 6}, {47, 12}}};
  OpenLocation(symbol, false);
  EXPECT_EQ(ide().View(kLong)->GetCursorPos(), (TOTAEditPos{7, 47}));
  symbol.SelectionRange.reset();
  OpenLocation(symbol, false);
  EXPECT_EQ(ide().View(kLong)->GetCursorPos(), (TOTAEditPos{1, 40}));
}

TEST_F(NavigationTest, TopLineIsHalfAViewAboveCountingVisibleLines) {
  struct Case {
    int32_t height, line;
    std::vector<std::pair<int32_t, int32_t>> folded;
    int32_t top;
  };
  // The top line is the target minus half the height, rounded down, and at least 1: 100 - 20 = 80,
  // and 41 / 2 is also 20. A fold counts as its one visible first line. With 85 to 90 folded, five
  // lines are hidden between top and target, so the top moves from 80 up to 75. A fold at 10 to 20
  // lies above the view and changes nothing.
  const Case cases[] = {
      {40, 3, {}, 1},    {40, 100, {}, 80},  {40, 1, {}, 1},     {40, 21, {}, 1},
      {40, 22, {}, 2},   {41, 100, {}, 80},  {1, 100, {}, 100},  {40, 100, {{85, 90}}, 75},
      {40, 100, {{10, 20}}, 80}, {10, 30, {{24, 29}}, 20},
  };
  for (const Case& c : cases) {
    auto view = long_view();
    ide().SetViewHeight(kLong, c.height);
    for (auto [first, last] : c.folded) ide().AddBlock(kLong, first, last, true);
    ShowPositionCentered(view, {c.line, 0});
    EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{1, c.line})) << c.line;
    EXPECT_EQ(view->GetTopPos(), (TOTAEditPos{1, c.top})) << c.height << " " << c.line;
    // The cases share one file, so a block left folded would shift the top line in the next case.
    for (auto [first, last] : c.folded) view->GetEditControl()->Unelide(first);
  }
}

TEST_F(NavigationTest, PositionsPastTheBufferClamp) {
  NavigateTo(at(kLong, 500, 3), std::nullopt, kNavigateUsual);
  auto view = ide().View(kLong);
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{4, 120}));
  // Negative values end up at the first line and first column.
  NavigateTo({halvik::lsp::FileNameToUri(kLong), {{-3, -8}, {0, 0}}}, std::nullopt, kNavigateUsual);
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{1, 1}));
}

TEST_F(NavigationTest, PreviewOptionsNeitherFocusNorRecord) {
  OpenFile(at(kLong, 10), true);
  EXPECT_EQ(ide().View(kLong)->GetCursorPos(), (TOTAEditPos{1, 10}));
  // rfind with position 0 can match only at the start of the string, so a result of 0 means that
  // the line has this prefix.
  for (const std::string& line : ide().effects()) {
    EXPECT_NE(line.rfind("focus", 0), 0u) << line;
    EXPECT_NE(line.rfind("history", 0), 0u) << line;
  }
  EXPECT_TRUE(ide().history().empty());
}

TEST_F(NavigationTest, MissingFileDoesNothing) {
  NavigateTo(at("/p/Gone.pas", 3), std::nullopt, kNavigateUsual);
  // The failed attempt to open is the only effect: no focus, no caret move and no history step.
  EXPECT_EQ(ide().effects(), (Lines{"editor cannot-open /p/Gone.pas"}));
  EXPECT_TRUE(ide().history().empty());
  OpenFileAtPosition("/p/Gone.pas", {3, 0});
  // The caret of the file that was already open must not take the position meant for the missing
  // one.
  EXPECT_EQ(ide().View(kMain)->GetCursorPos(), (TOTAEditPos{1, 2}));
}

// Stands in for an editor host with its own navigation and notes the file, line and options it was
// given.
class EmbeddedNavigation final : public IEditorNavigationService {
public:
  void NavigateTo(const TLocation& location, TNavigationOptions options) override {
    calls.push_back(location.GetFileName() + " " + std::to_string(location.Range.Start.Line) + " " + std::to_string(options));
  }
  Lines calls;
};

TEST_F(NavigationTest, EmbeddedEditorNavigatesItself) {
  auto embedded = std::make_shared<EmbeddedNavigation>();
  auto host = std::make_shared<ide::Control>();
  host->Interfaces.emplace_back("{bdc63e8b-217c-4668-b07a-39576ffce3c9}", embedded);
  auto panel = std::make_shared<ide::Control>();
  // The service sits two levels above the edit control, so finding it takes a walk up the Parent
  // chain and not just a look at the direct parent.
  panel->Parent = host;
  ide().View(kMain)->GetEditControl()->Parent = panel;
  TSymbolLocation symbol{halvik::lsp::FileNameToUri(kLong), {{40, 0}, {60, 4}}, TRange{{47, 6}, {47, 12}}};
  OpenLocation(symbol, false);
  EXPECT_EQ(embedded->calls, (Lines{"/p/Long.pas 40 3"}));
  EXPECT_TRUE(ide().effects().empty());
  EXPECT_EQ(ide().View(kMain)->GetCursorPos(), (TOTAEditPos{1, 2}));
}

TEST_F(NavigationTest, ShowPositionNeedsAView) {
  // Both functions have the same signature and must reject a null view with the same message.
  for (auto show : {&ShowPositionCentered, &ShowPositionAtTop}) {
    try {
      show(nullptr, {1, 0});
      ADD_FAILURE() << "no exception";
    } catch (const halvik::EArgumentNilException& e) {
      EXPECT_STREQ(e.what(), "view is nil");
    }
  }
  auto view = long_view();
  // Here the target line itself becomes the top line, with nothing kept above it.
  ShowPositionAtTop(view, {33, 4});
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{5, 33}));
  EXPECT_EQ(view->GetTopPos(), (TOTAEditPos{1, 33}));
}

// Implements ILocationAware, through which a preview learns where an item points.
class Item final : public TPresentableItem, public ILocationAware {
public:
  explicit Item(TLocation location) : TPresentableItem("item", "", "", ""), location_(std::move(location)) {}
  TLocation GetFileLocation() override { return location_; }
  void Open() override {}

private:
  TLocation location_;
};

// An item that stands for no place.
class Plain final : public TPresentableItem {
public:
  Plain() : TPresentableItem("plain", "", "", "") {}
  void Open() override {}
};

TEST_F(NavigationTest, PreviewStaysInTheCurrentFileAndRestores) {
  auto view = long_view();
  ide().SetCurrent(kLong);
  view->SetCursorPos({2, 5});
  ide().clear_effects();
  TEditViewPreviewHandler preview;
  preview.BeginPreview();
  // The long file is current, so an item in the main file and one without a location are both
  // passed over without any effect.
  preview.Preview(std::make_shared<Item>(at(kMain, 3)));
  preview.Preview(std::make_shared<Plain>());
  EXPECT_TRUE(ide().effects().empty());
  // The different case in the path is deliberate: it must still count as the current file.
  preview.Preview(std::make_shared<Item>(at("/p/LONG.pas", 90)));
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{1, 90}));
  EXPECT_EQ(view->GetTopPos().Line, 70);
  preview.EndPreview(false);
  // Cancelling restores the caret and the scroll position, both saved by BeginPreview, and adds no
  // history step.
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{2, 5}));
  EXPECT_EQ(view->GetTopPos(), (TOTAEditPos{1, 1}));
  EXPECT_TRUE(ide().history().empty());
  // A second end without a saved position changes nothing.
  ide().clear_effects();
  preview.EndPreview(false);
  EXPECT_TRUE(ide().effects().empty());
}

TEST_F(NavigationTest, AcceptedPreviewAddsOneStepFromTheSavedPosition) {
  auto view = long_view();
  ide().SetCurrent(kLong);
  view->SetCursorPos({1, 7});
  TEditViewPreviewHandler preview;
  preview.BeginPreview();
  preview.Preview(std::make_shared<Item>(at(kLong, 50)));
  preview.Preview(std::make_shared<Item>(at(kLong, 60)));
  preview.EndPreview(true);
  EXPECT_EQ(ide().history(), (Lines{"/p/Long.pas 7 -> /p/Long.pas 60"}));
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{1, 60}));
}

TEST_F(NavigationTest, AJumpThatDoesNotMoveTheCaretIsNoHistoryStep) {
  auto view = long_view();
  ide().SetCurrent(kLong);
  // Where the usual navigation puts the caret for line 30.
  view->SetCursorPos({1, 30});
  NavigateTo(at(kLong, 30, 0), std::nullopt, kNavigateUsual);
  EXPECT_TRUE(ide().history().empty());
  // An accepted preview that never moved records nothing either.
  TEditViewPreviewHandler preview;
  preview.BeginPreview();
  preview.EndPreview(true);
  EXPECT_TRUE(ide().history().empty());
  NavigateTo(at(kLong, 31, 0), std::nullopt, kNavigateUsual);
  EXPECT_EQ(ide().history(), (Lines{"/p/Long.pas 30 -> /p/Long.pas 31"}));
}

TEST(Navigation, PosInfoAndPascalFiles) {
  // Without any IDE the result is empty, and so it is below for an IDE that has no file open yet.
  EXPECT_FALSE(GetCurrentEditorPosInfo().has_value());
  {
    ide::FakeIde ide;
    EXPECT_FALSE(GetCurrentEditorPosInfo().has_value());
    ide.OpenFile(kMain, "a\nb\n");
    ide.View(kMain)->SetCursorPos({2, 2});
    auto info = GetCurrentEditorPosInfo();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->FileName, kMain);
    EXPECT_EQ(info->CursorPos, (TOTAEditPos{2, 2}));
    EXPECT_EQ(info->TopPos, (TOTAEditPos{1, 1}));
  }
  struct Case {
    const char* name;
    bool pascal;
  };
  // Only the extension of the last path part counts, and its case is ignored. A dot in a folder
  // name does not help, nor does a bare "pas" without a dot.
  const Case cases[] = {
      {"C:\\a\\Unit1.pas", true}, {"P.DPR", true},        {"p.Dpk", true},       {"x.inc", true},
      {"Unit1.dfm", false},       {"C:\\a.pas\\b", false}, {"pas", false},        {"a.pass", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPascalSourceFile(c.name), c.pascal) << c.name;
}

}  // namespace
}  // namespace corvane
