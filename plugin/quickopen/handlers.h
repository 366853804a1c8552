#pragma once
// Quick open answers with one handler at a time, picked by the query's
// prefix; the registry holds them all and adds the help handler, which
// lists the others.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "features/navigable_items.h"
#include "foundation/threading.h"
#include "ide/ide.h"

namespace corvane {

using halvik::ITask;
using halvik::TCancellationToken;
using ResultsTask = std::shared_ptr<ITask<NavigableItems>>;

// A task that has already run to completion with its result.
ResultsTask CompletedResults(NavigableItems items);
// A task started on the pool that runs `work`. The work checks the caller's
// token itself, so a cancelled search always ends with EOperationCanceled.
ResultsTask StartedResults(std::function<NavigableItems()> work);

class TQuickOpenHandler {
public:
  TQuickOpenHandler(std::string name, std::string prefix, std::string description)
      : Name(std::move(name)), Prefix(std::move(prefix)), Description(std::move(description)) {}
  virtual ~TQuickOpenHandler() = default;

  virtual bool AutoSelectsFirstItem() { return false; }
  virtual void Enter() {}
  virtual void Leave(bool /*is_opened*/) {}
  virtual void Preview(const std::shared_ptr<INavigableItem>& /*item*/) {}
  // Main thread; the view model never waits for the task. A cancelled
  // search ends at once, even while it waits for the server, and a handler
  // whose searches share items orders them on their workers.
  virtual ResultsTask GetResultsAsync(const std::string& query, bool include_external_items,
                                      TCancellationToken token) = 0;

  // The query after the prefix when it starts with it (ignoring case),
  // then without leading white space.
  std::string StripPrefix(std::string_view query) const;

  const std::string Name;
  const std::string Prefix;
  const std::string Description;
};

class TQuickOpenHandlerRegistry;

class TQuickOpenHelpHandler final : public TQuickOpenHandler {
public:
  explicit TQuickOpenHelpHandler(const TQuickOpenHandlerRegistry& registry)
      : TQuickOpenHandler("Help", "?", "Help"), registry_(registry) {}
  bool AutoSelectsFirstItem() override { return true; }
  // One row per other handler: its prefix, highlighted, and its description.
  void Enter() override;
  // The rows of the last Enter, whatever the query.
  ResultsTask GetResultsAsync(const std::string& query, bool include_external_items,
                              TCancellationToken token) override;

private:
  const TQuickOpenHandlerRegistry& registry_;
  NavigableItems items_;
};

class TQuickOpenHandlerRegistry {
public:
  // The handlers stay their owner's; the help handler is appended last.
  explicit TQuickOpenHandlerRegistry(std::vector<TQuickOpenHandler*> handlers);
  TQuickOpenHandlerRegistry(const TQuickOpenHandlerRegistry&) = delete;
  TQuickOpenHandlerRegistry& operator=(const TQuickOpenHandlerRegistry&) = delete;

  const std::vector<TQuickOpenHandler*>& Handlers() const { return handlers_; }
  TQuickOpenHandler* HelpHandler() const { return help_.get(); }
  // The first handler of that name, ignoring case; null when none.
  TQuickOpenHandler* FindByName(std::string_view name) const;
  // The longest non-empty prefix the query starts with, ignoring case; the
  // first of equally long ones; null when none.
  TQuickOpenHandler* FindByPrefix(std::string_view query) const;

private:
  std::unique_ptr<TQuickOpenHelpHandler> help_;
  std::vector<TQuickOpenHandler*> handlers_;
};

// Symbols of the current editor, asked of each provider in turn.
class IEditorSymbolProvider {
public:
  virtual ~IEditorSymbolProvider() = default;
  virtual bool CanHandle(const std::shared_ptr<ide::IOTAEditor>& editor) = 0;
  virtual void BeginPreview() = 0;
  virtual void Preview(const std::shared_ptr<INavigableItem>& item) = 0;
  virtual void EndPreview(bool is_opened) = 0;
  virtual ResultsTask GetResultsAsync(const std::shared_ptr<ide::IOTAEditor>& editor, const std::string& query,
                                      bool include_external_items, TCancellationToken token) = 0;
};

}  // namespace corvane
