/*
 * Turns a quick open query into rows by way of one handler at a time. The registry finds a handler
 * by name or by the longest prefix the query starts with, and the handler answers with a task that
 * is either finished from the outset or started on the pool. The help handler copies what it needs
 * from the registry's list in Enter and serves those rows from GetResultsAsync, so Enter has to
 * run first.
 */
#include "quickopen/handlers.h"

#include <algorithm>

#include "foundation/utils.h"
#include "host/ascii.h"
#include "quickopen/items.h"

namespace corvane {

namespace {

// Wraps a result known up front: the waits overridden here return true at once, even for a
// cancelled token, and Start throws because nothing is left to run.
class CompletedTask final : public ITask<NavigableItems> {
public:
  explicit CompletedTask(NavigableItems items) : items_(std::move(items)) {}
  halvik::TTaskStatus GetStatus() const override { return halvik::TTaskStatus::RanToCompletion; }
  std::shared_ptr<halvik::EAggregateException> GetException() const override { return nullptr; }
  void Start() override { throw halvik::EInvalidOperation("Start"); }
  using ITask<void>::Wait;
  bool Wait(uint32_t) override { return true; }
  bool WaitForCompletion(std::chrono::milliseconds) const override { return true; }
  bool WaitForCompletion(std::chrono::milliseconds, const halvik::TCancellationToken&) const override { return true; }
  // Returns a copy, so the result can be fetched repeatedly.
  NavigableItems GetResult() override { return items_; }

private:
  const NavigableItems items_;
};

}  // namespace

ResultsTask CompletedResults(NavigableItems items) { return std::make_shared<CompletedTask>(std::move(items)); }

ResultsTask StartedResults(std::function<NavigableItems()> work) {
  auto task = halvik::TTask<NavigableItems>::Create(std::move(work));
  task->Start();
  return task;
}

// With the prefix "?", the query "?  abc" gives "abc"; without the prefix a query loses only its
// leading blanks.
std::string TQuickOpenHandler::StripPrefix(std::string_view query) const {
  if (host::StartsTextAscii(query, Prefix)) query.remove_prefix(Prefix.size());
  // TrimLeft: every control character and the space.
  size_t i = 0;
  while (i < query.size() && static_cast<unsigned char>(query[i]) <= ' ') ++i;
  return std::string(query.substr(i));
}

void TQuickOpenHelpHandler::Enter() {
  items_.clear();
  for (TQuickOpenHandler* handler : registry_.Handlers()) {
    if (handler == this) continue;
    const std::string& prefix = handler->Prefix;
    auto item = std::make_shared<THelpItem>(prefix, prefix == "..." ? "" : prefix, handler->Description);
    // Highlights the whole prefix, measured in UTF-16 units rather than UTF-8 bytes.
    item->SetNameMatches({{0, static_cast<int>(halvik::Utf8ToUtf16(prefix).size())}});
    items_.push_back(std::move(item));
  }
}

ResultsTask TQuickOpenHelpHandler::GetResultsAsync(const std::string&, bool, TCancellationToken) {
  return CompletedResults(items_);
}

// The help handler is built before the list it will read, so its constructor may only store the
// reference.
TQuickOpenHandlerRegistry::TQuickOpenHandlerRegistry(std::vector<TQuickOpenHandler*> handlers)
    : help_(std::make_unique<TQuickOpenHelpHandler>(*this)), handlers_(std::move(handlers)) {
  handlers_.push_back(help_.get());
}

TQuickOpenHandler* TQuickOpenHandlerRegistry::FindByName(std::string_view name) const {
  for (TQuickOpenHandler* handler : handlers_)
    if (host::SameTextAscii(handler->Name, name)) return handler;
  return nullptr;
}

TQuickOpenHandler* TQuickOpenHandlerRegistry::FindByPrefix(std::string_view query) const {
  TQuickOpenHandler* best = nullptr;
  for (TQuickOpenHandler* handler : handlers_) {
    const std::string& prefix = handler->Prefix;
    if (prefix.empty() || !host::StartsTextAscii(query, prefix)) continue;
    // With "#" and "##" registered, "##x" picks "##".
    if (!best || prefix.size() > best->Prefix.size()) best = handler;
  }
  return best;
}

}  // namespace corvane
