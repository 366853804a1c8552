#pragma once
// Shortcuts mapped to command ids in two tiers: the defaults the plug-in
// registers and the user's bindings, a user binding for a command hiding
// that command's defaults. Keys arrive through the IDE's keyboard binding
// (keys typed in the code editor) and through a hook on the main form's
// shortcut event (global bindings everywhere else).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide.h"
#include "kit/commanding.h"
#include "kit/disposing.h"

namespace ambrel {

using ide::TShortCut;
using TShortCutArray = std::vector<TShortCut>;

// "Ctrl+", "Shift+" and "Alt+" in that order before the key's name, so all
// three give "Alt+Shift+Ctrl+X"; empty when the key has no name.
std::string ShortCutToText(TShortCut shortCut);
// Modifiers in any order and case ("^" is Ctrl), then a key name; 0 when
// no key is named.
TShortCut TextToShortCut(std::string_view text);

// Where a binding applies; empty means everywhere.
using TKeyBindingContext = std::function<bool()>;

class TKeyBinding {
public:
  TKeyBinding(TShortCut key, std::string_view command, TKeyBindingContext when = {})
      : key_(key), command_(command), when_(std::move(when)) {}
  TKeyBinding(std::string_view key, std::string_view command, TKeyBindingContext when = {})
      : TKeyBinding(TextToShortCut(key), command, std::move(when)) {}

  TShortCut Key() const { return key_; }
  const TCommandId& Command() const { return command_; }
  const TKeyBindingContext& When() const { return when_; }
  bool IsGlobal() const { return !when_; }
  bool IsApplicable() const { return !when_ || when_(); }
  void AssignTo(TKeyBinding& dest) const { dest = *this; }

private:
  TShortCut key_;
  TCommandId command_;
  TKeyBindingContext when_;
};

class IKeyBindingList {
public:
  virtual ~IKeyBindingList() = default;
  virtual int GetCount() const = 0;
  virtual const TKeyBinding& GetItems(int index) const = 0;
  virtual void Add(TKeyBinding item) = 0;
  virtual void Clear() = 0;
};

class TKeyBindingList final : public IKeyBindingList {
public:
  int GetCount() const override { return static_cast<int>(items_.size()); }
  const TKeyBinding& GetItems(int index) const override { return items_.at(static_cast<size_t>(index)); }
  void Add(TKeyBinding item) override { items_.push_back(std::move(item)); }
  void Clear() override { items_.clear(); }

private:
  std::vector<TKeyBinding> items_;
};

class IKeyBindingProvider : public IDisposable {
public:
  virtual TShortCutArray GetShortCuts() = 0;
  virtual bool IsShortCut(TShortCut shortCut) = 0;
};

class IKeyBindingService : public IKeyBindingProvider {
public:
  virtual void AddDefaultKeyBinding(const TKeyBinding& binding) = 0;
  virtual void AddDefaultKeyBindings(const std::vector<TKeyBinding>& bindings) = 0;
  virtual void RegisterAction(const std::shared_ptr<ide::Action>& action, std::string_view command) = 0;
  virtual void SetUserKeyBindings(const IKeyBindingList& bindings) = 0;
  virtual TShortCut GetShortCut(std::string_view command) = 0;
  virtual TShortCut GetDefaultShortCut(std::string_view command) = 0;
  virtual TCommandId GetCommand(TShortCut shortCut) = 0;
};

// Hooks the main form's shortcut event while the IDE has a main form; the
// hook is removed by Dispose.
std::shared_ptr<IKeyBindingService> CreateKeyBindingService(std::shared_ptr<ICommandService> commands);

// True while the code editor's control has the focus.
bool IsEditorActive();

}  // namespace ambrel
