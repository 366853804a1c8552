/*
 * Turns the text of the search box into a delayed, cancellable search by one handler and publishes
 * the outcome. A query change cancels what is running, picks the handler and starts a timer; the
 * search then finishes on a worker and its results travel through the main loop before any state
 * changes. A generation number links these stages: starting or cancelling a search raises it, and
 * results carrying an older number are dropped. Commands on the selected item are queued first and
 * the box is closed after that.
 */
#include "quickopen/view_model.h"

#include "features/navigation.h"
#include "features/shell.h"
#include "foundation/log.h"
#include "foundation/utils.h"
#include "host/application.h"
#include "host/ascii.h"
#include "lsp/uri.h"
#include "quickopen/items.h"

namespace corvane {

namespace {

constexpr std::string_view kLogName = "QuickOpen";

// Gives null for a null item as well as for one of another type, so callers need a single test.
template <class I>
std::shared_ptr<I> as(const std::shared_ptr<INavigableItem>& item) {
  return std::dynamic_pointer_cast<I>(item);
}

}  // namespace

// The object has to be owned by a shared_ptr: PerformSearch takes weak_from_this, and without an
// owner that pointer is empty and all results would be dropped.
std::shared_ptr<TQuickOpenViewModel> TQuickOpenViewModel::Create(const TQuickOpenHandlerRegistry& registry,
                                                                 host::MainLoop& loop) {
  return std::make_shared<TQuickOpenViewModel>(registry, loop);
}

// The registry and the loop are kept by reference and must outlive this object. One "No results
// found" item is shared by all empty searches.
TQuickOpenViewModel::TQuickOpenViewModel(const TQuickOpenHandlerRegistry& registry, host::MainLoop& loop)
    : registry_(registry), loop_(loop), no_results_(std::make_shared<TTextItem>("No results found", "")) {}

// The timer callback captures this, so the timer has to be killed before the object goes.
TQuickOpenViewModel::~TQuickOpenViewModel() { CancelSearch(); }

void TQuickOpenViewModel::StopTimer() {
  if (timer_) loop_.kill_timer(*timer_);
  timer_.reset();
}

void TQuickOpenViewModel::CancelSearch() {
  StopTimer();
  // A search that ends after this, cancelled or not, is stale.
  generation_.fetch_add(1, std::memory_order_acq_rel);
  if (search_source_) {
    search_source_->Cancel();
    search_source_.reset();
  }
}

void TQuickOpenViewModel::SetSearchQuery(const std::string& text) {
  // Comes first so that neither a pending timer nor a late result can overwrite what the branches
  // below set up, including restored results.
  CancelSearch();
  // A copy, because search_query_ is overwritten before the old text is stored in parent_query_.
  const std::string old_query = search_query_;
  if (!old_query.empty() && text == old_query + "@" && as<IFileItem>(selected_)) {
    // Copied rather than moved: the file results stay on display until the nested search delivers
    // its own.
    sessions_.push_back({active_, results_, selected_});
    // Set around Open so that code running during the call can tell a preview from a final open;
    // an exception resets it too.
    is_previewing_ = true;
    try {
      selected_->Open();
    } catch (...) {
      is_previewing_ = false;
      throw;
    }
    is_previewing_ = false;
    if (OnFocusWindow) OnFocusWindow();
    search_query_ = "@";
    parent_query_ = old_query;
  } else if (!parent_query_.empty() && host::StartsTextAscii(text, parent_query_) &&
             !host::SameTextAscii(text, parent_query_)) {
    // Inside a nested session the text still starts with the outer query. With parent "foo",
    // typing "foo@Bar" gives the query "@Bar", which is routed by its own prefix.
    search_query_ = text.substr(parent_query_.size());
  } else {
    // The "@" is gone, for instance "foo@" became "foo": the saved handler, results and selection
    // come back without a new search, and the early return skips the timer.
    if (!parent_query_.empty() && !sessions_.empty() && !host::StartsTextAscii(text, parent_query_ + "@")) {
      TSessionItem session = std::move(sessions_.back());
      sessions_.pop_back();
      active_ = session.Handler;
      results_ = std::move(session.Items);
      selected_ = std::move(session.SelectedItem);
      search_query_ = text;
      query_without_prefix_ = text;
      parent_query_.clear();
      NotifyPropertyChanged("SearchQuery");
      if (OnSearchComplete) OnSearchComplete(*this);
      NotifyPropertyChanged("SelectedItem");
      return;
    }
    search_query_ = text;
    parent_query_.clear();
  }
  // The handler changes at once but the search waits. CancelSearch above killed the previous
  // timer, so two keys 60 ms apart lead to one search, 100 ms after the second.
  SelectHandler();
  timer_ = loop_.set_timer(kSearchDelay, [this] {
    StopTimer();
    PerformSearch();
  }, false);
  SetSearchStatus(TSearchStatus::InProgress);
  NotifyPropertyChanged("SearchQuery");
}

// Falls back to "GoToFile" when no prefix fits. If that is not registered either, the handler is
// null and the search yields an empty list.
void TQuickOpenViewModel::SelectHandler() {
  TQuickOpenHandler* handler = registry_.FindByPrefix(search_query_);
  if (!handler) handler = registry_.FindByName("GoToFile");
  SetActiveHandler(handler);
  query_without_prefix_ = handler ? handler->StripPrefix(search_query_) : search_query_;
}

void TQuickOpenViewModel::SetActiveHandler(TQuickOpenHandler* handler) {
  if (handler == active_) return;
  if (active_) {
    halvik::Debug(kLogName, active_->Name + ".Leave IsOpened: " + (accepted_ ? "True" : "False"));
    // Leave is told whether the user accepted something, so accepted_ must be up to date before
    // the handler is switched.
    active_->Leave(accepted_);
  }
  active_ = handler;
  if (active_) {
    halvik::Debug(kLogName, active_->Name + ".Enter");
    active_->Enter();
  }
}

void TQuickOpenViewModel::SetSearchStatus(TSearchStatus status) {
  status_ = status;
  NotifyPropertyChanged("SearchStatus");
}

void TQuickOpenViewModel::PerformSearch() {
  // Works on the text computed by the last handler selection, so SelectHandler must have run for
  // the current query.
  const std::string query = query_without_prefix_;
  const bool include_external = include_external_;
  // The superseded search is never waited for here: a handler that reuses
  // its items from one search to the next orders its own searches.
  auto source = halvik::TCancellationTokenSource::Create();
  search_source_ = source;
  // fetch_add returns the old value; adding 1 gives this search its own number. If the counter
  // held 4, both it and generation are now 5.
  const uint32_t generation = generation_.fetch_add(1, std::memory_order_acq_rel) + 1;
  search_ = active_ ? active_->GetResultsAsync(query, include_external, source->GetToken()) : CompletedResults({});
  // The continuation may outlive the view model, so it holds a weak pointer and a plain loop
  // pointer instead of this.
  std::weak_ptr<TQuickOpenViewModel> weak = weak_from_this();
  host::MainLoop* loop = &loop_;
  delivery_ = search_->ContinueWith(
      [weak, generation, loop](const std::shared_ptr<ITask<NavigableItems>>& task) {
        auto current = [&] {
          auto self = weak.lock();
          return self && self->generation_.load(std::memory_order_acquire) == generation;
        };
        // Spares the trip to the main thread for results already known to be stale.
        if (task->GetIsCanceled() || !current()) return;
        // Checked again on the main thread: a newer search may have started
        // while this one waited for it.
        loop->synchronize([weak, generation, task] {
          auto self = weak.lock();
          if (self && self->generation_.load(std::memory_order_acquire) == generation) self->DeliverResults(task);
        });
      },
      true);
}

void TQuickOpenViewModel::DeliverResults(const std::shared_ptr<ITask<NavigableItems>>& task) {
  results_.clear();
  std::shared_ptr<INavigableItem> to_select;
  if (task->GetStatus() == halvik::TTaskStatus::RanToCompletion) {
    NavigableItems items = task->GetResult();
    if (!items.empty()) {
      // With no search text the item marked as current wins over the first one. If the third item
      // is current, it is selected for an empty query, while "foo" selects the first.
      if (query_without_prefix_.empty())
        for (const auto& item : items)
          if (item->GetIsCurrent()) {
            to_select = item;
            break;
          }
      if (!to_select && AutoSelect()) to_select = items.front();
      // Moved only after to_select is chosen from items. The status change that follows already
      // finds the new results, but selected_ is still the old item until further down.
      results_ = std::move(items);
      SetSearchStatus(TSearchStatus::ResultsFound);
    } else {
      results_.push_back(no_results_);
      SetSearchStatus(TSearchStatus::ResultsNotFound);
    }
  } else {
    // A failed search shows its error text as a plain item, which is not selected.
    results_.push_back(std::make_shared<TTextItem>(halvik::GetTaskErrorText(task), ""));
    SetSearchStatus(TSearchStatus::Faulted);
  }
  selected_ = std::move(to_select);
  if (OnSearchComplete) OnSearchComplete(*this);
  // Reads selected_ again because the callback above may have changed it.
  if (active_ && selected_) active_->Preview(selected_);
}

void TQuickOpenViewModel::SetSelectedItem(std::shared_ptr<INavigableItem> item) {
  if (item == selected_) return;
  selected_ = std::move(item);
  if (active_ && selected_) active_->Preview(selected_);
  NotifyPropertyChanged("SelectedItem");
}

// When nothing is left after the prefix, the active handler decides.
bool TQuickOpenViewModel::AutoSelect() const {
  return !query_without_prefix_.empty() || (active_ && active_->AutoSelectsFirstItem());
}

void TQuickOpenViewModel::SetAutoPreview(bool value) {
  if (value == auto_preview_) return;
  auto_preview_ = value;
  NotifyPropertyChanged("AutoPreview");
}

void TQuickOpenViewModel::SetIncludeExternalItems(bool value) {
  include_external_ = value;
  NotifyPropertyChanged("IncludeExternalItems");
  // Also kills a pending timer, which would otherwise run a second search for the same query.
  CancelSearch();
  PerformSearch();
}

void TQuickOpenViewModel::StartSession(const std::string& initial_query) {
  // Reset before the query is set, since that may switch handlers and pass accepted_ to Leave.
  accepted_ = false;
  sessions_.clear();
  parent_query_.clear();
  SetSearchQuery(initial_query);
}

void TQuickOpenViewModel::StopSession() {
  CancelSearch();
  SetSearchStatus(TSearchStatus::NotStarted);
  // Calls Leave on the active handler, which learns here whether the session ended with an
  // accepted item.
  SetActiveHandler(nullptr);
  sessions_.clear();
  parent_query_.clear();
}

std::string TQuickOpenViewModel::GetQueryWithoutPrefix() const {
  return active_ ? active_->StripPrefix(search_query_) : search_query_;
}

// Clears in two steps for prefixed handlers: with prefix "@", "@foo" first becomes "@" and the
// next call empties it. Go to file is emptied at once.
void TQuickOpenViewModel::ClearSearchText() {
  if (!active_ || search_query_.empty()) return;
  if (search_query_ == active_->Prefix || active_->Name == "GoToFile")
    SetSearchQuery("");
  else
    SetSearchQuery(active_->Prefix);
}

// The action may run after the box has closed, so it must own what it uses; the callers capture
// the item or location, not this.
void TQuickOpenViewModel::DeferAndClose(std::function<void()> action) {
  halvik::QueueToMainThread(std::move(action));
  if (OnClose) OnClose();
}

void TQuickOpenViewModel::Open() {
  // A local copy keeps the item alive, since SetSearchQuery below can replace selected_.
  std::shared_ptr<INavigableItem> item = selected_;
  if (!item || !item->CanOpen()) return;
  // Such an item just fills in a new query; the box stays open and nothing counts as accepted.
  if (auto insert = as<IInsertText>(item)) {
    SetSearchQuery(insert->GetInsertText());
    return;
  }
  // Set before closing so that the handler's Leave sees it.
  accepted_ = true;
  auto file = as<IFileItem>(item);
  auto lines = dynamic_cast<IQueryLinePosition*>(active_);
  std::optional<halvik::lsp::TPosition> position;
  // Read now, not in the deferred action, because it comes from the handler's current query.
  if (file && active_ && active_->Name == "GoToFile" && lines) position = lines->GetLinePosition();
  if (position) {
    TLocation location = TLocation::Create(halvik::lsp::FileNameToUri(file->GetFileName()), *position);
    DeferAndClose([location] { OpenFile(location, false); });
  } else {
    DeferAndClose([item] { item->Open(); });
  }
}

TActionState TQuickOpenViewModel::GetOpenAssociatedItemState() const {
  TActionState state;
  if (auto associated = as<IOpenAssociatedItem>(selected_)) {
    state.Caption = associated->GetAssociatedItemCaption();
    state.Visible = true;
    state.Enabled = associated->CanOpenAssociatedItem();
  } else {
    // Visible and Enabled keep the defaults of TActionState here.
    state.Caption = "Open Associated Item";
  }
  return state;
}

void TQuickOpenViewModel::OpenAssociatedItem() {
  if (auto associated = as<IOpenAssociatedItem>(selected_))
    DeferAndClose([associated] { associated->OpenAssociatedItem(); });
}

void TQuickOpenViewModel::ShowInExplorer() {
  if (auto file = as<IFileItem>(selected_))
    DeferAndClose([file] { halvik::shell::SelectInExplorer(file->GetFileName()); });
}

void TQuickOpenViewModel::ShowTargetInExplorer() {
  if (auto project = as<IProjectItem>(selected_))
    DeferAndClose([project] { halvik::shell::SelectInExplorer(project->GetTargetFileName()); });
}

bool TQuickOpenViewModel::CanShowTargetInExplorer() const { return as<IProjectItem>(selected_) != nullptr; }

void TQuickOpenViewModel::CopyName() {
  if (!selected_) return;
  auto file = as<IFileItem>(selected_);
  // Files give their name without the directory, such as "Unit1.pas"; other items give their
  // display name.
  std::string text = file ? halvik::ExtractFileName(file->GetFileName()) : selected_->GetName();
  if (host::Application* app = host::Application::current()) app->clipboard().set_text(std::move(text));
}

void TQuickOpenViewModel::CopyFullName() {
  if (!selected_) return;
  auto file = as<IFileItem>(selected_);
  // Same as CopyName, except that a file keeps its full path.
  std::string text = file ? file->GetFileName() : selected_->GetName();
  if (host::Application* app = host::Application::current()) app->clipboard().set_text(std::move(text));
}

}  // namespace corvane
