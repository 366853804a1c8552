/*
 * Checks that the start of a query picks the right handler and that the handler then gives the
 * expected rows. Both tests build the whole handler set and look handlers up in its registry, then
 * enter a handler before asking it for results. The symbol test runs against a fake IDE made from
 * JSON, where a change of the current file or view changes what the same handler returns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/languages.h"
#include "host/application.h"
#include "host/clock.h"
#include "ide/fake_ide.h"
#include "quickopen/quick_open.h"

namespace corvane {
namespace {

using Names = std::vector<std::string>;

TEST(QuickOpenHandlers, EachPrefixReachesItsHandler) {
  TLanguages languages;
  TQuickOpenHandlers handlers(languages, ambrel::CreateImageService({}));
  const TQuickOpenHandlerRegistry& registry = handlers.Registry();
  // Most queries carry text after the prefix, so ":12,4" has to reach GoToLine by its first
  // character alone.
  struct Case {
    const char* query;
    const char* handler;
  } cases[] = {{"...Unit1", "GoToFile"},  {"/App", "GoToProject"}, {":12,4", "GoToLine"},
               {"@Foo", "GoToSymbol"},   {"#TBar", "GoToSymbolInWorkspace"}, {"?", "Help"}};
  for (const Case& c : cases) {
    TQuickOpenHandler* found = registry.FindByPrefix(c.query);
    ASSERT_NE(found, nullptr) << c.query;
    EXPECT_EQ(found->Name, c.handler) << c.query;
    EXPECT_EQ(registry.FindByName(c.handler), found) << c.handler;
  }
  // The help handler lists the others by prefix, in registration order.
  registry.HelpHandler()->Enter();
  Names rows;
  for (auto& item : registry.HelpHandler()->GetResultsAsync("", false, TCancellationToken::None())->GetResult())
    rows.push_back(item->GetName() + " " + item->GetLocation());
  EXPECT_EQ(rows, (Names{"... Go to file/form", "/ Go to project", ": Go to line/column in file",
                         "@ Go to symbol in file", "# Go to symbol in workspace"}));
}

TEST(QuickOpenHandlers, TheSymbolSearchTriesTheSourceProviderThenTheForm) {
  host::ManualClock clock;
  host::Application app{clock};
  std::string error;
  auto ide = ide::FakeIde::FromScenario(R"json({
    "files": [{"name": "/p/Main.pas", "text": "unit Main;\n", "open": true},
              {"name": "/p/Notes.txt", "text": "notes\n", "open": true}],
    "current": "/p/Main.pas",
    "designers": [{"file": "/p/Main.pas", "components": [{"name": "Form1", "class": "TForm1"},
                                                        {"name": "Button1", "class": "TButton"}]}]
  })json", &error);
  ASSERT_NE(ide, nullptr) << error;
  TLanguages languages;
  TQuickOpenHandlers handlers(languages, ambrel::CreateImageService({}));
  TQuickOpenHandler* symbol = handlers.Registry().FindByPrefix("@");
  // A full round from Enter to Leave, so that each expectation meets the handler in the IDE state
  // set up just before it.
  auto names = [&] {
    symbol->Enter();
    Names got;
    for (auto& item : symbol->GetResultsAsync("", false, TCancellationToken::None())->GetResult())
      got.push_back(item->GetName());
    symbol->Leave(false);
    return got;
  };
  // A Pascal source editor without a document-symbol provider: no results.
  EXPECT_EQ(names(), Names{});
  ASSERT_TRUE(ide->ShowDesigner("/p/Main.pas", true));
  EXPECT_EQ(names(), (Names{"Form1", "Button1"}));
  // This file has neither a designer nor Pascal source, and the handler answers with one message
  // row instead of an empty list.
  ASSERT_TRUE(ide->SetCurrent("/p/Notes.txt"));
  EXPECT_EQ(names(), (Names{"No symbol information for the file"}));
}

}  // namespace
}  // namespace corvane
