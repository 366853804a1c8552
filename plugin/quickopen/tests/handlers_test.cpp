/*
 * Checks how a typed query or a name selects a quick-open handler, how the prefix is taken off the
 * query, and what the help handler lists. The handlers are stubs that finish at once with no
 * items, so the behaviour seen is that of their base class and the registry. The registry adds a
 * help handler of its own, reached by "?" or by name, whose rows come from Enter and not from the
 * query.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quickopen/handlers.h"
#include "quickopen/items.h"

namespace corvane {
namespace {

class NamedHandler final : public TQuickOpenHandler {
public:
  using TQuickOpenHandler::TQuickOpenHandler;
  ResultsTask GetResultsAsync(const std::string&, bool, TCancellationToken) override { return CompletedResults({}); }
};

// The registry gets the addresses of its sibling members, so it has to stay below them. symbol and
// again share "@", and the one listed first wins.
struct Handlers {
  NamedHandler file{"GoToFile", "...", "Go to file/form"};
  NamedHandler line{"GoToLine", ":", "Go to line/column in file"};
  NamedHandler project{"GoToProject", "/", "Go to project"};
  NamedHandler nested{"Nested", "//", "Nested projects"};
  NamedHandler symbol{"GoToSymbol", "@", "Go to symbol in file"};
  NamedHandler silent{"NoPrefix", "", "Found by name only"};
  NamedHandler again{"Again", "@", "Second with the same prefix"};
  TQuickOpenHandlerRegistry registry{{&file, &line, &project, &nested, &symbol, &silent, &again}};
};

TEST(QuickOpenRegistry, FindsTheLongestPrefixTheQueryStartsWith) {
  Handlers h;
  struct Case {
    const char* query;
    const TQuickOpenHandler* expected;
  } cases[] = {
      {"@foo", &h.symbol},     {"...x", &h.file},     {"..x", nullptr},           {"//x", &h.nested},
      {"/x", &h.project},      {":12", &h.line},      {"?", h.registry.HelpHandler()},
      {"foo", nullptr},        {"", nullptr},         {"@", &h.symbol},
  };
  // "//x" fits both "/" and "//", and the longer one is taken. "..x" holds only part of "..." and
  // finds nothing, and "foo" does not fall to the handler with the empty prefix, though any text
  // starts with that.
  for (const Case& c : cases) EXPECT_EQ(h.registry.FindByPrefix(c.query), c.expected) << c.query;
}

TEST(QuickOpenRegistry, FindsByNameIgnoringCase) {
  Handlers h;
  EXPECT_EQ(h.registry.FindByName("gotofile"), &h.file);
  EXPECT_EQ(h.registry.FindByName("NOPREFIX"), &h.silent);
  EXPECT_EQ(h.registry.FindByName("HELP"), h.registry.HelpHandler());
  EXPECT_EQ(h.registry.FindByName("GoToNowhere"), nullptr);
  // Seven were passed in; the help handler is the eighth and comes last.
  ASSERT_EQ(h.registry.Handlers().size(), 8u);
  EXPECT_EQ(h.registry.Handlers().back(), h.registry.HelpHandler());
}

TEST(QuickOpenHandler, StripPrefixDropsThePrefixAndLeadingBlanks) {
  NamedHandler symbol{"GoToSymbol", "@", ""};
  NamedHandler file{"GoToFile", "...", ""};
  struct Case {
    const TQuickOpenHandler* handler;
    const char* query;
    const char* stripped;
  } cases[] = {
      {&symbol, "@ foo", "foo"}, {&symbol, "foo", "foo"},   {&symbol, "  foo ", "foo "}, {&symbol, "@", ""},
      {&symbol, "@@x", "@x"},    {&file, "...Unit", "Unit"}, {&file, "..Unit", "..Unit"}, {&symbol, "\t@x", "@x"},
  };
  // The prefix counts only at the very start: in "\t@x" the tab goes and "@x" stays. One prefix is
  // removed, so "@@x" gives "@x", and blanks at the end are kept.
  for (const Case& c : cases) EXPECT_EQ(c.handler->StripPrefix(c.query), c.stripped) << c.query;
}

TEST(QuickOpenHelpHandler, ListsTheOtherHandlersInOrderWithTheirPrefixHighlighted) {
  NamedHandler file{"GoToFile", "...", "Go to file/form"};
  NamedHandler line{"GoToLine", ":", "Go to line/column in file"};
  NamedHandler symbol{"GoToSymbol", "@", "Go to symbol in file"};
  TQuickOpenHandlerRegistry registry{{&file, &line, &symbol}};
  TQuickOpenHandler* help = registry.FindByPrefix("?");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->AutoSelectsFirstItem());
  help->Enter();
  help->Enter();  // rebuilt, not appended
  ResultsTask task = help->GetResultsAsync("ignored", false, halvik::TCancellationToken::Canceled());
  // The rows do not depend on further work after Enter, so a cancelled token does not stop the
  // result.
  EXPECT_EQ(task->GetStatus(), halvik::TTaskStatus::RanToCompletion);
  NavigableItems items = task->GetResult();
  struct Row {
    std::string name, insert, location;
    TTextSpans matches;
  };
  std::vector<Row> rows;
  for (const auto& item : items)
    rows.push_back({item->GetName(), std::dynamic_pointer_cast<IInsertText>(item)->GetInsertText(),
                    item->GetLocation(), item->GetNameMatches()});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "...");
  // The "..." row inserts nothing, while the other two insert their own prefix.
  EXPECT_EQ(rows[0].insert, "");
  EXPECT_EQ(rows[0].location, "Go to file/form");
  EXPECT_EQ(rows[0].matches, (TTextSpans{{0, 3}}));
  EXPECT_EQ(rows[1].name, ":");
  EXPECT_EQ(rows[1].insert, ":");
  EXPECT_EQ(rows[1].matches, (TTextSpans{{0, 1}}));
  EXPECT_EQ(rows[2].insert, "@");
  EXPECT_EQ(rows[2].location, "Go to symbol in file");
  // A completed task cannot be started again.
  EXPECT_THROW(task->Start(), halvik::EInvalidOperation);
}

}  // namespace
}  // namespace corvane
