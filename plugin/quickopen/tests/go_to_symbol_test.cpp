/*
 * Drives the document-symbol and workspace-symbol quick-open handlers against scripted providers
 * and compares the rows they list. Some providers hold their answer behind a gate, a shared
 * future, which lets a test cancel a search or start a second one while the answer is still out.
 * The fixture registers the document provider and opens a Pascal file; its tests then call Enter,
 * ask for results, and finish with Leave. Blocking on a result before the gate opens would hang
 * once the provider has been asked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "features/history.h"
#include "ide/fake_ide.h"
#include "lsp/uri.h"
#include "quickopen/go_to_symbol.h"

namespace corvane {
namespace {

using halvik::lsp::FileNameToUri;
using halvik::lsp::TSymbolKind;
using Rows = std::vector<std::string>;

TMergedDocumentSymbol symbol(std::string name, TSymbolKind kind, const char* file, int line,
                             std::vector<TMergedDocumentSymbol> children = {}) {
  TMergedDocumentSymbol s;
  s.Name = std::move(name);
  s.Kind = kind;
  s.Uri = FileNameToUri(file);
  s.Range = {{line, 0}, {line + 2, 0}};
  s.SelectionRange = {{line, 2}, {line, 5}};
  s.Children = std::move(children);
  return s;
}

// Answers every request with the same tree once the gate opens; counts them.
class ScriptedSymbols final : public IDocumentSymbolProvider {
public:
  Task<std::vector<TMergedDocumentSymbol>> GetSymbolsAsync(const TextDocument&, const TCancellationToken&) override {
    // The count and the thread are taken in the call itself and not in the task, so asked_on names
    // the thread that sent the request.
    ++requests;
    asked_on = std::this_thread::get_id();
    auto gate = gate_;
    auto task = halvik::TTask<std::vector<TMergedDocumentSymbol>>::Create([gate] {
      gate.wait();
      return std::vector<TMergedDocumentSymbol>{
          symbol("TBar", TSymbolKind::skClass, "/p/Main.pas", 3,
                 {symbol("Foo", TSymbolKind::skMethod, "/p/Main.pas", 4),
                  symbol("Inner", TSymbolKind::skModule, "/p/Main.pas", 5)}),
          symbol("Included", TSymbolKind::skFunction, "/p/Defs.inc", 7),
      };
    });
    task->Start();
    return task;
  }
  // May run once per object: a second set_value on the same promise throws std::future_error.
  void open() { promise_.set_value(); }

  std::atomic<int> requests{0};
  std::thread::id asked_on;

private:
  // Must stay above gate_, whose initializer takes the future from this promise; members are
  // initialized in declaration order.
  std::promise<void> promise_;
  std::shared_future<void> gate_ = promise_.get_future().share();
};

// "name|location|matched texts" per item.
Rows RowsOf(const NavigableItems& items) {
  Rows result;
  for (const auto& item : items) {
    // Spans count UTF-16 units, so the name is converted before it is cut: for TBar.Foo a span of
    // start 5, length 3 gives [Foo]. Cutting the UTF-8 text would go wrong on names outside ASCII.
    std::u16string name = halvik::Utf8ToUtf16(item->GetName());
    std::string spans;
    for (const TTextSpan& span : item->GetNameMatches())
      spans += "[" + halvik::Utf16ToUtf8(name.substr(span.Start, span.Length)) + "]";
    result.push_back(item->GetName() + "|" + item->GetLocation() + "|" + spans);
  }
  return result;
}

class GoToSymbolTest : public ::testing::Test {
protected:
  void SetUp() override {
    registration_ = registry_->RegisterProvider("pascal", symbols_);
    ide_.OpenFile("/p/Main.pas", "unit Main;\n\ninterface\n\ntype TBar = class procedure Foo; end;\nend.\n");
  }
  // A test that left the gate shut gets it opened here, so that a task still waiting on it can
  // end. opened_ guards against a second open, which would throw.
  void TearDown() override {
    if (!opened_) symbols_->open();
    ReleaseHistoryItems();
  }
  void open_gate() {
    symbols_->open();
    opened_ = true;
  }

  // Blocks until the handler has its rows, so the gate must be open by then unless the search asks
  // no provider.
  Rows rows(const std::string& query) {
    return RowsOf(handler_.GetResultsAsync(query, false, TCancellationToken::None())->GetResult());
  }

  ide::FakeIde ide_;
  LanguageFeatureRegistry<IDocumentSymbolProvider> registry_ =
      std::make_shared<TLanguageFeatureRegistry<IDocumentSymbolProvider>>();
  std::shared_ptr<ScriptedSymbols> symbols_ = std::make_shared<ScriptedSymbols>();
  halvik::Disposable registration_;
  TGoToSymbolHandler handler_{{std::make_shared<TSourceEditorSymbolProvider>(registry_)}};
  bool opened_ = false;
};

TEST_F(GoToSymbolTest, ShowsContainersFilesAndHighlightsBothParts) {
  handler_.Enter();
  open_gate();
  // The method carries its container in the name, the nested module shows it as the location, and
  // a symbol from another file shows that file's name. TBar itself needs neither.
  EXPECT_EQ(rows(""), (Rows{"TBar||", "TBar.Foo||", "Inner|TBar|", "Included|Defs.inc|"}));
  EXPECT_EQ(rows("foo"), (Rows{"TBar.Foo||[Foo]"}));
  EXPECT_EQ(rows("tb f"), (Rows{"TBar.Foo||[TB][F]"}));
  EXPECT_EQ(rows("tbar.foo"), (Rows{"TBar.Foo||[TBar.Foo]"}));
  EXPECT_EQ(rows("inner"), (Rows{"Inner|TBar|[Inner]"}));
  handler_.Leave(false);
}

TEST_F(GoToSymbolTest, AsksOncePerContentAge) {
  handler_.Enter();
  auto first = handler_.GetResultsAsync("f", false, TCancellationToken::None());
  // Asked while the first request cannot have been answered: the gate is shut.
  auto second = handler_.GetResultsAsync("fo", false, TCancellationToken::None());
  open_gate();
  EXPECT_EQ(second->GetResult().size(), 1u);
  EXPECT_EQ(symbols_->requests, 1);
  // Sent from the caller's thread, where pending buffer changes are flushed.
  EXPECT_EQ(symbols_->asked_on, std::this_thread::get_id());
  EXPECT_EQ(rows("").size(), 4u);
  EXPECT_EQ(symbols_->requests, 1);
  // Time moves on before the edit so that the new content can differ in age from the old. The
  // provider returns the same tree again, so only the request count shows the second request.
  ide_.set_unix_time(ide_.unix_time() + 60);
  ASSERT_TRUE(ide_.EditFile("/p/Main.pas", "unit Main;\n"));
  EXPECT_EQ(rows("").size(), 4u);
  EXPECT_EQ(symbols_->requests, 2);
  first->WaitForCompletion(std::chrono::milliseconds::max());
  handler_.Leave(false);
}

TEST_F(GoToSymbolTest, CancelledFilterLeavesTheRequestCached) {
  handler_.Enter();
  // The token is cancelled before the search starts. Only this search ends as cancelled: the later
  // one gets its four rows, and the provider has been asked once in all.
  auto cancelled = handler_.GetResultsAsync("", false, TCancellationToken::Canceled());
  open_gate();
  ASSERT_TRUE(cancelled->WaitForCompletion(std::chrono::milliseconds::max()));
  EXPECT_TRUE(cancelled->GetIsCanceled());
  EXPECT_EQ(rows("").size(), 4u);
  EXPECT_EQ(symbols_->requests, 1);
  handler_.Leave(false);
}

TEST_F(GoToSymbolTest, ACancelledSearchEndsWhileTheServerHasNotAnswered) {
  handler_.Enter();
  auto source = halvik::TCancellationTokenSource::Create();
  auto abandoned = handler_.GetResultsAsync("f", false, source->GetToken());
  source->Cancel();
  // The gate is still shut, so the answer cannot be what ends this search. The wait is bounded to
  // make a failure show as false rather than as a hang, and is checked once the gate is open.
  const bool ended = abandoned->WaitForCompletion(std::chrono::seconds(10));
  // The next keystroke shares the request and gets its answer.
  auto next = handler_.GetResultsAsync("foo", false, TCancellationToken::None());
  open_gate();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(abandoned->GetIsCanceled());
  EXPECT_EQ(RowsOf(next->GetResult()), (Rows{"TBar.Foo||[Foo]"}));
  EXPECT_EQ(symbols_->requests, 1);
  handler_.Leave(false);
}

TEST_F(GoToSymbolTest, NoEditorOrNoPascalFileHasNoSymbolInformation) {
  for (bool pascal : {false, true}) {
    if (pascal) {
      ide_.CloseEditor("/p/Main.pas");
    } else {
      ide_.OpenFile("/p/Notes.txt", "text");
      ide_.SetCurrent("/p/Notes.txt");
    }
    handler_.Enter();
    // The gate is shut here, yet the call returns, as no provider is asked. The message arrives as
    // one ordinary row with no location and no matches.
    EXPECT_EQ(rows(""), (Rows{"No symbol information for the file||"})) << pascal;
    handler_.Leave(false);
  }
  EXPECT_EQ(symbols_->requests, 0);
}

TEST_F(GoToSymbolTest, OpeningGoesToTheSelectionRange) {
  handler_.Enter();
  open_gate();
  auto items = handler_.GetResultsAsync("foo", false, TCancellationToken::None())->GetResult();
  ASSERT_EQ(items.size(), 1u);
  auto aware = std::dynamic_pointer_cast<ILocationAware>(items[0]);
  ASSERT_NE(aware, nullptr);
  EXPECT_EQ(aware->GetFileLocation().Range, (ambrel::TRange{{4, 2}, {4, 5}}));
  items[0]->Open();
  handler_.Leave(true);
  EXPECT_EQ(ide_.View("/p/Main.pas")->GetCursorPos(), (ide::TOTAEditPos{3, 4}));
}

TSymbolInfo info(std::string name, TSymbolKind kind, std::string container, const char* file) {
  TSymbolInfo i;
  i.Name = std::move(name);
  i.Kind = kind;
  i.ContainerName = std::move(container);
  i.Detail = "detail of " + i.Name;
  i.Location = {FileNameToUri(file), {{1, 0}, {1, 4}}, std::nullopt};
  return i;
}

// Answers with fixed symbols, whatever the query; records each query.
class RecordingWorkspaceSymbols final : public IWorkspaceSymbolProvider {
public:
  Task<std::vector<TSymbolInfo>> GetSymbolsAsync(const std::string& query, const TCancellationToken&) override {
    std::lock_guard lock(mutex);
    queries.push_back(query);
    asked_on.push_back(std::this_thread::get_id());
    auto task = halvik::TTask<std::vector<TSymbolInfo>>::Create([] {
      return std::vector<TSymbolInfo>{info("Foo", TSymbolKind::skMethod, "TBar", "/p/Main.pas"),
                                      info("Fob", TSymbolKind::skFunction, "", "/p/lib/Defs.inc"),
                                      info("Main", TSymbolKind::skModule, "App", "/p/Main.pas")};
    });
    task->Start();
    return task;
  }
  Task<TSymbolInfo> ResolveSymbolAsync(const TSymbolInfo&, const TCancellationToken&) override {
    throw std::logic_error("not asked");
  }
  std::mutex mutex;
  std::vector<std::string> queries;
  std::vector<std::thread::id> asked_on;
};

TEST(WorkspaceSymbolHandlerTest, SendsTheQueryAndFiltersWhatComesBack) {
  auto registry = std::make_shared<TLanguageFeatureRegistry<IWorkspaceSymbolProvider>>();
  auto provider = std::make_shared<RecordingWorkspaceSymbols>();
  TWorkspaceSymbolHandler handler(registry);
  EXPECT_EQ(handler.Prefix, "#");
  EXPECT_EQ(handler.GetResultsAsync("foo", false, TCancellationToken::None())->GetResult().size(), 0u);
  auto registration = registry->RegisterProvider("Pascal", provider);
  struct Case {
    const char* query;
    Rows expected;
  };
  // The provider ignores the query, so the narrowing is the handler's own filter. A method gets
  // its container as a prefix, the module's container App is not shown, and the location is the
  // bare file name, Defs.inc for /p/lib/Defs.inc. For "tb.foo", T and B come back as separate
  // spans although they are adjacent.
  const Case cases[] = {
      {"", {"Fob|Defs.inc|", "Main|Main.pas|", "TBar.Foo|Main.pas|"}},
      {"fo", {"Fob|Defs.inc|[Fo]", "TBar.Foo|Main.pas|[Fo]"}},
      {"tb.foo", {"TBar.Foo|Main.pas|[T][B][.][Foo]"}},
      {"zz", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowsOf(handler.GetResultsAsync(c.query, false, TCancellationToken::None())->GetResult()), c.expected)
        << c.query;
  }
  EXPECT_EQ(provider->queries, (std::vector<std::string>{"", "fo", "tb.foo", "zz"}));
  // Sent from the caller's thread, where pending buffer changes are flushed.
  for (std::thread::id id : provider->asked_on) EXPECT_EQ(id, std::this_thread::get_id());
}

// Never answers until the test lets it.
class UnansweredWorkspaceSymbols final : public IWorkspaceSymbolProvider {
public:
  ~UnansweredWorkspaceSymbols() override { answer(); }
  Task<std::vector<TSymbolInfo>> GetSymbolsAsync(const std::string&, const TCancellationToken&) override {
    auto gate = gate_;
    auto task = halvik::TTask<std::vector<TSymbolInfo>>::Create([gate] {
      gate.wait();
      return std::vector<TSymbolInfo>{};
    });
    task->Start();
    return task;
  }
  Task<TSymbolInfo> ResolveSymbolAsync(const TSymbolInfo&, const TCancellationToken&) override {
    throw std::logic_error("not asked");
  }
  void answer() {
    // The exchange lets both the test and the destructor call this: only the first caller sets the
    // promise, where a second set_value would throw.
    if (!answered_.exchange(true)) promise_.set_value();
  }

private:
  std::atomic<bool> answered_{false};
  std::promise<void> promise_;
  std::shared_future<void> gate_ = promise_.get_future().share();
};

TEST(WorkspaceSymbolHandlerTest, ACancelledSearchEndsWhileTheServerHasNotAnswered) {
  auto registry = std::make_shared<TLanguageFeatureRegistry<IWorkspaceSymbolProvider>>();
  auto provider = std::make_shared<UnansweredWorkspaceSymbols>();
  auto registration = registry->RegisterProvider("pascal", provider);
  TWorkspaceSymbolHandler handler(registry);
  auto source = halvik::TCancellationTokenSource::Create();
  auto task = handler.GetResultsAsync("foo", false, source->GetToken());
  source->Cancel();
  const bool ended = task->WaitForCompletion(std::chrono::seconds(10));
  provider->answer();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(task->GetIsCanceled());
  task->WaitForCompletion(std::chrono::milliseconds::max());
}

TEST(WorkspaceSymbolHandlerTest, ACancelledSearchStops) {
  auto registry = std::make_shared<TLanguageFeatureRegistry<IWorkspaceSymbolProvider>>();
  auto registration = registry->RegisterProvider("pascal", std::make_shared<RecordingWorkspaceSymbols>());
  TWorkspaceSymbolHandler handler(registry);
  // This provider answers without waiting for a gate, and the search still has to end as cancelled
  // because its token was cancelled from the start.
  auto task = handler.GetResultsAsync("", false, TCancellationToken::Canceled());
  ASSERT_TRUE(task->WaitForCompletion(std::chrono::milliseconds::max()));
  EXPECT_TRUE(task->GetIsCanceled());
}

}  // namespace
}  // namespace corvane
