/*
 * Follows a go-to command from its name to its outcome, then checks how the editor's caret and
 * block become a selection. The command's table entry supplies a text and a peek flag, and the
 * action asks the provider registered for the file's language. After that either the presenter
 * receives the locations or the hint service receives a reason, and after a failed request neither
 * does. The fixture records both ends, so a test can tell which path was taken. Positions on the
 * language side have 1-based lines and 0-based characters, while the caret's columns are 1-based.
 */
#include "features/go_to_actions.h"

#include <gtest/gtest.h>

#include "host/application.h"
#include "ide/fake_ide.h"
#include "kit/editor.h"
#include "lsp/uri.h"

namespace corvane {
namespace {

// Returns a task that has already run, since it waits before handing the task over. An action that
// receives it finds the answer there and has no reason to show a wait cursor.
template <class T>
Task<T> finished(T value) {
  auto task = halvik::TTask<T>::Create([value] { return value; });
  task->Start();
  task->Wait();
  return task;
}

TLocationLink type_link(const std::string& file, int32_t line) {
  return {std::nullopt, halvik::lsp::FileNameToUri(file), halvik::lsp::TRange::Create(line, 0, line, 9),
          halvik::lsp::TRange::Create(line, 2, line, 4)};
}

TTypeHierarchyItem item(const std::string& name, int32_t line) {
  TTypeHierarchyItem i;
  i.Name = name;
  i.Uri = halvik::lsp::FileNameToUri("/p/" + name + ".pas");
  i.Range = halvik::lsp::TRange::Create(line, 0, line + 2, 0);
  i.SelectionRange = halvik::lsp::TRange::Create(line, 5, line, 9);
  return i;
}

// Answers every kind from fixed lists; a pending request waits for release.
class Provider final : public ITypeDefinitionProvider, public ITypeHierarchyProvider, public IContainingDeclarationProvider {
public:
  Task<std::vector<TLocationLink>> GetTypeDefinitionsAsync(const TextDocument&, const TPosition& position,
                                                           const TCancellationToken&) override {
    // Kept so that a test can check how the caret was converted.
    positions.push_back(position);
    return finished(links);
  }
  Task<std::vector<TTypeHierarchyItem>> PrepareAsyc(const TextDocument&, const TPosition&,
                                                    const TCancellationToken&) override {
    return finished(prepared);
  }
  Task<std::vector<TTypeHierarchyItem>> GetBaseSymbolsAsync(const TTypeHierarchyItem& from,
                                                            const TCancellationToken&) override {
    // Shows which of several prepared items the action went on with.
    asked_for = from.Name;
    return finished(bases);
  }
  Task<std::vector<TTypeHierarchyItem>> GetDerivedSymbolsAsync(const TTypeHierarchyItem&,
                                                               const TCancellationToken&) override {
    return finished(std::vector<TTypeHierarchyItem>{});
  }
  Task<std::vector<TLocationLink>> GetContainingDeclarationAsync(const TextDocument&, const TPosition&,
                                                                 const TCancellationToken&) override {
    auto task = halvik::TTask<std::vector<TLocationLink>>::Create([] {
      throw std::runtime_error("server gone");
      // Never reached, but it gives the lambda its return type, which would otherwise be void.
      return std::vector<TLocationLink>{};
    });
    // Started without a wait, so the exception is raised on the task and the action meets it when
    // it asks for the result.
    task->Start();
    return task;
  }
  std::vector<TLocationLink> links;
  std::vector<TTypeHierarchyItem> prepared, bases;
  std::vector<TPosition> positions;
  std::string asked_for;
};

class RecordingHints final : public ITextEditorHintService {
public:
  void ShowHint(const std::string& text, const TPosition& position) override {
    // Joins text and position into one string, so a single comparison checks both.
    shown.push_back(text + " at " + std::to_string(position.Line) + ":" + std::to_string(position.Character));
  }
  std::vector<std::string> shown;
};

class GoTo : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ide = ide::FakeIde::FromScenario(R"({"profile": {"version": "Delphi12", "win64": true}, "files": [
        {"name": "/p/Main.pas", "text": "unit Main;\ninterface\nconst A = 1;\nend.\n", "open": true},
        {"name": "/p/Notes.txt", "text": "notes\n", "open": true}]})",
                                     &error);
    ASSERT_TRUE(ide) << error;
    // The provider is registered for three kinds of request and not for implementations. The hint
    // test needs that gap for its missing provider case.
    registrations.push_back(languages.TypeDefinitions()->RegisterProvider("pascal", provider));
    registrations.push_back(languages.TypeHierarchies()->RegisterProvider("pascal", provider));
    registrations.push_back(languages.ContainingDeclarations()->RegisterProvider("pascal", provider));
  }
  void TearDown() override { halvik::CancelAndJoinWorkers(); }

  void run(std::string_view command, const std::string& file = "/p/Main.pas") {
    auto view = ide->View(file);
    ASSERT_TRUE(view);
    view->SetCursorPos({7, 3});
    const TDefinitionRequest* request = FindDefinitionRequest(command);
    ASSERT_NE(request, nullptr) << command;
    // The action is a temporary that lives until Execute returns. The presenter only stores the
    // command, so no editor is opened by these tests.
    TDefinitionAction(*request, languages, hints, [this](const TGoToDefinitionCommand& c) { presented.push_back(c); })
        .Execute(TTextEditorCommand(view));
  }

  host::ManualClock clock;
  host::Application app{clock};
  std::unique_ptr<ide::FakeIde> ide;
  TLanguages languages;
  std::shared_ptr<Provider> provider = std::make_shared<Provider>();
  // Declared after the registries, so the handles are destroyed before the registries they came
  // from.
  std::vector<halvik::Disposable> registrations;
  std::shared_ptr<RecordingHints> hints = std::make_shared<RecordingHints>();
  std::vector<TGoToDefinitionCommand> presented;
};

TEST_F(GoTo, SeveralTypeDefinitionsReachThePresenterForPeeking) {
  // Two of the three targets share a file. All three must arrive, in the provider's order, so
  // nothing is merged or sorted by file on the way.
  provider->links = {type_link("/p/A.pas", 3), type_link("/p/B.pas", 1), type_link("/p/A.pas", 9)};
  run("GoToTypeDefinition");
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_TRUE(presented[0].Peek);
  ASSERT_EQ(presented[0].Locations.size(), 3u);
  EXPECT_EQ(presented[0].Locations[1].TargetUri, halvik::lsp::FileNameToUri("/p/B.pas"));
  ASSERT_EQ(provider->positions.size(), 1u);
  EXPECT_EQ(provider->positions[0], TPosition::Create(3, 6));
  EXPECT_TRUE(hints->shown.empty());
  // The answer was there before the wait: no hourglass.
  EXPECT_TRUE(app.screen().changes().empty());
}

TEST_F(GoTo, HintsSayWhyNothingOpens) {
  struct Case {
    std::string_view command;
    std::string file;
    std::string hint;
  };
  // The first case has a provider, but not for the language of a text file. The second has the
  // right language but no implementation provider. The last two reach the provider and get empty
  // lists, so they show the command's own text from the table.
  const Case cases[] = {
      {"GoToTypeDefinition", "/p/Notes.txt", "No language provider found for this file type at 3:6"},
      {"GoToImplementation", "/p/Main.pas", "No language provider found for this file type at 3:6"},
      {"GoToTypeDefinition", "/p/Main.pas", "No type definition found at 3:6"},
      {"GoToBase", "/p/Main.pas", "No base symbols found at 3:6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The fixture is shared by all the cases, so the hint of the previous one has to go first.
    hints->shown.clear();
    run(c.command, c.file);
    EXPECT_EQ(hints->shown, std::vector<std::string>{c.hint});
  }
  // This list is not cleared between the cases, so one check covers all of them.
  EXPECT_TRUE(presented.empty());
}

TEST_F(GoTo, BaseSymbolsFollowTheFirstPreparedItem) {
  // Two items are prepared, but bases are requested for the first one only.
  provider->prepared = {item("TChild", 4), item("TOther", 8)};
  provider->bases = {item("TBase", 2)};
  run("GoToBase");
  EXPECT_EQ(provider->asked_for, "TChild");
  ASSERT_EQ(presented.size(), 1u);
  ASSERT_EQ(presented[0].Locations.size(), 1u);
  const TLocationLink& l = presented[0].Locations[0];
  EXPECT_EQ(l.TargetUri, halvik::lsp::FileNameToUri("/p/TBase.pas"));
  EXPECT_EQ(l.TargetRange, halvik::lsp::TRange::Create(2, 0, 4, 0));
  EXPECT_EQ(l.TargetSelectionRange, halvik::lsp::TRange::Create(2, 5, 2, 9));
  EXPECT_FALSE(l.OriginSelectionRange.has_value());
}

TEST_F(GoTo, AFailedRequestShowsNothing) {
  // The provider's task throws. The failure must not leave Execute, and it is not reported as an
  // empty result either.
  run("GoToContainingDeclaration");
  EXPECT_TRUE(presented.empty());
  EXPECT_TRUE(hints->shown.empty());
}

TEST(GoToTable, EveryCommandHasItsTextAndPeekFlag) {
  // The first two commands share their text and differ only in the flag, so neither column can be
  // derived from the other.
  const std::tuple<std::string_view, std::string_view, bool> expected[] = {
      {"GoToDefinition", "No definition found", false},
      {"PeekDefinition", "No definition found", true},
      {"GoToTypeDefinition", "No type definition found", true},
      {"GoToBase", "No base symbols found", true},
      {"GoToDerived", "No derived symbols found", true},
      {"GoToImplementation", "No implementation symbols found", true},
      {"GoToContainingDeclaration", "No containing declaration found", false},
  };
  for (const auto& [id, text, peek] : expected) {
    const TDefinitionRequest* request = FindDefinitionRequest(id);
    ASSERT_NE(request, nullptr) << id;
    EXPECT_EQ(request->NoResultText, text);
    EXPECT_EQ(request->Peek, peek) << id;
  }
  // An unknown name gives null, so a caller has to check before it uses the entry.
  EXPECT_EQ(FindDefinitionRequest("GoToFile"), nullptr);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Lines 1 to 9 are "line N"; line 11 starts with a tab (columns 1 to 8).
class EditorCommand : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ide = ide::FakeIde::FromScenario(R"({"files": [{"name": "/p/Sel.pas", "open": true, "text":
        "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nabcdefghij\n\tabcdefgh\nabcdefghij\n"}]})",
                                     &error);
    ASSERT_TRUE(ide) << error;
  }
  host::ManualClock clock;
  host::Application app{clock};
  std::unique_ptr<ide::FakeIde> ide;
};

// Takes the line before the character, the reverse of the column-first order in the editor's own
// positions below.
TSelection sel(int32_t anchor_line, int32_t anchor_index, int32_t active_line, int32_t active_index) {
  return {TPosition::Create(anchor_line, anchor_index), TPosition::Create(active_line, active_index)};
}

TEST_F(EditorCommand, SelectionFollowsTheBlockAndTheCaret) {
  struct Case {
    const char* name;
    ide::TOTAEditPos caret;
    std::optional<ide::TOTABlock> block;
    TSelection selection;
    std::vector<TSelection> selections;
    bool column;
  };
  const Case cases[] = {
      {"caret only", {3, 10}, std::nullopt, sel(10, 2, 10, 2), {sel(10, 2, 10, 2)}, false},
      {"stream, caret at the end", {5, 12}, ide::TOTABlock{{2, 10}, {4, 12}, 0}, sel(10, 2, 12, 4), {sel(10, 2, 12, 4)},
       false},
      {"stream made backwards", {3, 10}, ide::TOTABlock{{2, 10}, {4, 12}, 0}, sel(12, 4, 10, 2), {sel(12, 4, 10, 2)},
       false},
      {"line block", {1, 11}, ide::TOTABlock{{0, 10}, {0, 12}, 1}, sel(10, 0, 12, 0), {sel(10, 0, 12, 0)}, false},
      // Columns 3 to 9 of lines 10 to 12: the rectangle's edges are the edit
      // columns 3 and 10; on line 11 the tab fills columns 1 to 8.
      {"column block", {10, 12}, ide::TOTABlock{{3, 10}, {9, 12}, ide::kColumnBlock}, sel(10, 2, 12, 9),
       {sel(10, 2, 10, 9), sel(11, 0, 11, 2), sel(12, 2, 12, 9)}, true},
      {"column block, caret at its start", {3, 10}, ide::TOTABlock{{3, 10}, {9, 12}, ide::kColumnBlock},
       sel(12, 9, 10, 2), {sel(10, 2, 10, 9), sel(11, 0, 11, 2), sel(12, 2, 12, 9)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = ide->View("/p/Sel.pas");
    view->SetCursorPos(c.caret);
    ide->SelectBlock("/p/Sel.pas", c.block);
    TTextEditorCommand command(view);
    EXPECT_EQ(command.Selection(), c.selection);
    EXPECT_EQ(command.Selections(), c.selections);
    EXPECT_EQ(command.IsColumnSelection(), c.column);
    EXPECT_EQ(command.Position(), c.selection.Active);
  }
}

TEST(EditorCommandScenario, AScenarioSelectsABlock) {
  host::ManualClock clock;
  host::Application app{clock};
  std::string error;
  auto ide = ide::FakeIde::FromScenario(R"({"files": [{"name": "/p/S.pas", "open": true, "text": "abc\nabc\n",
      "selection": {"start": [1, 1], "end": [2, 2], "type": 2}}]})",
                                        &error);
  ASSERT_TRUE(ide) << error;
  TTextEditorCommand command(ide->View("/p/S.pas"));
  EXPECT_TRUE(command.IsColumnSelection());
  // The block's last column is included: columns 1 to 2 become characters 0 to 2 on both lines.
  EXPECT_EQ(command.Selections(), (std::vector<TSelection>{sel(1, 0, 1, 2), sel(2, 0, 2, 2)}));
}

}  // namespace
}  // namespace corvane
