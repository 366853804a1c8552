#pragma once
// The "Shortcuts" options page without its form: every command with its
// shortcut, changed, removed or reset in a working copy that becomes the
// user's key bindings when the dialog is confirmed, and a search that
// filters the list as the user types.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/options.h"
#include "features/vcl_helpers.h"
#include "foundation/pattern_matching.h"
#include "host/main_loop.h"
#include "kit/commanding.h"
#include "kit/key_binding.h"

namespace corvane {

// The framework's shortcut texts: "Shift+", "Ctrl+", "Alt+" in that order;
// parsing takes the modifiers in any order.
std::string VclShortCutToText(TShortCut shortCut);
TShortCut VclTextToShortCut(std::string_view text);

// The services the page reaches; set before the page is registered.
void SetShortcutsPageServices(std::shared_ptr<ambrel::IKeyBindingService> keyBindings,
                              std::shared_ptr<ambrel::ICommandService> commands);

struct TNodeData {
  TCommandId CommandId;
  std::string Caption;
  std::string Shortcut;
  std::string OriginalShortcut;
  bool Modified = false;  // the shortcut differs from the default: shown bold
};

class TfrmShortcutsOptions final : public TBaseOptionsFrame {
public:
  explicit TfrmShortcutsOptions(host::MainLoop& loop);

  void Load() override;
  // Only after a change: the overrides become the user's key bindings and
  // Settings.ini is written.
  void Save() override;

  // The list in display order (by command id, ignoring case).
  const std::vector<TNodeData>& Nodes() const { return nodes_; }
  bool IsVisible(int node) const { return visible_.at(static_cast<size_t>(node)); }
  int VisibleCount() const;
  // -1 when none.
  int Selected() const { return selected_; }
  int FindNode(std::string_view command) const;
  void Select(int node) { selected_ = node; }

  // The actions. Change starts editing the selected node's shortcut;
  // AcceptEdit stores the key the user pressed.
  bool ChangeShortcut();
  bool Editing() const { return editing_ >= 0; }
  void AcceptEdit(TShortCut key);
  void CancelEdit() { editing_ = -1; }
  void RemoveShortcut();
  void ResetShortcut();

  // The search box, filtered 300 ms after the last change.
  halvik::TEdit SearchEdit;
  const std::u16string& Filter() const { return filter_; }
  void ApplyFilter(const std::u16string& text);

private:
  void shortcutChanged(const TCommandId& command, TShortCut key);
  void setOverride(const TCommandId& command, TShortCut key);
  void removeOverride(const TCommandId& command);
  void navigationKey(uint16_t key, bool& handled);
  bool matches(const TNodeData& node) const;
  void selectStep(int step);

  halvik::TNavigationKeyHandler navigationKeys_;
  halvik::TEditChangeDelayHandler changeDelay_;
  std::vector<std::pair<TCommandId, std::string>> commands_;  // id, default text
  std::vector<std::pair<TCommandId, TShortCut>> overrides_;
  std::u16string filter_;
  std::vector<halvik::TPatternMatcher> matchers_;  // one per word of the filter
  std::vector<TNodeData> nodes_;
  std::vector<bool> visible_;
  int selected_ = -1;
  int editing_ = -1;
  bool modified_ = false;
};

}  // namespace corvane
