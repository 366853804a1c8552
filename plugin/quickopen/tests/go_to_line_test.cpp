/*
 * Checks going to a typed line: parsing "line,column" text, the single row the handler offers for
 * it, and how the caret moves on preview, opening and leaving. The fixture opens a file of 30
 * lines and puts the caret at a known place, which serves both the hint text and the check that
 * leaving restores it. A query runs between Enter and Leave, and the argument of Leave tells
 * whether the caret may stay where it was moved.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/history.h"
#include "ide/fake_ide.h"
#include "lsp/uri.h"
#include "quickopen/go_to_line.h"
#include "quickopen/items.h"

namespace corvane {
namespace {

using ide::TOTAEditPos;

// The line must be a whole number once blanks are trimmed, but its range is not checked, so "-1"
// parses. A column that is missing, zero, negative or not a number becomes 0 without failing the
// parse, and a third part as in "7:8:9" is ignored.
TEST(ParseLineColumn, SplitsAtCommaAndColon) {
  struct Case {
    const char* text;
    bool ok;
    int32_t line, column;
  } cases[] = {
      {"12", true, 12, 0},    {"12,4", true, 12, 4},   {"12:4", true, 12, 4},  {" 12 , 4 ", true, 12, 4},
      {"12:", true, 12, 0},   {"12:0", true, 12, 0},   {"12:-3", true, 12, 0}, {"12:x", true, 12, 0},
      {"-1", true, -1, 0},    {"0", true, 0, 0},       {"", false, 0, 0},      {"x", false, 0, 0},
      {":4", false, 0, 0},    {"12x:4", false, 0, 0},  {"1 2", false, 0, 0},   {"7:8:9", true, 7, 8},
  };
  for (const Case& c : cases) {
    // Neither value occurs in the table, so a field that a successful parse forgets to set is
    // noticed, even where 0 is expected.
    TLineColumn result{-99, -99};
    ASSERT_EQ(ParseLineColumn(c.text, result), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(result.Line, c.line) << c.text;
    EXPECT_EQ(result.Column, c.column) << c.text;
  }
}

// 30 lines, the caret on line 5, column 3.
class GoToLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line" + std::to_string(i) + "\n";
    // The last line break would otherwise begin a 31st, empty line, while the tests count on 30.
    text.pop_back();
    ide_.OpenFile("/p/Main.pas", text);
    ide_.View("/p/Main.pas")->SetCursorPos({3, 5});
    ide_.clear_effects();
  }
  void TearDown() override { ReleaseHistoryItems(); }

  std::vector<std::string> names(const std::string& query) {
    std::vector<std::string> result;
    for (auto& item : handler_.GetResultsAsync(query, false, TCancellationToken::None())->GetResult())
      result.push_back(item->GetName());
    return result;
  }

  ide::FakeIde ide_;
  TGoToLineHandler handler_;
};

// Both ends of the range are valid, so 30 is a target and 31 is not. Unusable input still gives
// one row, the hint, and a column that was not typed is left out of the name.
TEST_F(GoToLineTest, NamesTheLineAndColumnOrHintsTheRange) {
  handler_.Enter();
  EXPECT_TRUE(handler_.AutoSelectsFirstItem());
  const std::string hint = "Type a line number between 1 and 30 (Cursor: 5:3)";
  struct Case {
    const char* query;
    std::string name;
  } cases[] = {
      {"12,4", "Go to line 12 and character 4"}, {"12:4", "Go to line 12 and character 4"},
      {"12", "Go to line 12"},                    {"30", "Go to line 30"},
      {"1", "Go to line 1"},                      {"0", hint},
      {"-1", hint},                               {"999", hint},
      {"31", hint},                               {"", hint},
      {"abc", hint},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.query), std::vector<std::string>{c.name}) << c.query;
  handler_.Leave(false);
}

TEST_F(GoToLineTest, OpeningMovesTheCaretToTheColumn) {
  handler_.Enter();
  auto items = handler_.GetResultsAsync("20:7", false, TCancellationToken::None())->GetResult();
  ASSERT_EQ(items.size(), 1u);
  auto aware = std::dynamic_pointer_cast<ILocationAware>(items[0]);
  ASSERT_NE(aware, nullptr);
  TLocation location = aware->GetFileLocation();
  EXPECT_EQ(location.Uri, halvik::lsp::FileNameToUri("/p/Main.pas"));
  EXPECT_EQ(location.Range.Start.Line, 20);
  EXPECT_EQ(location.Range.Start.Character, 6);
  items[0]->Open();
  handler_.Leave(true);
  EXPECT_EQ(ide_.View("/p/Main.pas")->GetCursorPos(), (TOTAEditPos{7, 20}));

  handler_.Enter();
  handler_.GetResultsAsync("9", false, TCancellationToken::None())->GetResult()[0]->Open();
  EXPECT_EQ(ide_.View("/p/Main.pas")->GetCursorPos(), (TOTAEditPos{1, 9}));
  handler_.Leave(true);
}

// Previewing moves the real caret, so leaving without accepting has to bring it back to {3, 5}.
TEST_F(GoToLineTest, PreviewMovesTheCaretAndLeavingRestoresIt) {
  handler_.Enter();
  auto items = handler_.GetResultsAsync("25", false, TCancellationToken::None())->GetResult();
  handler_.Preview(items.at(0));
  EXPECT_EQ(ide_.View("/p/Main.pas")->GetCursorPos(), (TOTAEditPos{1, 25}));
  handler_.Leave(false);
  EXPECT_EQ(ide_.View("/p/Main.pas")->GetCursorPos(), (TOTAEditPos{3, 5}));
}

// Without an editor there is no range to hint at, so even the empty query gives no row.
TEST_F(GoToLineTest, NoEditorGivesNothing) {
  ide_.CloseEditor("/p/Main.pas");
  handler_.Enter();
  for (const char* query : {"", "1", "12:4"}) EXPECT_TRUE(names(query).empty()) << query;
  handler_.Leave(false);
}

}  // namespace
}  // namespace corvane
