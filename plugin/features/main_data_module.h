#pragma once
// The plug-in's actions, in three lists, and the "Corvane" menu built over
// them; the command ids under which the actions run and the default key
// bindings.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide.h"
#include "kit/key_binding.h"

namespace corvane {

class TCorvaneMainDataModule {
public:
  TCorvaneMainDataModule();
  // The symbol actions' update events point at this module.
  TCorvaneMainDataModule(const TCorvaneMainDataModule&) = delete;
  TCorvaneMainDataModule& operator=(const TCorvaneMainDataModule&) = delete;

  // Null for an unknown name ("actGoToFile", ...).
  std::shared_ptr<ide::Action> FindAction(std::string_view name) const;

  std::shared_ptr<ide::ActionList> GlobalActions;
  std::shared_ptr<ide::ActionList> SymbolActions;
  std::shared_ptr<ide::ActionList> MainActions;
  // The items of the top-level "Corvane" menu; a separator is captioned "-".
  std::shared_ptr<ide::MenuItem> AddInMainMenu;
  // "Navigate to...": the symbol commands popped up at the caret.
  std::shared_ptr<ide::MenuItem> NavigateToPopupMenu;
  // Whether the symbol actions apply to the focused control; each update of
  // a symbol action shows or hides it by the answer (hidden when unset).
  std::function<bool()> ShowSymbolActions;
};

// The shell's "open" on a folder; when it fails, a message with the path,
// the error code and the system's text for it.
void OpenPath(const std::string& path);

struct TCommandAction {
  std::string_view Command;
  std::string_view Action;
};
// The commands registered with the key-binding service, in registration order.
const std::vector<TCommandAction>& CommandActions();

// The built-in shortcuts, in the order they are registered.
std::vector<ambrel::TKeyBinding> DefaultKeyBindings();

}  // namespace corvane
