/*
 * Keeps command handlers in a list in registration order and runs one by its id. Both registration
 * overloads wrap their argument in a handler and pass it to add, which stores the entry and hands
 * back a disposer that later takes an entry of that id out again. Lookup, execution and removal
 * scan from the front, so they agree on which of several equal ids is meant.
 */
#include "kit/commanding.h"

#include <algorithm>

namespace ambrel {

namespace {
// Unregisters its id with the first Dispose only: a registration undone
// twice must not take a second entry of the same id.
class TCommandDisposer final : public IDisposable {
public:
  TCommandDisposer(std::shared_ptr<ICommandServiceInternal> service, TCommandId id)
      : service_(std::move(service)), id_(std::move(id)) {}
  void Dispose() override {
    // Moving the pointer out leaves the field null, which makes a second call do nothing and ends
    // this object's hold on the service.
    if (auto service = std::move(service_)) service->UnregisterCommand(id_);
  }

private:
  std::shared_ptr<ICommandServiceInternal> service_;
  TCommandId id_;
};
}  // namespace

std::string TCommandService::GetCommand(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return {};
  return entries_[static_cast<size_t>(index)].id;
}

Disposable TCommandService::add(std::string_view command, std::shared_ptr<TCommandHandler> handler) {
  entries_.push_back({TCommandId(command), std::move(handler)});
  // shared_from_this needs the service to be owned by a shared_ptr already, as
  // CreateCommandService ensures; the disposer then keeps the service alive until it is disposed.
  return std::make_shared<TCommandDisposer>(
      std::static_pointer_cast<ICommandServiceInternal>(shared_from_this()), TCommandId(command));
}

Disposable TCommandService::RegisterCommand(std::string_view command, TProc action) {
  return add(command, std::make_shared<TDelegatedHandler>(std::move(action)));
}

Disposable TCommandService::RegisterCommand(std::string_view command, const std::shared_ptr<ide::Action>& action) {
  return add(command, std::make_shared<TActionHandler>(action));
}

const TCommandService::Entry* TCommandService::find(std::string_view command) const {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return ide::SameText(e.id, command); });
  return it == entries_.end() ? nullptr : &*it;
}

bool TCommandService::ContainsCommand(std::string_view command) const { return find(command) != nullptr; }

void TCommandService::ExecuteCommand(std::string_view command) {
  const Entry* entry = find(command);
  if (!entry) return;
  // The handler may unregister its own command while it runs.
  std::shared_ptr<TCommandHandler> handler = entry->handler;
  handler->Execute();
}

void TCommandService::UnregisterCommand(std::string_view command) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return ide::SameText(e.id, command); });
  // Erases one entry at most, so a later entry with the same id becomes the one that runs.
  if (it != entries_.end()) entries_.erase(it);
}

std::shared_ptr<ICommandService> CreateCommandService() { return std::make_shared<TCommandService>(); }

}  // namespace ambrel
