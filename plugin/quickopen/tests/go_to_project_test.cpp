/*
 * Checks the project list: which image and marks a row gets, when closed projects join the open
 * ones, what opening a row does, and that a cancelled search cannot disturb the next one. The
 * fixture sets up a group of four projects whose differences cover the kinds of row, plus two
 * closed projects outside the group. Queries run on one handler after Enter, and the effects
 * recorded by the fake IDE show how a project was activated or reopened.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ide/fake_ide.h"
#include "quickopen/go_to_project.h"

namespace corvane {
namespace {

using Rows = std::vector<std::string>;

// Derives the paths from the name: "App" gives /g/App.dproj and /out/App.exe, while type "Package"
// switches the extensions to .dpk and .bpl. The module named after the project lets a test make
// that project current by opening its unit.
ide::FakeIde::ProjectSetup project(std::string name, std::string type = "Application", std::string runtime = "") {
  ide::FakeIde::ProjectSetup setup;
  setup.file = "/g/" + name + ".dproj";
  setup.main_source = "/g/" + name + (type == "Package" ? ".dpk" : ".dpr");
  setup.project_type = type;
  setup.runtime_only = std::move(runtime);
  setup.target = "/out/" + name + (type == "Package" ? ".bpl" : ".exe");
  setup.config = "Debug";
  setup.platform = "Win32";
  setup.modules = {{"/g/" + name + "Unit.pas", 3, ""}};
  return setup;
}

class GoToProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The three packages differ in their runtime flag: "true" gives the plain package image, while
    // unset and "false" both give a design-time one.
    ide_.set_project_group("/g/All.groupproj",
                           {project("App"), project("Runtime", "Package", "true"), project("Design", "Package"),
                            project("Installed", "Package", "false")},
                           "/g/App.dproj");
    // The folder is in upper case while the project's target says /out, so the two are matched
    // without regard to case.
    ide_.set_installed_packages({"/OUT/Installed.bpl"});
    ide_.set_closed_projects({"/old/Legacy.dproj", "/old/AppOld.dproj"});
    ide_.OpenFile("/g/DesignUnit.pas", "unit DesignUnit;");
    // Design becomes the current project through its unit while App stays the active one, which
    // keeps the "*" and "!" marks on different rows.
    ide_.SetCurrent("/g/DesignUnit.pas");
    ide_.clear_effects();
  }

  // "name|location|image", "*" before the current one, "!" before a bold one.
  Rows rows(const std::string& query, bool include_external = false) {
    Rows result;
    for (auto& item : handler_.GetResultsAsync(query, include_external, TCancellationToken::None())->GetResult())
      result.push_back(std::string(item->GetIsCurrent() ? "*" : "") + (item->GetIsNameBold() ? "!" : "") +
                       item->GetName() + "|" + item->GetLocation() + "|" + item->GetImageName());
    return result;
  }

  ide::FakeIde ide_;
  TGoToProjectHandler handler_;
};

TEST_F(GoToProjectTest, ListsTheGroupWithKindsCurrentAndActive) {
  handler_.Enter();
  EXPECT_EQ(rows(""), (Rows{
                          "!App.exe|(Win32 - Debug)|Project",
                          "Runtime.bpl|(Win32 - Debug)|Package",
                          "*Design.bpl|(Win32 - Debug)|PackageDesigntime",
                          "Installed.bpl|(Win32 - Debug)|PackageDesigntimeInstalled",
                      }));
}

// "app" also matches the closed AppOld, but the open App hides it unless external projects are
// requested. "legacy" matches no open project, so the closed one appears without being asked for.
TEST_F(GoToProjectTest, ClosedProjectsOnlyWhenNoOpenOneMatchesOrOnRequest) {
  handler_.Enter();
  EXPECT_EQ(rows("app"), (Rows{"!App.exe|(Win32 - Debug)|Project"}));
  EXPECT_EQ(rows("legacy"), (Rows{"Legacy.dproj|/old|.dproj"}));
  Rows both = rows("app", true);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1], "AppOld.dproj|/old|.dproj");
  EXPECT_EQ(rows("zzz"), Rows{});
}

TEST_F(GoToProjectTest, OpeningActivatesOrReopens) {
  handler_.Enter();
  auto items = handler_.GetResultsAsync("", true, TCancellationToken::None())->GetResult();
  // Four from the group and then two closed ones, so index 1 is Runtime and index 5 is AppOld.
  ASSERT_EQ(items.size(), 6u);
  items[1]->Open();
  items[5]->Open();
  // Activated through the Project Manager's list of projects.
  EXPECT_EQ(ide_.effects(), (Rows{"form ProjectManagerForm show", "form ProjectManagerForm focus ProjectTree2",
                                  "form ProjectManagerForm popup PopupProjectsList",
                                  "project activate /g/Runtime.dproj", "project open /old/AppOld.dproj"}));
  // The row is named after the built file, while GetFileName still gives the project file.
  auto project = std::dynamic_pointer_cast<IProjectItem>(items[0]);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetTargetFileName(), "/out/App.exe");
  EXPECT_EQ(project->GetFileName(), "/g/App.dproj");
}

TEST_F(GoToProjectTest, ASupersededSearchEndsBeforeTheNextMatchesTheSameRows) {
  handler_.Enter();
  // Each keystroke cancels the search before it, which nobody waits for.
  for (const char* query : {"a", "ap", "app", "r", "ru", "run", "d"}) {
    auto source = halvik::TCancellationTokenSource::Create();
    // The returned task is dropped, so the search may still be running when the next one starts.
    handler_.GetResultsAsync(query, true, source->GetToken());
    source->Cancel();
  }
  NavigableItems items = handler_.GetResultsAsync("des", false, TCancellationToken::None())->GetResult();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->GetName(), "Design.bpl");
  // The span covers "Des". The last cancelled query was "d", so a late write from that search
  // would leave a shorter match here.
  EXPECT_EQ(items[0]->GetNameMatches(), (TTextSpans{{0, 3}}));
}

// With no group open, closed projects are listed without being requested, in the order the IDE
// holds them.
TEST_F(GoToProjectTest, NoGroupListsClosedProjects) {
  ide_.close_project_group();
  handler_.Enter();
  EXPECT_EQ(rows(""), (Rows{"Legacy.dproj|/old|.dproj", "AppOld.dproj|/old|.dproj"}));
}

}  // namespace
}  // namespace corvane
