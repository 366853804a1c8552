#pragma once
// The state behind the quick-open box: the query routed by its prefix to
// one handler, a debounced asynchronous search per query, the results with
// the selected item, the commands on that item, and nested sessions (pick a
// file, type "@", search its symbols; delete the "@" to come back).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/main_loop.h"
#include "lsp/protocol.h"
#include "quickopen/handlers.h"
#include "quickopen/mvvm.h"

namespace corvane {

enum class TSearchStatus : uint8_t { NotStarted, InProgress, ResultsFound, ResultsNotFound, Faulted };

inline constexpr host::Millis kSearchDelay{100};

// A handler that reads a line position out of its query (go to file's
// "Unit1.pas:12"); opening a file item then opens it at that position.
class IQueryLinePosition {
public:
  virtual ~IQueryLinePosition() = default;
  virtual std::optional<halvik::lsp::TPosition> GetLinePosition() = 0;
};

class TQuickOpenViewModel final : public TViewModel, public std::enable_shared_from_this<TQuickOpenViewModel> {
public:
  // Main thread only; searches hand their results over through the loop.
  static std::shared_ptr<TQuickOpenViewModel> Create(const TQuickOpenHandlerRegistry& registry, host::MainLoop& loop);
  TQuickOpenViewModel(const TQuickOpenHandlerRegistry& registry, host::MainLoop& loop);
  ~TQuickOpenViewModel() override;
  TQuickOpenViewModel(const TQuickOpenViewModel&) = delete;
  TQuickOpenViewModel& operator=(const TQuickOpenViewModel&) = delete;

  std::string SearchHint() const { return "Type '?' for more information"; }
  const std::string& SearchQuery() const { return search_query_; }
  void SetSearchQuery(const std::string& text);
  TSearchStatus SearchStatus() const { return status_; }
  bool IsSearching() const { return status_ == TSearchStatus::InProgress; }
  const NavigableItems& Results() const { return results_; }
  const std::shared_ptr<INavigableItem>& SelectedItem() const { return selected_; }
  void SetSelectedItem(std::shared_ptr<INavigableItem> item);
  // A query without prefix, or a handler that selects its first item.
  bool AutoSelect() const;
  bool IsPreviewing() const { return is_previewing_; }
  bool AutoPreview() const { return auto_preview_; }
  void SetAutoPreview(bool value);
  bool IncludeExternalItems() const { return include_external_; }
  // Searches again at once, even with the same value.
  void SetIncludeExternalItems(bool value);
  TQuickOpenHandler* ActiveHandler() const { return active_; }
  size_t SessionDepth() const { return sessions_.size(); }
  // The delivery step of the running search, null before the first; it
  // ends once the results were handed over or dropped.
  const std::shared_ptr<halvik::ITask<>>& SearchTask() const { return delivery_; }

  std::function<void()> OnClose;
  std::function<void()> OnFocusWindow;
  std::function<void(TQuickOpenViewModel&)> OnSearchComplete;

  void StartSession(const std::string& initial_query);
  void StopSession();
  void AcceptPreview() { accepted_ = true; }
  void ClearSearchText();
  void Open();
  TActionState GetOpenAssociatedItemState() const;
  void OpenAssociatedItem();
  void ShowInExplorer();
  void ShowTargetInExplorer();
  bool CanShowTargetInExplorer() const;
  void CopyName();
  void CopyFullName();
  std::string GetQueryWithoutPrefix() const;

private:
  struct TSessionItem {
    TQuickOpenHandler* Handler = nullptr;
    NavigableItems Items;
    std::shared_ptr<INavigableItem> SelectedItem;
  };

  void PerformSearch();
  void CancelSearch();
  void SelectHandler();
  void SetActiveHandler(TQuickOpenHandler* handler);
  void SetSearchStatus(TSearchStatus status);
  void DeliverResults(const std::shared_ptr<ITask<NavigableItems>>& task);
  void StopTimer();
  // Defers an action on the selected item to the main loop, then closes.
  void DeferAndClose(std::function<void()> action);

  const TQuickOpenHandlerRegistry& registry_;
  host::MainLoop& loop_;
  std::optional<host::TimerId> timer_;
  std::string search_query_;
  std::string query_without_prefix_;
  TSearchStatus status_ = TSearchStatus::NotStarted;
  // Read by the searches' delivery steps on their workers.
  std::atomic<uint32_t> generation_{0};
  NavigableItems results_;
  std::shared_ptr<INavigableItem> no_results_;
  TQuickOpenHandler* active_ = nullptr;
  std::shared_ptr<halvik::ICancellationTokenSource> search_source_;
  std::shared_ptr<ITask<NavigableItems>> search_;
  std::shared_ptr<halvik::ITask<>> delivery_;
  std::shared_ptr<INavigableItem> selected_;
  std::vector<TSessionItem> sessions_;
  std::string parent_query_;
  bool auto_preview_ = true;
  bool include_external_ = false;
  bool is_previewing_ = false;
  bool accepted_ = false;
};

}  // namespace corvane
