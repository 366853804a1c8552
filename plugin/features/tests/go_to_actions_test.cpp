#include "features/go_to_actions.h"

#include <gtest/gtest.h>

#include "host/application.h"
#include "ide/fake_ide.h"
#include "kit/editor.h"
#include "lsp/uri.h"

namespace corvane {
namespace {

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
    positions.push_back(position);
    return finished(links);
  }
  Task<std::vector<TTypeHierarchyItem>> PrepareAsyc(const TextDocument&, const TPosition&,
                                                    const TCancellationToken&) override {
    return finished(prepared);
  }
  Task<std::vector<TTypeHierarchyItem>> GetBaseSymbolsAsync(const TTypeHierarchyItem& from,
                                                            const TCancellationToken&) override {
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
      return std::vector<TLocationLink>{};
    });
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
    TDefinitionAction(*request, languages, hints, [this](const TGoToDefinitionCommand& c) { presented.push_back(c); })
        .Execute(TTextEditorCommand(view));
  }

  host::ManualClock clock;
  host::Application app{clock};
  std::unique_ptr<ide::FakeIde> ide;
  TLanguages languages;
  std::shared_ptr<Provider> provider = std::make_shared<Provider>();
  std::vector<halvik::Disposable> registrations;
  std::shared_ptr<RecordingHints> hints = std::make_shared<RecordingHints>();
  std::vector<TGoToDefinitionCommand> presented;
};

TEST_F(GoTo, SeveralTypeDefinitionsReachThePresenterForPeeking) {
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
  const Case cases[] = {
      {"GoToTypeDefinition", "/p/Notes.txt", "No language provider found for this file type at 3:6"},
      {"GoToImplementation", "/p/Main.pas", "No language provider found for this file type at 3:6"},
      {"GoToTypeDefinition", "/p/Main.pas", "No type definition found at 3:6"},
      {"GoToBase", "/p/Main.pas", "No base symbols found at 3:6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    hints->shown.clear();
    run(c.command, c.file);
    EXPECT_EQ(hints->shown, std::vector<std::string>{c.hint});
  }
  EXPECT_TRUE(presented.empty());
}

TEST_F(GoTo, BaseSymbolsFollowTheFirstPreparedItem) {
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
  run("GoToContainingDeclaration");
  EXPECT_TRUE(presented.empty());
  EXPECT_TRUE(hints->shown.empty());
}

TEST(GoToTable, EveryCommandHasItsTextAndPeekFlag) {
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
  EXPECT_EQ(FindDefinitionRequest("GoToFile"), nullptr);
}

}  // namespace
}  // namespace corvane
