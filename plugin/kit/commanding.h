/*
 * Declares the command service, the handlers it stores and the two interfaces it is reached
 * through. A registration turns a procedure or an IDE action into a handler, and executing an id
 * finds its entry and calls that handler. The returned Disposable is the way back: it calls the
 * internal interface to remove an entry.
 */
#pragma once
// Commands by string id: one place that runs the handler of an id. Ids
// compare ignoring ASCII case; registering an id twice keeps both entries
// and the first one wins.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide.h"
#include "kit/disposing.h"

namespace ambrel {

using TCommandId = std::string;
using TProc = std::function<void()>;

class TCommandHandler {
public:
  virtual ~TCommandHandler() = default;
  virtual void Execute() = 0;
};

// Runs an IDE action; holds it without keeping it alive.
class TActionHandler final : public TCommandHandler {
public:
  explicit TActionHandler(std::weak_ptr<ide::Action> action) : action_(std::move(action)) {}
  void Execute() override {
    // The lock holds the action for the length of the call; once the action is gone, the command
    // stays registered but does nothing.
    if (auto action = action_.lock()) action->Execute();
  }

private:
  std::weak_ptr<ide::Action> action_;
};

class TDelegatedHandler final : public TCommandHandler {
public:
  explicit TDelegatedHandler(TProc proc) : proc_(std::move(proc)) {}
  void Execute() override {
    // Calling an empty std::function would throw, so a command registered without a procedure is a
    // no-op.
    if (proc_) proc_();
  }

private:
  TProc proc_;
};

class ICommandService {
public:
  virtual ~ICommandService() = default;
  virtual int GetCommandCount() const = 0;
  // The index is a position in registration order and shifts down when an earlier entry is
  // removed, so it should not be kept across changes.
  virtual std::string GetCommand(int index) const = 0;
  virtual Disposable RegisterCommand(std::string_view command, TProc action) = 0;
  virtual Disposable RegisterCommand(std::string_view command, const std::shared_ptr<ide::Action>& action) = 0;
  virtual bool ContainsCommand(std::string_view command) const = 0;
  virtual void ExecuteCommand(std::string_view command) = 0;
};

// Removal is kept apart from ICommandService, so holders of that interface undo a registration
// through its Disposable.
class ICommandServiceInternal {
public:
  virtual ~ICommandServiceInternal() = default;
  virtual void UnregisterCommand(std::string_view command) = 0;
};

class TCommandService final : public ICommandService,
                              public ICommandServiceInternal,
                              public std::enable_shared_from_this<TCommandService> {
public:
  int GetCommandCount() const override { return static_cast<int>(entries_.size()); }
  // Empty for an index out of range.
  std::string GetCommand(int index) const override;
  Disposable RegisterCommand(std::string_view command, TProc action) override;
  Disposable RegisterCommand(std::string_view command, const std::shared_ptr<ide::Action>& action) override;
  bool ContainsCommand(std::string_view command) const override;
  void ExecuteCommand(std::string_view command) override;
  void UnregisterCommand(std::string_view command) override;

private:
  struct Entry {
    TCommandId id;
    std::shared_ptr<TCommandHandler> handler;
  };
  Disposable add(std::string_view command, std::shared_ptr<TCommandHandler> handler);
  const Entry* find(std::string_view command) const;

  // Order matters: the first entry with a matching id is the one found, and duplicates count
  // separately in GetCommandCount.
  std::vector<Entry> entries_;
};

std::shared_ptr<ICommandService> CreateCommandService();

}  // namespace ambrel
