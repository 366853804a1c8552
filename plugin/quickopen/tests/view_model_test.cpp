/*
 * Checks the quick-open view model from the typed query to the opened item, with fake handlers and
 * a manual clock. A new query waits out a delay on the main loop; then the matching handler starts
 * a task, and its outcome is taken over on the main thread, where results, selection and status
 * change. A test therefore advances the clock, runs the loop, waits for the task and runs the loop
 * again. The fixture records callbacks, property changes and handler calls in lists, so that their
 * order can be compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "features/history.h"
#include "foundation/threading.h"
#include "host/shell.h"
#include "ide/fake_ide.h"
#include "host/application.h"
#include "quickopen/items.h"
#include "quickopen/view_model.h"

namespace corvane {
namespace {

using halvik::TManualResetEvent;
using Texts = std::vector<std::string>;

// Answers from a table by query, on a worker; a held handler waits for its
// gate first, a failing one throws. Every call is recorded in order.
class FakeHandler final : public TQuickOpenHandler {
public:
  using TQuickOpenHandler::TQuickOpenHandler;

  bool AutoSelectsFirstItem() override { return auto_selects; }
  void Enter() override { calls.push_back("Enter"); }
  void Leave(bool is_opened) override { calls.push_back(is_opened ? "Leave(opened)" : "Leave"); }
  void Preview(const std::shared_ptr<INavigableItem>& item) override { calls.push_back("Preview " + item->GetName()); }
  ResultsTask GetResultsAsync(const std::string& query, bool include_external_items,
                              TCancellationToken) override {
    queries.push_back(include_external_items ? query + " +external" : query);
    // An unknown query gets an empty list from the map, which is how a test asks for a search
    // without results.
    NavigableItems items = answers[query];
    // The task gets its own copies of the rows and flags, so a test may change held or failing for
    // the next search without affecting a running one. The gate itself is shared by pointer, and
    // the handler must outlive the worker.
    TManualResetEvent* gate = held ? &this->gate : nullptr;
    const bool fail = failing;
    // The token is not honoured: a cancelled search still completes.
    auto task = halvik::TTask<NavigableItems>::Create([items, gate, fail] {
      // There is no time limit here: unless someone sets the gate, the worker never ends.
      if (gate) gate->WaitFor(halvik::kInfinite);
      if (fail) throw std::runtime_error("index is gone");
      return items;
    });
    task->Start();
    return task;
  }

  std::map<std::string, NavigableItems> answers;
  Texts queries;
  Texts calls;
  bool auto_selects = false;
  bool held = false;
  bool failing = false;
  TManualResetEvent gate{false};
};

class QuickOpenViewModelTest;

// A file row that notes whether the view model was previewing while it opened.
class FileRow final : public TFileItem {
public:
  FileRow(std::string path, const TQuickOpenViewModel*& vm, Texts& opened)
      : TFileItem(std::move(path), "/p"), vm_(vm), opened_(opened) {}
  void Open() override { opened_.push_back(GetName() + (vm_ && vm_->IsPreviewing() ? " previewing" : "")); }

private:
  // Both references point at members of the fixture, so a row must not be opened after the fixture
  // is gone.
  const TQuickOpenViewModel*& vm_;
  Texts& opened_;
};

class QuickOpenViewModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    raw = vm.get();
    vm->OnSearchComplete = [this](TQuickOpenViewModel&) { completed.push_back(names(vm->Results())); };
    vm->OnFocusWindow = [this] { events.push_back("focus"); };
    vm->OnClose = [this] { events.push_back("close"); };
    subscription = vm->OnPropertyChanged()([this](const TPropertyChange& change) {
      EXPECT_EQ(change.Sender, vm.get());
      notified.push_back(change.PropertyName);
    });
  }
  void TearDown() override {
    // The gates come first, or a held worker would block the waits that follow. The last search is
    // then finished while the view model still exists, and the workers are joined before the
    // handlers they use are destroyed.
    for (FakeHandler* h : {&file, &line, &symbol}) h->gate.SetEvent();
    finish_search();
    vm.reset();
    halvik::CancelAndJoinWorkers();
  }

  static Texts names(const NavigableItems& items) {
    Texts out;
    for (const auto& item : items) out.push_back(item->GetName());
    return out;
  }
  std::shared_ptr<INavigableItem> row(const std::string& name) {
    return std::make_shared<FileRow>("/p/" + name, raw, opened);
  }
  void advance(int ms) {
    // Moving the clock makes timers due; running the loop lets them fire on this thread.
    clock.advance(host::Millis(ms));
    app.main_loop().process_idle();
  }
  // Lets the running search hand over (or drop) its results.
  void finish_search() {
    // The order matters: the loop can only hand over results that the worker has finished. There
    // is no task to wait for before a first search has started.
    if (vm && vm->SearchTask()) halvik::WaitForTask(vm->SearchTask());
    app.main_loop().process_idle();
  }
  void search(const std::string& text) {
    vm->SetSearchQuery(text);
    advance(100);
    finish_search();
  }

  // Declared in order of dependence: the application needs the clock, the registry needs the
  // handlers, and the view model needs the registry and the main loop.
  host::ManualClock clock;
  host::Application app{clock};
  FakeHandler file{"GoToFile", "...", "Go to file/form"};
  FakeHandler line{"GoToLine", ":", "Go to line/column in file"};
  FakeHandler symbol{"GoToSymbol", "@", "Go to symbol in file"};
  TQuickOpenHandlerRegistry registry{{&file, &line, &symbol}};
  std::shared_ptr<TQuickOpenViewModel> vm = TQuickOpenViewModel::Create(registry, app.main_loop());
  const TQuickOpenViewModel* raw = nullptr;
  halvik::Disposable subscription;
  std::vector<Texts> completed;
  Texts events, notified, opened;
};

TEST_F(QuickOpenViewModelTest, TypingWithinTheDelayGivesOneSearchForTheLastText) {
  file.answers["abc"] = {row("abc.pas"), row("abcd.pas")};
  vm->SetSearchQuery("a");
  advance(60);
  vm->SetSearchQuery("ab");
  advance(60);
  vm->SetSearchQuery("abc");
  // Each keystroke starts the delay anew. The last one comes at 60 + 60 = 120 ms, so the search is
  // due at 220 ms and at 219 ms the handler has not been asked.
  advance(99);
  EXPECT_TRUE(file.queries.empty());
  // The status is already InProgress during the delay, before a handler is asked.
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::InProgress);
  EXPECT_TRUE(vm->IsSearching());
  advance(1);
  finish_search();
  EXPECT_EQ(file.queries, Texts{"abc"});
  // Three queries for the same handler enter it once; selecting the first result previews it.
  EXPECT_EQ(file.calls, (Texts{"Enter", "Preview abc.pas"}));
  EXPECT_EQ(completed, (std::vector<Texts>{{"abc.pas", "abcd.pas"}}));
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::ResultsFound);
  ASSERT_NE(vm->SelectedItem(), nullptr);
  EXPECT_EQ(vm->SelectedItem()->GetName(), "abc.pas");
  EXPECT_EQ(vm->ActiveHandler(), &file);
}

TEST_F(QuickOpenViewModelTest, ASupersededSearchIsNeverDelivered) {
  file.answers["abc"] = {row("stale.pas")};
  file.answers["abd"] = {row("fresh.pas")};
  file.held = true;
  vm->SetSearchQuery("abc");
  advance(100);
  ASSERT_EQ(file.queries, Texts{"abc"});
  // Kept so that the test can wait for this very task after the query has changed.
  auto stale = vm->SearchTask();
  vm->SetSearchQuery("abd");
  file.gate.SetEvent();  // the stale search completes, cancelled or not
  halvik::WaitForTask(stale);
  app.main_loop().process_idle();
  EXPECT_TRUE(completed.empty());
  EXPECT_TRUE(vm->Results().empty());
  // The status belongs to the new query "abd", whose delay is still running.
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::InProgress);
  // The handler is still held, but its gate stays open once set, so this search runs through.
  advance(100);
  finish_search();
  EXPECT_EQ(file.queries, (Texts{"abc", "abd"}));
  EXPECT_EQ(completed, (std::vector<Texts>{{"fresh.pas"}}));
}

// Opens the gate if the test has not ended within the bound: a main thread
// that waits for a search holding on to the gate gets going again.
class Watchdog {
public:
  Watchdog(TManualResetEvent& gate, std::chrono::seconds bound)
      : thread_([this, &gate, bound] {
          std::unique_lock lock(mutex_);
          // The result is the value of done_, so false means that the bound passed without a stop.
          // The flag is tested before waiting, so a stop that comes earlier is not lost.
          if (!cv_.wait_for(lock, bound, [this] { return done_; })) {
            fired_ = true;
            gate.SetEvent();
          }
        }) {}
  ~Watchdog() { stop(); }
  // True when the bound passed first.
  bool stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    // The destructor may call this after an explicit stop and then finds nothing to join. After
    // the join the thread is gone, and fired_ can be read without the lock.
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  // Declared last, because the thread uses the members above as soon as it starts and they must be
  // built by then.
  std::thread thread_;
};

TEST_F(QuickOpenViewModelTest, TypingOnNeverWaitsForASearchThatIgnoresItsCancellation) {
  file.answers["abd"] = {row("fresh.pas")};
  file.held = true;
  vm->SetSearchQuery("abc");
  advance(100);
  ASSERT_EQ(file.queries, Texts{"abc"});
  Watchdog watchdog(file.gate, std::chrono::seconds(10));
  // Only searches started from here on go without the gate; the first one is still blocked on it.
  file.held = false;
  vm->SetSearchQuery("abd");
  advance(100);
  finish_search();
  // Closing the window does not wait for it either.
  vm->StopSession();
  // False means that the gate was still shut up to this point, so neither the second search nor
  // StopSession waited for the first.
  EXPECT_FALSE(watchdog.stop());
  EXPECT_EQ(file.queries, (Texts{"abc", "abd"}));
  EXPECT_EQ(completed, (std::vector<Texts>{{"fresh.pas"}}));
}

TEST_F(QuickOpenViewModelTest, ASearchOvertakenWhileWaitingForTheMainThreadIsDropped) {
  file.answers["abc"] = {row("stale.pas")};
  file.answers["abd"] = {row("fresh.pas")};
  vm->SetSearchQuery("abc");
  advance(100);
  auto stale = vm->SearchTask();
  // The stale delivery waits on the main thread while the user types on.
  while (app.main_loop().pending_posts() == 0 && !stale->GetIsCompleted()) stale->WaitForCompletion(host::Millis(1));
  // It is too late to cancel the worker now. The delivery itself has to notice that the query has
  // changed.
  vm->SetSearchQuery("abd");
  halvik::WaitForTask(stale);
  EXPECT_TRUE(completed.empty());
  advance(100);
  finish_search();
  EXPECT_EQ(completed, (std::vector<Texts>{{"fresh.pas"}}));
}

TEST_F(QuickOpenViewModelTest, AtAfterAFileEntersANestedSessionAndDeletingItRestores) {
  file.answers["abc"] = {row("abc.pas"), row("abcd.pas")};
  file.answers["ab"] = {row("ab.pas")};
  symbol.answers[""] = {std::make_shared<TTextItem>("TForm1", "")};
  symbol.answers["x"] = {std::make_shared<TTextItem>("X", "")};
  search("abc");
  // The second row, so that the restore further down cannot pass by simply selecting the first row
  // again.
  vm->SetSelectedItem(vm->Results()[1]);
  const auto chosen = vm->SelectedItem();
  const auto results = vm->Results();
  file.calls.clear();
  events.clear();

  // With a file selected, the "@" opens that file as a preview and starts a nested session whose
  // own query is "@". The outer session is set aside at depth 1.
  vm->SetSearchQuery("abc@");
  EXPECT_EQ(opened, Texts{"abcd.pas previewing"});
  EXPECT_FALSE(vm->IsPreviewing());
  EXPECT_EQ(events, Texts{"focus"});
  EXPECT_EQ(vm->SearchQuery(), "@");
  EXPECT_EQ(vm->SessionDepth(), 1u);
  EXPECT_EQ(vm->ActiveHandler(), &symbol);
  EXPECT_EQ(file.calls, Texts{"Leave"});
  advance(100);
  finish_search();
  EXPECT_EQ(symbol.queries, Texts{""});

  search("abc@x");
  // The caller goes on passing the whole text. The view model takes off the outer "abc" and keeps
  // "@x", staying at the same depth.
  EXPECT_EQ(vm->SearchQuery(), "@x");
  EXPECT_EQ(symbol.queries, (Texts{"", "x"}));
  EXPECT_EQ(vm->SessionDepth(), 1u);

  completed.clear();
  file.calls.clear();
  symbol.calls.clear();
  // Without the "@" the outer session comes back from what was saved. No timer is started and
  // neither handler is called, but the completion callback runs once more with the old rows.
  vm->SetSearchQuery("abc");
  EXPECT_EQ(app.main_loop().timer_count(), 0u);
  EXPECT_EQ(vm->Results(), results);
  EXPECT_EQ(vm->SelectedItem(), chosen);
  EXPECT_EQ(vm->ActiveHandler(), &file);
  EXPECT_EQ(vm->SessionDepth(), 0u);
  EXPECT_EQ(vm->SearchQuery(), "abc");
  EXPECT_EQ(vm->GetQueryWithoutPrefix(), "abc");
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::ResultsFound);
  EXPECT_EQ(completed, (std::vector<Texts>{{"abc.pas", "abcd.pas"}}));
  EXPECT_TRUE(file.calls.empty());
  EXPECT_TRUE(symbol.calls.empty());
  advance(100);
  // Even after a full delay there is no second search for "abc".
  EXPECT_EQ(file.queries, Texts{"abc"});

  search("ab");
  EXPECT_EQ(file.queries, (Texts{"abc", "ab"}));
  EXPECT_EQ(names(vm->Results()), Texts{"ab.pas"});
}

TEST_F(QuickOpenViewModelTest, AtAfterAnythingButAFileIsAnOrdinaryQuery) {
  file.answers["abc"] = {std::make_shared<TTextItem>("abc", "")};
  // The first round keeps the selection the search made, the second clears it; either way the "@"
  // stays an ordinary part of the query.
  for (bool select : {true, false}) {
    search("abc");
    if (!select) vm->SetSelectedItem(nullptr);
    vm->SetSearchQuery("abc@");
    EXPECT_EQ(vm->SearchQuery(), "abc@");
    EXPECT_EQ(vm->SessionDepth(), 0u);
    EXPECT_EQ(vm->ActiveHandler(), &file);
    EXPECT_TRUE(opened.empty());
  }
}

TEST_F(QuickOpenViewModelTest, ClearSearchTextLeavesThePrefixThenNothing) {
  // The "..." prefix is not kept: "...abc" is emptied in one step, while ":12" stops at ":" first.
  struct Case {
    const char* query;
    const char* first;
    const char* second;
  } cases[] = {{":12", ":", ""}, {"@foo", "@", ""}, {"abc", "", ""}, {"...abc", "", ""}};
  for (const Case& c : cases) {
    vm->SetSearchQuery(c.query);
    vm->ClearSearchText();
    EXPECT_EQ(vm->SearchQuery(), c.first) << c.query;
    vm->ClearSearchText();
    EXPECT_EQ(vm->SearchQuery(), c.second) << c.query;
  }
}

TEST_F(QuickOpenViewModelTest, AFaultedSearchShowsItsErrorAsFaulted) {
  file.failing = true;
  search("abc");
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::Faulted);
  // The exception thrown on the worker arrives as one row with its message, which can be neither
  // opened nor selected. The completion callback still runs.
  ASSERT_EQ(vm->Results().size(), 1u);
  EXPECT_NE(vm->Results()[0]->GetName().find("index is gone"), std::string::npos);
  EXPECT_FALSE(vm->Results()[0]->CanOpen());
  EXPECT_EQ(vm->SelectedItem(), nullptr);
  EXPECT_EQ(completed.size(), 1u);
}

TEST_F(QuickOpenViewModelTest, AnEmptyResultShowsTheNoResultsRow) {
  search("zzz");
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::ResultsNotFound);
  // The view model adds this row itself, as the handler returned an empty list. It counts as a
  // message, so the status remains ResultsNotFound.
  EXPECT_EQ(completed, (std::vector<Texts>{{"No results found"}}));
  EXPECT_EQ(vm->SelectedItem(), nullptr);
}

TEST_F(QuickOpenViewModelTest, AnEmptyQueryPreselectsTheCurrentItemOrTheFirstWhenTheHandlerSays) {
  auto current = row("Current.pas");
  current->SetIsCurrent(true);
  // A query with text selects its first row even with auto_selects off, as the delay test shows;
  // an empty query does not. A null name here means that no row may be selected.
  struct Case {
    NavigableItems items;
    bool auto_selects;
    const char* selected;
  } cases[] = {
      {{row("One.pas"), current}, false, "Current.pas"},
      {{row("One.pas"), row("Two.pas")}, false, nullptr},
      {{row("One.pas"), row("Two.pas")}, true, "One.pas"},
  };
  for (Case& c : cases) {
    file.answers[""] = c.items;
    file.auto_selects = c.auto_selects;
    search("");
    EXPECT_EQ(vm->AutoSelect(), c.auto_selects);
    if (c.selected) {
      ASSERT_NE(vm->SelectedItem(), nullptr);
      EXPECT_EQ(vm->SelectedItem()->GetName(), c.selected);
    } else {
      EXPECT_EQ(vm->SelectedItem(), nullptr);
    }
  }
}

TEST_F(QuickOpenViewModelTest, HelpRowsInsertTheirPrefixAndOpenedItemsCloseTheWindow) {
  search("?");
  // The registry was given three handlers, yet it answers "?" with a help handler of its own that
  // lists those three.
  ASSERT_EQ(names(vm->Results()), (Texts{"...", ":", "@"}));
  EXPECT_EQ(vm->SelectedItem(), vm->Results()[0]);  // the help handler auto-selects
  vm->SetSelectedItem(vm->Results()[1]);
  vm->Open();
  EXPECT_EQ(vm->SearchQuery(), ":");
  EXPECT_EQ(vm->ActiveHandler(), &line);
  EXPECT_TRUE(events.empty());

  file.answers["abc"] = {row("abc.pas")};
  search("abc");
  vm->Open();
  EXPECT_EQ(events, Texts{"close"});
  EXPECT_TRUE(opened.empty());  // deferred until the window closed
  app.main_loop().process_idle();
  EXPECT_EQ(opened, Texts{"abc.pas"});
  vm->StopSession();
  // The session remembers that an item was opened and passes this on when it stops; it then has no
  // handler and its status starts over.
  EXPECT_EQ(file.calls.back(), "Leave(opened)");
  EXPECT_EQ(vm->SearchStatus(), TSearchStatus::NotStarted);
  EXPECT_EQ(vm->ActiveHandler(), nullptr);
}

TEST_F(QuickOpenViewModelTest, WritingIncludeExternalItemsSearchesAtOnceEvenWhenUnchanged) {
  search("abc");
  notified.clear();
  // The flag is false already, but writing it still notifies and searches again. The clock is not
  // advanced, so a search that waited for the delay would be missing from the queries.
  vm->SetIncludeExternalItems(false);
  finish_search();
  vm->SetIncludeExternalItems(true);
  finish_search();
  EXPECT_EQ(file.queries, (Texts{"abc", "abc", "abc +external"}));
  EXPECT_EQ(notified, (Texts{"IncludeExternalItems", "SearchStatus", "IncludeExternalItems", "SearchStatus"}));
}

TEST_F(QuickOpenViewModelTest, SessionsStartCleanAndStopTellsTheHandler) {
  vm->StartSession("@");
  EXPECT_EQ(vm->ActiveHandler(), &symbol);
  EXPECT_EQ(notified, (Texts{"SearchStatus", "SearchQuery"}));
  // Accepting the preview counts as opening, so Leave gets true although Open was not called.
  vm->AcceptPreview();
  vm->StopSession();
  EXPECT_EQ(symbol.calls, (Texts{"Enter", "Leave(opened)"}));
  // A search still waiting for its delay must not outlive the session.
  EXPECT_EQ(app.main_loop().timer_count(), 0u);
  vm->StartSession("");
  vm->StopSession();
  EXPECT_EQ(file.calls, (Texts{"Enter", "Leave"}));
}

TEST_F(QuickOpenViewModelTest, CopyNameAndTheAssociatedItemState) {
  file.answers["abc"] = {row("abc.pas")};
  search("abc");
  vm->CopyName();
  EXPECT_EQ(app.clipboard().text(), "abc.pas");
  vm->CopyFullName();
  EXPECT_EQ(app.clipboard().text(), "/p/abc.pas");
  EXPECT_EQ(vm->GetOpenAssociatedItemState(), (TActionState{false, false, false, "Open Associated Item"}));
  // A plain file row has no target to show, unlike the ProjectRow further down.
  EXPECT_FALSE(vm->CanShowTargetInExplorer());
  vm->OpenAssociatedItem();  // nothing to open: the window stays
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Go to file with "Main.pas:3" in its query.
class LineFileHandler final : public TQuickOpenHandler, public IQueryLinePosition {
public:
  LineFileHandler() : TQuickOpenHandler("GoToFile", "...", "Go to file/form") {}
  ResultsTask GetResultsAsync(const std::string&, bool, TCancellationToken) override { return CompletedResults(items); }
  // The place where the opened file's cursor goes. An empty optional, as in the explorer test,
  // means that the query names no line.
  std::optional<halvik::lsp::TPosition> GetLinePosition() override { return position; }
  NavigableItems items;
  std::optional<halvik::lsp::TPosition> position;
};

// A file row that is a project item as well, which is what gives the view model a target to show.
class ProjectRow final : public TFileItem, public IProjectItem {
public:
  ProjectRow(std::string path, std::string target) : TFileItem(path, ""), target_(std::move(target)) {}
  std::string GetFileName() override { return path_; }
  std::string GetSourceFileName() override { return path_; }
  std::string GetTargetFileName() override { return target_; }

private:
  std::string target_;
};

TEST(QuickOpenViewModel, OpeningAFileWithALineInTheQueryOpensItThereAfterTheWindowClosed) {
  host::ManualClock clock;
  host::Application app{clock};
  ide::FakeIde fake;
  fake.AddFile("/p/Main.pas", "unit Main;\ninterface\nimplementation\nend.\n");
  LineFileHandler handler;
  handler.items = {std::make_shared<TFileItem>("/p/Main.pas", "/p")};
  handler.position = halvik::lsp::TPosition{3, 2};
  TQuickOpenHandlerRegistry registry{{&handler}};
  auto vm = TQuickOpenViewModel::Create(registry, app.main_loop());
  Texts events;
  // Records whether a module was already current when the window closed; a plain "close" shows
  // that the file was not open yet.
  vm->OnClose = [&] { events.push_back(fake.CurrentModule() ? "close after open" : "close"); };
  vm->SetSearchQuery("main:3");
  clock.advance(kSearchDelay);
  app.main_loop().process_idle();
  halvik::WaitForTask(vm->SearchTask());
  ASSERT_NE(vm->SelectedItem(), nullptr);
  vm->Open();
  EXPECT_EQ(events, Texts{"close"});
  app.main_loop().process_idle();
  auto view = fake.View("/p/Main.pas");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetCursorPos(), (ide::TOTAEditPos{3, 3}));
  ReleaseHistoryItems();
  // The view model goes first and the workers are joined next, while the handler, the fake IDE and
  // the main loop still exist.
  vm.reset();
  halvik::CancelAndJoinWorkers();
}

TEST(QuickOpenViewModel, ExplorerCommandsShowTheFileOrTheProjectsTarget) {
  host::ManualClock clock;
  host::Application app{clock};
  // The macro is a string literal that is joined with the file name. Two different files let the
  // recorded calls be told apart.
  const std::string source = CORVANE_SOURCE_DIR "/README.md";
  const std::string target = CORVANE_SOURCE_DIR "/CMakeLists.txt";
  LineFileHandler handler;
  handler.items = {std::make_shared<ProjectRow>(source, target)};
  TQuickOpenHandlerRegistry registry{{&handler}};
  auto vm = TQuickOpenViewModel::Create(registry, app.main_loop());
  int closed = 0;
  vm->OnClose = [&] { ++closed; };
  vm->SetSearchQuery("readme");
  clock.advance(kSearchDelay);
  app.main_loop().process_idle();
  halvik::WaitForTask(vm->SearchTask());
  EXPECT_TRUE(vm->CanShowTargetInExplorer());
  // The recorder is reached through a global function, so earlier calls are dropped before
  // counting.
  host::shell().clear();
  vm->ShowInExplorer();
  vm->ShowTargetInExplorer();
  // Each command closes the window at once, so two commands give two closings.
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(host::shell().calls().empty());  // deferred to the main loop
  app.main_loop().process_idle();
  Texts calls = host::shell().calls();
  auto mentions = [&](const std::string& path) {
    return std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
      // Searching backwards from position 0 can match only at the start, so this tests the call's
      // name, while the path may stand anywhere in the text.
      return c.find(path) != std::string::npos && c.rfind("SHOpenFolderAndSelectItems", 0) == 0;
    });
  };
  EXPECT_EQ(mentions(source), 1);
  EXPECT_EQ(mentions(target), 1);
  vm.reset();
  halvik::CancelAndJoinWorkers();
}

}  // namespace
}  // namespace corvane
