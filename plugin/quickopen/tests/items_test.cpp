/*
 * Checks the items quick open lists: the order they sort in, the texts and icon name of a file
 * item, how a query marks its name and location, and what opening does. Matching fills an item's
 * score and spans, sorting then reads them, and ResetMatch clears them before another match. The
 * sorting tests set these values by hand, which keeps them independent of the matcher.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "features/history.h"
#include "ide/fake_ide.h"
#include "quickopen/items.h"

namespace corvane {
namespace {

using Spans = TTextSpans;

// Takes the list by value, so sorting leaves the caller's order as it was. The sort is stable:
// items that compare equal keep the order they were given in.
std::vector<std::string> names_in_order(NavigableItems items) {
  std::stable_sort(items.begin(), items.end(), TPresentableItem::Less);
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item->GetName() + " " + item->GetLocation());
  return names;
}

std::shared_ptr<INavigableItem> text_item(std::string name, int score, Spans name_matches, Spans location_matches) {
  auto item = std::make_shared<TTextItem>(std::move(name), "loc");
  item->SetScore(score);
  item->SetNameMatches(std::move(name_matches));
  item->SetLocationMatches(std::move(location_matches));
  return item;
}

TEST(NavigableItems, NameMatchesSortFirstThenScoreThenSortText) {
  struct Case {
    const char* what;
    NavigableItems items;
    std::vector<std::string> order;
  } cases[] = {
      {"a name match beats a location-only match of equal score",
       {text_item("b", 80, {}, {{0, 1}}), text_item("a", 80, {{0, 1}}, {})},
       {"a loc", "b loc"}},
      {"a name match beats a higher-scored location-only match",
       {text_item("a", 100, {}, {{0, 1}}), text_item("b", 30, {{0, 1}}, {})},
       {"b loc", "a loc"}},
      {"higher score first", {text_item("a", 50, {{0, 1}}, {}), text_item("b", 90, {{0, 1}}, {})}, {"b loc", "a loc"}},
      {"equal scores by text ignoring case",
       {text_item("beta", 50, {{0, 1}}, {}), text_item("Alpha", 50, {{0, 1}}, {})},
       {"Alpha loc", "beta loc"}},
  };
  // A name match outranks the score: the item with 30 and a name match comes before the one with
  // 100 that matched only in its location. The score decides between items that both match by
  // name.
  for (const Case& c : cases) EXPECT_EQ(names_in_order(c.items), c.order) << c.what;
}

TEST(NavigableItems, UnitFilesSortAfterTheirUnitAndBeforeLongerNames) {
  NavigableItems items;
  // All five get the same score and a name match, so the sort text alone decides. It is Unit1 for
  // the .pas file and Unit1".dfm for the form; the quote sorts before digits and the underscore,
  // which puts Unit1's files ahead of Unit10 and Unit1_Extra.
  for (const char* path : {"/p/Unit10.pas", "/p/Unit1.dfm", "/p/Unit1.pas", "/p/Unit1.inc", "/p/Unit1_Extra.pas"}) {
    auto item = std::make_shared<TFileItem>(path, "/p");
    item->SetScore(90);
    item->SetNameMatches({{0, 4}});
    items.push_back(item);
  }
  EXPECT_EQ(names_in_order(items), (std::vector<std::string>{"Unit1.pas /p", "Unit1.dfm /p", "Unit1.inc /p",
                                                             "Unit10.pas /p", "Unit1_Extra.pas /p"}));
}

TEST(NavigableItems, FileItemTextsAndIcon) {
  struct Case {
    const char* path;
    const char* image;
    const char* name;
    const char* shown_image;
    const char* sort_text;
  } cases[] = {
      {"/src/Main.pas", "", "Main.pas", ".pas", "Main"},
      {"/src/Main.DFM", "", "Main.DFM", ".DFM", "Main\".DFM"},
      {"/src/Main.PAS", "", "Main.PAS", ".PAS", "Main"},
      {"/src/Project.dpr", "Project", "Project.dpr", "Project", "Project\".dpr"},
      {"/src/Makefile", "", "Makefile", "", "Makefile\""},
  };
  // An empty image falls back to the extension as spelled, or to nothing for Makefile. The sort
  // text drops .pas in upper or lower case and puts a quote before another extension, or at the
  // end where there is none.
  for (const Case& c : cases) {
    TFileItem item(c.path, "src", c.image);
    EXPECT_EQ(item.GetName(), c.name) << c.path;
    EXPECT_EQ(item.GetImageName(), c.shown_image) << c.path;
    EXPECT_EQ(item.GetSortText(), c.sort_text) << c.path;
    EXPECT_EQ(item.GetFileName(), c.path);
    EXPECT_TRUE(item.CanOpen());
  }
}

TEST(NavigableItems, FileItemMatchesTwoWordsAcrossNameAndLocation) {
  TFileItem item("/work/forms/Main.pas", "/work/forms");
  ui::TPatternMatcher both(u"main forms", " ");
  ASSERT_TRUE(item.Match(both));
  EXPECT_GT(item.GetScore(), 0);
  EXPECT_EQ(item.GetNameMatches(), (Spans{{0, 4}}));
  // The six characters of "/work/" come first, so "forms" starts at 6 with length 5.
  EXPECT_EQ(item.GetLocationMatches(), (Spans{{6, 5}}));

  // A plain name match leaves the location untouched.
  item.ResetMatch();
  ui::TPatternMatcher name_only(u"Mai", " ");
  ASSERT_TRUE(item.Match(name_only));
  EXPECT_EQ(item.GetNameMatches(), (Spans{{0, 3}}));
  EXPECT_TRUE(item.GetLocationMatches().empty());

  ui::TPatternMatcher neither(u"zzz", " ");
  item.ResetMatch();
  EXPECT_FALSE(item.Match(neither));
  EXPECT_EQ(item.GetScore(), 0);
  EXPECT_TRUE(item.GetNameMatches().empty());
}

TEST(NavigableItems, BaseMatchUsesTheNameOnly) {
  TTextItem item("Form", "Form");
  ui::TPatternMatcher matcher(u"form", " ");
  EXPECT_TRUE(item.Match(matcher));
  EXPECT_EQ(item.GetNameMatches(), (Spans{{0, 4}}));
  EXPECT_TRUE(item.GetLocationMatches().empty());
  // Set by hand to show that ResetMatch clears these spans along with the score and the name
  // matches.
  item.SetDescriptionMatches({{1, 1}});
  item.ResetMatch();
  EXPECT_EQ(item.GetScore(), 0);
  EXPECT_TRUE(item.GetNameMatches().empty());
  EXPECT_TRUE(item.GetDescriptionMatches().empty());
}

TEST(NavigableItems, TextItemDoesNotOpenAndHelpItemInserts) {
  TTextItem text("No results found", "");
  EXPECT_FALSE(text.CanOpen());
  THelpItem help(":", ":", "Go to line");
  EXPECT_TRUE(help.CanOpen());
  EXPECT_EQ(help.GetInsertText(), ":");
}

TEST(NavigableItems, OpeningAFileItemOpensItWithHistory) {
  ide::FakeIde fake;
  fake.OpenFile("/p/Main.pas", "unit Main;\nend.\n");
  fake.AddFile("/p/Other.pas", "unit Other;\nend.\n");
  TFileItem item("/p/Other.pas", "/p");
  item.Open();
  EXPECT_EQ(fake.history().size(), 1u);
  ASSERT_NE(fake.CurrentModule(), nullptr);
  EXPECT_EQ(fake.CurrentModule()->GetFileName(), "/p/Other.pas");
  // Released while the fake IDE, a local of this test, still exists.
  ReleaseHistoryItems();
}

}  // namespace
}  // namespace corvane
