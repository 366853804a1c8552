/*
 * Keeps a working copy of the command shortcuts that the user edits and that Save writes to the
 * options. Load fills commands_ with the defaults, overrides_ with the user's own keys and nodes_
 * with the sorted rows to display. The editing methods change a node and overrides_ together and
 * set modified_, without which Save does nothing. visible_ runs parallel to nodes_, and selected_
 * and editing_ are indexes into both. The search box reaches ApplyFilter through the delay
 * handler, and its navigation keys move the selection or start an edit.
 */
#include "features/shortcuts_page.h"

#include <algorithm>

#include "foundation/utils.h"
#include "host/ascii.h"

namespace corvane {

namespace {

struct Services {
  std::shared_ptr<ambrel::IKeyBindingService> keyBindings;
  std::shared_ptr<ambrel::ICommandService> commands;
};
// One instance shared by all pages, created on first use and filled by SetShortcutsPageServices.
Services& services() {
  static Services s;
  return s;
}

int CompareText(std::string_view a, std::string_view b) { return host::CompareTextAscii(a, b); }

TShortCut defaultShortCut(const TCommandId& command) {
  auto& keys = services().keyBindings;
  // Without the service the default is 0, the same value RemoveShortcut stores for "no key".
  return keys ? keys->GetDefaultShortCut(command) : 0;
}

}  // namespace

std::string VclShortCutToText(TShortCut shortCut) {
  // Only the low byte names the key; the modifier bits are added below in a fixed order. A key
  // without a name gives an empty text even when modifiers are set.
  std::string name = ambrel::ShortCutToText(static_cast<TShortCut>(shortCut & 0xFF));
  if (name.empty()) return {};
  std::string modifiers;
  if (shortCut & ide::kShift) modifiers += "Shift+";
  if (shortCut & ide::kCtrl) modifiers += "Ctrl+";
  if (shortCut & ide::kAlt) modifiers += "Alt+";
  return modifiers + name;
}

TShortCut VclTextToShortCut(std::string_view text) { return ambrel::TextToShortCut(text); }

void SetShortcutsPageServices(std::shared_ptr<ambrel::IKeyBindingService> keyBindings,
                              std::shared_ptr<ambrel::ICommandService> commands) {
  services() = {std::move(keyBindings), std::move(commands)};
}

TfrmShortcutsOptions::TfrmShortcutsOptions(host::MainLoop& loop) : changeDelay_(loop) {
  // Both handlers get a pointer to SearchEdit, which is declared before them and so is destroyed
  // after them. Their callbacks capture this, so the page must not move.
  navigationKeys_.SetControl(&SearchEdit);
  navigationKeys_.OnNavigationKey = [this](void*, uint16_t key, bool& handled) { navigationKey(key, handled); };
  changeDelay_.SetEdit(&SearchEdit);
  changeDelay_.OnDelayedChange = [this](void*) { ApplyFilter(SearchEdit.Text()); };
}

void TfrmShortcutsOptions::Load() {
  // Without options the list stays empty and each command shows its default.
  overrides_.clear();
  if (auto options = PageOptions()) {
    const auto& bindings = options->KeyBindings();
    for (int i = 0; i < bindings.GetCount(); ++i)
      setOverride(bindings.GetItems(i).Command(), bindings.GetItems(i).Key());  // a later one wins
  }
  commands_.clear();
  if (auto& commands = services().commands)
    for (int i = 0; i < commands->GetCommandCount(); ++i) {
      TCommandId id = commands->GetCommand(i);
      commands_.emplace_back(id, VclShortCutToText(defaultShortCut(id)));
    }
  nodes_.clear();
  // An override whose command is not in the service's list gets no node, but it stays in
  // overrides_ so that Save writes it back.
  for (const auto& [id, original] : commands_) {
    TNodeData node{id, id, original, original, false};
    for (const auto& [command, key] : overrides_)
      if (ide::SameText(command, id)) {
        node.Shortcut = VclShortCutToText(key);
        node.Modified = true;
      }
    nodes_.push_back(std::move(node));
  }
  // Only nodes_ is sorted; commands_ keeps the service's order, which Save relies on.
  std::stable_sort(nodes_.begin(), nodes_.end(),
                   [](const TNodeData& a, const TNodeData& b) { return CompareText(a.Caption, b.Caption) < 0; });
  visible_.assign(nodes_.size(), true);
  selected_ = nodes_.empty() ? -1 : 0;
  editing_ = -1;
}

void TfrmShortcutsOptions::Save() {
  if (!modified_) return;
  auto options = PageOptions();
  // modified_ stays set here, so a later Save tries again.
  if (!options) return;
  // The command list's order first, then bindings of commands not listed.
  std::vector<TCorvaneOptions::TCommandShortCut> pairs;
  // Marks the overrides written by the first loop, so the second adds just the rest and none
  // appears twice.
  std::vector<bool> taken(overrides_.size(), false);
  for (const auto& [id, original] : commands_)
    for (size_t i = 0; i < overrides_.size(); ++i)
      if (!taken[i] && ide::SameText(overrides_[i].first, id)) {
        pairs.push_back(overrides_[i]);
        taken[i] = true;
      }
  for (size_t i = 0; i < overrides_.size(); ++i)
    if (!taken[i]) pairs.push_back(overrides_[i]);
  // A command that was reset has no entry in pairs, so its old binding has to be cleared before
  // the new ones are set.
  options->KeyBindings().Clear();
  options->SetKeyBindings(pairs);
  options->Save();
  modified_ = false;
}

int TfrmShortcutsOptions::VisibleCount() const {
  return static_cast<int>(std::count(visible_.begin(), visible_.end(), true));
}

int TfrmShortcutsOptions::FindNode(std::string_view command) const {
  for (size_t i = 0; i < nodes_.size(); ++i)
    if (ide::SameText(nodes_[i].CommandId, command)) return static_cast<int>(i);
  return -1;
}

bool TfrmShortcutsOptions::ChangeShortcut() {
  if (selected_ < 0 || Editing()) return false;
  editing_ = selected_;
  return true;
}

void TfrmShortcutsOptions::AcceptEdit(TShortCut key) {
  if (!Editing()) return;
  // The node is taken before editing_ is cleared, since editing_ is its index.
  TNodeData& node = nodes_[static_cast<size_t>(editing_)];
  editing_ = -1;
  // Compares keys, not texts, by parsing the default's text back into a key.
  node.Modified = key != VclTextToShortCut(node.OriginalShortcut);
  node.Shortcut = VclShortCutToText(key);
  shortcutChanged(node.CommandId, key);
}

void TfrmShortcutsOptions::RemoveShortcut() {
  // During an edit the action only ends the edit; the stored shortcut stays until the action runs
  // again.
  if (Editing()) {
    CancelEdit();
    return;
  }
  if (selected_ < 0) return;
  TNodeData& node = nodes_[static_cast<size_t>(selected_)];
  modified_ = true;
  node.Shortcut.clear();
  // A command that has no default shortcut does not count as modified when its key is removed.
  node.Modified = VclTextToShortCut(node.OriginalShortcut) != 0;
  // Key 0 is stored as an override; merely dropping the entry would bring the default back.
  setOverride(node.CommandId, 0);
}

void TfrmShortcutsOptions::ResetShortcut() {
  if (Editing()) {
    CancelEdit();
    return;
  }
  if (selected_ < 0) return;
  TNodeData& node = nodes_[static_cast<size_t>(selected_)];
  modified_ = true;
  node.Shortcut = node.OriginalShortcut;
  node.Modified = false;
  removeOverride(node.CommandId);
}

void TfrmShortcutsOptions::shortcutChanged(const TCommandId& command, TShortCut key) {
  modified_ = true;
  // A key equal to the default needs no entry, so choosing the default again also drops an earlier
  // override.
  if (key == defaultShortCut(command))
    removeOverride(command);
  else
    setOverride(command, key);
}

void TfrmShortcutsOptions::setOverride(const TCommandId& command, TShortCut key) {
  // Replacing in place keeps one entry per command and its position.
  for (auto& [id, k] : overrides_)
    if (ide::SameText(id, command)) {
      k = key;
      return;
    }
  overrides_.emplace_back(command, key);
}

void TfrmShortcutsOptions::removeOverride(const TCommandId& command) {
  std::erase_if(overrides_, [&](const auto& o) { return ide::SameText(o.first, command); });
}

bool TfrmShortcutsOptions::matches(const TNodeData& node) const {
  // All words must match the same text. With caption "GoToFile" and shortcut "Ctrl+P", the filter
  // "go ctrl" finds nothing, because each text matches only one of the words.
  auto all_match = [&](const std::string& text) {
    std::u16string t = halvik::Utf8ToUtf16(text);
    halvik::TPatternMatch m;
    for (const auto& matcher : matchers_)
      if (!matcher.Match(t, m)) return false;
    return true;
  };
  return all_match(node.Caption) || (!node.Shortcut.empty() && all_match(node.Shortcut));
}

void TfrmShortcutsOptions::ApplyFilter(const std::u16string& text) {
  // An unchanged text neither cancels an edit nor moves the selection.
  if (text == filter_) return;
  CancelEdit();
  filter_ = text;
  matchers_.clear();
  // Serves only to split the filter into words; each word then gets a matcher of its own.
  halvik::TPatternMatcher whole(filter_, " .");
  for (const std::u16string& word : whole.Words())
    if (!word.empty()) matchers_.emplace_back(word, " .");
  int first = -1;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    visible_[i] = matchers_.empty() || matches(nodes_[i]);
    if (visible_[i] && first < 0 && !matchers_.empty()) first = static_cast<int>(i);
  }
  // An empty filter, or one without matches, leaves the selection where it was.
  if (first >= 0) selected_ = first;
}

void TfrmShortcutsOptions::selectStep(int step) {
  // Skips hidden nodes and stops at the ends: with only nodes 0 and 3 visible, a step of 1 goes
  // from 0 to 3, and from 3 nowhere.
  for (int i = selected_ + step; i >= 0 && i < static_cast<int>(nodes_.size()); i += step)
    if (visible_[static_cast<size_t>(i)]) {
      selected_ = i;
      return;
    }
}

void TfrmShortcutsOptions::navigationKey(uint16_t key, bool& handled) {
  // Virtual key codes: 13 is Enter, 27 Escape, 38 Up and 40 Down. Any other key returns before
  // handled is set.
  switch (key) {
    case 13: ChangeShortcut(); break;
    case 27: SearchEdit.SetText(u""); break;
    case 38: selectStep(-1); break;
    case 40: selectStep(1); break;
    default: return;
  }
  handled = true;
}

}  // namespace corvane
