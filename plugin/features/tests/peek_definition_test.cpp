/*
 * Checks what a peek at definitions shows and in which order, using a recording view and a
 * recording navigation service in place of real ones. Execute gets the links and a flag for
 * peeking: with it the results go to the view, without it the first link goes to the navigation
 * service. One link is shown alone, while several are first grouped by file into rows of source
 * text. The rows are read from files held by a FakeIde.
 */
#include "features/peek_definition.h"

#include <gtest/gtest.h>

#include "host/application.h"
#include "ide/fake_ide.h"
#include "lsp/uri.h"

namespace corvane {
namespace {

// Logs the calls in order, since the order is part of what is tested. The flags showing and hosts
// let a test choose the answers to the two queries.
class RecordingView final : public IPeekDefinitionView {
public:
  bool IsShowing() const override { return showing; }
  bool HostsEditView(const std::shared_ptr<ide::IOTAEditView>&) const override { return hosts; }
  void PlaceBelowCaret(const std::shared_ptr<ide::IOTAEditView>&) override { calls.push_back("place"); }
  void SetNavigationVisible(bool visible) override { calls.push_back(visible ? "list shown" : "list hidden"); }
  void SetResults(const TPeekResults& r) override {
    results = r;
    calls.push_back("results");
  }
  void ShowLocation(const halvik::lsp::TLocation& location, TNavigationOptions options) override {
    calls.push_back("show " + halvik::lsp::UriToFileName(location.Uri) + ":" +
                    std::to_string(location.Range.Start.Line) + " options " + std::to_string(options));
  }
  void ShowAndActivate() override {
    // Remembered so that IsShowing() answers true from now on, as it would for an open window.
    showing = true;
    calls.push_back("activate");
  }
  bool showing = false;
  bool hosts = false;
  TPeekResults results;
  std::vector<std::string> calls;
};

class RecordingNavigation final : public IEditorNavigationService {
public:
  void NavigateTo(const TLocation& location, TNavigationOptions options) override {
    calls.push_back(halvik::lsp::UriToFileName(location.Uri) + ":" + std::to_string(location.Range.Start.Line) +
                    " options " + std::to_string(options));
  }
  std::vector<std::string> calls;
};

// Both target ranges start on the given line, so the line in the log is the same whichever of them
// is used.
TLocationLink link(const std::string& file, int32_t line) {
  TLocationLink l;
  l.TargetUri = halvik::lsp::FileNameToUri(file);
  l.TargetRange = halvik::lsp::TRange::Create(line, 0, line + 1, 0);
  l.TargetSelectionRange = halvik::lsp::TRange::Create(line, 2, line, 5);
  return l;
}

class Peek : public ::testing::Test {
protected:
  void SetUp() override {
    // Only A.pas is open, so rows for B.pas also prove that a closed file can be read. The spaces
    // and the tab around some lines are there to show that row texts are trimmed.
    std::string error;
    ide = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "files": [
        {"name": "/p/A.pas", "text": "unit A;\n  interface\n\ttype TA = class end;\n  procedure P;   \nend.\n", "open": true},
        {"name": "/p/B.pas", "text": "unit B;\nconst X = 1;\n  var Y: Integer;\nend.\n"}]})",
                                     &error);
    ASSERT_TRUE(ide) << error;
  }
  // Members are constructed in the order declared: app needs the clock, and peek needs the
  // navigation service.
  host::ManualClock clock;
  host::Application app{clock};
  std::unique_ptr<ide::FakeIde> ide;
  RecordingView view;
  std::shared_ptr<RecordingNavigation> navigation = std::make_shared<RecordingNavigation>();
  TPeekDefinitions peek{navigation, [this]() -> IPeekDefinitionView& { return view; }};
};

TEST_F(Peek, OneLinkShowsNoList) {
  peek.Execute({{link("/p/A.pas", 3)}, true});
  EXPECT_EQ(view.calls, (std::vector<std::string>{"place", "list hidden", "show /p/A.pas:3 options 3", "activate"}));
  EXPECT_TRUE(view.results.Groups.empty());
  // The wait cursor must be set once and then restored.
  EXPECT_EQ(app.screen().changes(), (std::vector<host::Cursor>{host::Cursor::HourGlass, host::Cursor::Default}));
}

TEST_F(Peek, LinksInTwoFilesAreGroupedInFirstOccurrenceOrderAndSortedByLine) {
  peek.Execute({{link("/p/B.pas", 3), link("/p/A.pas", 4), link("/p/B.pas", 2), link("/p/A.pas", 3)}, true});
  const auto& groups = view.results.Groups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Name, "B.pas");
  EXPECT_EQ(groups[0].FileName, "/p/B.pas");
  EXPECT_EQ(groups[0].Count, "(2)");
  EXPECT_EQ(groups[1].Name, "A.pas");
  EXPECT_EQ(groups[1].Count, "(2)");
  std::vector<std::string> rows;
  for (const auto& group : groups)
    for (const auto& row : group.Rows) rows.push_back(row.Text);
  EXPECT_EQ(rows, (std::vector<std::string>{"const X = 1;", "var Y: Integer;", "type TA = class end;", "procedure P;"}));
  EXPECT_EQ(view.results.SelectedGroup, 0);
  EXPECT_EQ(view.results.SelectedRow, 0);
  // The first row is shown, recording history only, so the list keeps the focus.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"place", "list hidden", "results", "list shown",
                                                  "show /p/B.pas:2 options 2", "activate"}));
}

TEST_F(Peek, AFileThatCannotOpenGivesAGroupWithoutRows) {
  TPeekResults results = GroupPeekResults({link("/p/Gone.pas", 1), link("/p/A.pas", 1)});
  ASSERT_EQ(results.Groups.size(), 2u);
  EXPECT_TRUE(results.Groups[0].Rows.empty());
  EXPECT_EQ(results.Groups[1].Rows.size(), 1u);
  // The first group has no row to select, so the selection moves on to the group of A.pas.
  EXPECT_EQ(results.SelectedGroup, 1);
}

TEST_F(Peek, WithoutPeekingTheFirstOfSeveralIsOpened) {
  // First means first as given, with no grouping or sorting, and the view is not touched at all.
  peek.Execute({{link("/p/B.pas", 2), link("/p/A.pas", 3), link("/p/A.pas", 4)}, false});
  EXPECT_EQ(navigation->calls, (std::vector<std::string>{"/p/B.pas:2 options 3"}));
  EXPECT_TRUE(view.calls.empty());
}

TEST_F(Peek, NothingHappensWithoutLinksAndThePeekWindowStaysPutWhenPeekingFromInside) {
  peek.Execute({{}, true});
  EXPECT_TRUE(view.calls.empty());
  // The caret is now inside the peek window itself, so the window must not be placed again. The
  // log therefore starts with "list hidden" and not with "place".
  view.showing = view.hosts = true;
  peek.Execute({{link("/p/A.pas", 3)}, true});
  EXPECT_EQ(view.calls.front(), "list hidden");
}

}  // namespace
}  // namespace corvane
