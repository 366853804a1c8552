#include "features/languages.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane {
namespace {

// The tests here never ask it for definitions, so a null task is enough. What matters is which
// instance a lookup returns.
class FakeDefinitions final : public IDefinitionProvider {
public:
  Task<std::vector<TLocationLink>> GetDefinitionsAsync(const TextDocument&, const TPosition&,
                                                       const TCancellationToken&) override {
    return nullptr;
  }
};

// The language id is worked out from the file name, so the extension chosen by a test decides
// which registration the document can match.
TextDocument document(std::string file_name) {
  return std::make_shared<ambrel::THostTextDocument>("file:///w/" + file_name, ambrel::LanguageIdOf(file_name), 0);
}

using Registry = TLanguageFeatureRegistry<IDefinitionProvider>;

TEST(LanguageFeatureRegistry, AnEmptyRegistryFindsNothingAndLeavesTheVariable) {
  auto registry = std::make_shared<Registry>();
  auto before = std::make_shared<FakeDefinitions>();
  // Starts non-null on purpose: a failed lookup that cleared the variable would go unnoticed if it
  // began as null.
  std::shared_ptr<IDefinitionProvider> found = before;
  EXPECT_FALSE(registry->TryGetProvider("pascal", found));
  EXPECT_EQ(found, before);
  EXPECT_FALSE(registry->TryGetProvider(document("a.pas"), found));
  EXPECT_EQ(found, before);
  EXPECT_EQ(registry->GetProvider(document("a.pas")), nullptr);
}

TEST(LanguageFeatureRegistry, LooksUpByTheFirstFilterIgnoringCase) {
  auto p = std::make_shared<FakeDefinitions>();
  // Only the first filter of a selector serves as the key. With cpp followed by pascal, a lookup
  // of cpp succeeds and one of pascal fails. Case is ignored, but the whole name must match, so
  // pascalx misses.
  const struct {
    TDocumentSelector selector;
    std::string lookup;
    bool found;
  } cases[] = {
      {DocumentSelector("pascal"), "PASCAL", true},
      {DocumentSelector("Pascal"), "pascal", true},
      {{{"cpp", "", ""}, {"pascal", "", ""}}, "pascal", false},
      {{{"cpp", "", ""}, {"pascal", "", ""}}, "cpp", true},
      {{{"", "file", "*.pas"}}, "", true},
      {DocumentSelector("pascal"), "pascalx", false},
  };
  for (const auto& c : cases) {
    // A fresh registry for each case keeps an earlier registration from answering a later lookup.
    auto registry = std::make_shared<Registry>();
    registry->RegisterProvider(c.selector, p);
    std::shared_ptr<IDefinitionProvider> found;
    EXPECT_EQ(registry->TryGetProvider(c.lookup, found), c.found) << c.lookup;
    EXPECT_EQ(found, c.found ? p : nullptr) << c.lookup;
  }
}

TEST(LanguageFeatureRegistry, ADocumentIsLookedUpByItsLanguageAndANullOneIsRefused) {
  auto registry = std::make_shared<Registry>();
  auto p = std::make_shared<FakeDefinitions>();
  registry->RegisterProvider("pascal", p);
  // B.DPR shows that the step from extension to language ignores case too.
  for (const char* name : {"a.pas", "B.DPR", "c.dpk", "d.inc"}) EXPECT_EQ(registry->GetProvider(document(name)), p) << name;
  EXPECT_EQ(registry->GetProvider(document("e.txt")), nullptr);
  // Caught by hand because the message is checked as well as the type. ADD_FAILURE covers the path
  // where nothing is thrown.
  try {
    registry->GetProvider(nullptr);
    ADD_FAILURE();
  } catch (const halvik::EArgumentNilException& e) {
    EXPECT_STREQ(e.what(), "Specified argument cannot be nil: document");
  }
  // An empty selector has no first filter to register under. It is refused before anything is
  // added, so the count stays at 1.
  EXPECT_THROW(registry->RegisterProvider(TDocumentSelector{}, p), halvik::EAssertionFailed);
  EXPECT_EQ(registry->Count(), 1u);
}

TEST(LanguageFeatureRegistry, TheEarliestLiveRegistrationWinsAndDisposingTwiceChangesNothing) {
  auto registry = std::make_shared<Registry>();
  auto p1 = std::make_shared<FakeDefinitions>(), p2 = std::make_shared<FakeDefinitions>();
  Disposable first = registry->RegisterProvider("pascal", p1);
  Disposable second = registry->RegisterProvider("pascal", p2);
  EXPECT_EQ(registry->GetProvider(document("a.pas")), p1);
  first->Dispose();
  EXPECT_EQ(registry->GetProvider(document("a.pas")), p2);
  // The second disposal must not take away p2, which is now the earliest live registration for the
  // same language.
  first->Dispose();
  EXPECT_EQ(registry->GetProvider(document("a.pas")), p2);
  EXPECT_EQ(registry->Count(), 1u);
  second->Dispose();
  EXPECT_EQ(registry->GetProvider(document("a.pas")), nullptr);
}

TEST(LanguageFeatureRegistry, EachRegistrationOwnsItsCopyOfTheSelector) {
  auto registry = std::make_shared<Registry>();
  auto p1 = std::make_shared<FakeDefinitions>(), p2 = std::make_shared<FakeDefinitions>();
  TDocumentSelector selector = DocumentSelector("pascal");
  Disposable first = registry->RegisterProvider(selector, p1);
  Disposable second = registry->RegisterProvider(selector, p2);
  selector[0].Language = "cpp";  // the caller's array no longer matters
  // Both registrations came from equal selectors, so removal has to go by the registration itself.
  // Removing the first match for pascal would drop p1 instead.
  second->Dispose();
  EXPECT_EQ(registry->GetProvider(document("a.pas")), p1);
  EXPECT_EQ(registry->Count(), 1u);
}

TEST(LanguageFeatureRegistry, AProviderFoundOnAWorkerOutlivesItsDisposal) {
  auto registry = std::make_shared<Registry>();
  auto p = std::make_shared<FakeDefinitions>();
  // The provider is moved into the registry below, so this weak pointer tells whether the registry
  // or a caller still owns it.
  std::weak_ptr<FakeDefinitions> weak = p;
  Disposable registration = registry->RegisterProvider("pascal", std::move(p));
  std::shared_ptr<IDefinitionProvider> held;
  std::thread worker([&] { registry->TryGetProvider("pascal", held); });
  // The join comes before any use of held here, so the worker's write to it is finished and
  // visible.
  worker.join();
  registration->Dispose();
  EXPECT_EQ(registry->Count(), 0u);
  EXPECT_FALSE(weak.expired());
  held.reset();
  // Once held lets go nobody owns the provider, which shows that the disposed registration, still
  // in scope, does not keep it alive.
  EXPECT_TRUE(weak.expired());
  // A registration disposed after its registry went removes nothing.
  Disposable late = registry->RegisterProvider("pascal", std::make_shared<FakeDefinitions>());
  registry.reset();
  EXPECT_NO_THROW(late->Dispose());
}

TEST(LanguageConfigurationRegistry, RegisteringTwiceGivesTwoEventsAndDisposingAThird) {
  TLanguages languages;
  auto& configurations = *languages.Configurations();
  std::vector<std::string> heard;
  Disposable subscription =
      configurations.OnChanged()([&](const TLanguageConfigurationChangeEvent& e) { heard.push_back(e.LanguageId); });
  TLanguageConfiguration one, two;
  // The two arrays are separate objects, so comparing the Brackets pointers tells which
  // configuration was read.
  one.Brackets = std::make_shared<const std::vector<TCharacterPair>>(1, TCharacterPair::Create(u'(', u')'));
  two.Brackets = std::make_shared<const std::vector<TCharacterPair>>(2, TCharacterPair::Create(u'[', u']'));
  Disposable first = languages.RegisterConfiguration("pascal", one);
  Disposable second = languages.RegisterConfiguration("pascal", two);
  EXPECT_EQ(heard, (std::vector<std::string>{"pascal", "pascal"}));
  TLanguageConfiguration read;
  ASSERT_TRUE(configurations.TryGetConfiguration("pascal", read));
  EXPECT_EQ(read.Brackets, two.Brackets);  // a copy sharing the array
  // Unlike provider lookup, this one is case-sensitive, and a miss resets the output instead of
  // leaving it alone.
  EXPECT_FALSE(configurations.TryGetConfiguration("Pascal", read));
  EXPECT_EQ(read.Brackets, nullptr);

  // Disposing the older registration raises the third event and leaves pascal without a
  // configuration, although the second registration has not been disposed.
  first->Dispose();
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_FALSE(configurations.TryGetConfiguration("pascal", read));
  subscription->Dispose();
  subscription->Dispose();
  // The listener is gone by now, so this registration must leave the number of events at 3.
  languages.RegisterConfiguration("pascal", one);
  EXPECT_EQ(heard.size(), 3u);
}

TEST(Languages, CreatesEveryRegistryEmpty) {
  TLanguages languages;
  // Counts are unsigned, so a sum of zero means that each registry is empty.
  EXPECT_EQ(languages.WorkspaceSymbols()->Count() + languages.DocumentSymbols()->Count() +
                languages.Definitions()->Count() + languages.TypeDefinitions()->Count() +
                languages.TypeHierarchies()->Count() + languages.Implementations()->Count() +
                languages.ContainingDeclarations()->Count() + languages.SelectionRanges()->Count(),
            0u);
  TLanguageConfiguration none;
  EXPECT_FALSE(languages.Configurations()->TryGetConfiguration("pascal", none));
}

}  // namespace
}  // namespace corvane
