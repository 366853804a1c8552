/*
 * Turns keys into commands, and shortcuts into text and back. The service looks a key up in the
 * user table, then in the defaults not overridden there, checks the binding's context and runs the
 * command. Both ways in meet in IsShortCut: the keyboard binding calls it directly, the main form
 * hook through OnShortCut. Defaults belong in place before RegisterAction, which copies the
 * current key into the action; after that only SetUserKeyBindings refreshes it.
 */
#include "kit/key_binding.h"

#include <algorithm>
#include <array>
#include "host/ascii.h"

namespace ambrel {

namespace {

// Names of the keys outside the fixed table, as a US keyboard layout gives
// them, so that texts do not depend on the user's layout.
struct KeyName {
  uint8_t key;
  const char* name;
};
constexpr KeyName kLayoutNames[] = {
    {16, "Shift"},      {17, "Ctrl"},        {18, "Alt"},      {19, "Pause"},     {20, "Caps Lock"},
    {93, "Application"}, {96, "Num 0"},      {97, "Num 1"},    {98, "Num 2"},     {99, "Num 3"},
    {100, "Num 4"},     {101, "Num 5"},      {102, "Num 6"},   {103, "Num 7"},    {104, "Num 8"},
    {105, "Num 9"},     {106, "Num *"},      {107, "Num +"},   {109, "Num -"},    {110, "Num Del"},
    {111, "Num /"},     {144, "Num Lock"},   {145, "Scroll Lock"}, {186, ";"},    {187, "="},
    {188, ","},         {189, "-"},          {190, "."},       {191, "/"},        {192, "`"},
    {219, "["},         {220, "\\"},         {221, "]"},       {222, "'"},
};

std::string key_name(uint8_t key) {
  switch (key) {
    case 8: return "BkSp";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case 32: return "Space";
    case 33: return "PgUp";
    case 34: return "PgDn";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 45: return "Ins";
    case 46: return "Del";
    default: break;
  }
  // The codes of digits and capital letters are their ASCII values. The function keys below run
  // from F1 to F24, so 116 gives 116 - 111, or F5.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  if (key >= 112 && key <= 135) return "F" + std::to_string(key - 111);
  for (const KeyName& k : kLayoutNames)
    if (k.key == key) return k.name;
  return {};
}

bool strip_prefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size() || !ide::SameText(text.substr(0, prefix.size()), prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// One binding per command, kept sorted by the folded id.
class BindingTable {
public:
  // False when the command has a binding already.
  bool add(const TKeyBinding& binding) {
    auto it = lower(binding.Command());
    // lower gives the first id not below the new one, so an equal id can only sit there. The first
    // binding for a command stays and later ones are refused.
    if (it != items_.end() && ide::SameText(it->Command(), binding.Command())) return false;
    items_.insert(it, binding);
    return true;
  }
  const TKeyBinding* find(std::string_view command) const {
    auto it = lower(command);
    return it != items_.end() && ide::SameText(it->Command(), command) ? &*it : nullptr;
  }
  const std::vector<TKeyBinding>& items() const { return items_; }
  void clear() { items_.clear(); }

private:
  static bool less(std::string_view a, std::string_view b) {
    return host::CompareTextAscii(a, b) < 0;
  }
  std::vector<TKeyBinding>::const_iterator lower(std::string_view command) const {
    return std::lower_bound(items_.begin(), items_.end(), command,
                            [](const TKeyBinding& b, std::string_view c) { return less(b.Command(), c); });
  }
  std::vector<TKeyBinding> items_;
};

class TFormShortCutEventHook final : public IDisposable {
public:
  TFormShortCutEventHook(ide::Form* form, std::function<bool(ide::TWMKey&, bool&)> handler)
      : form_(form), previous_(form->OnShortCut) {
    // This handler runs first, and the one found on the form gets the key only if it is still
    // unhandled. The closure holds that earlier handler itself, so the chain works after the hook
    // object is gone.
    own_ = std::make_shared<std::function<void(ide::TWMKey&, bool&)>>(
        [handler = std::move(handler), previous = previous_](ide::TWMKey& msg, bool& handled) {
          handler(msg, handled);
          if (!handled && previous && *previous) (*previous)(msg, handled);
        });
    form_->OnShortCut = own_;
  }
  ~TFormShortCutEventHook() override { Dispose(); }

  void Dispose() override {
    // If another handler was installed on top since, putting the old one back would cut it off, so
    // the event is left alone.
    if (form_ && form_->OnShortCut == own_) form_->OnShortCut = previous_;
    form_ = nullptr;
  }

private:
  ide::Form* form_;
  ide::TShortCutEvent previous_;
  ide::TShortCutEvent own_;
};

class TKeyBindingService final : public IKeyBindingService,
                                 public std::enable_shared_from_this<TKeyBindingService> {
public:
  explicit TKeyBindingService(std::shared_ptr<ICommandService> commands) : commands_(std::move(commands)) {}
  ~TKeyBindingService() override { Dispose(); }

  void HookMainForm() {
    ide::Ide* services = ide::BorlandIDEServices();
    ide::Form* form = services ? services->MainForm() : nullptr;
    if (!form) return;
    // weak_from_this yields a usable pointer only once a shared_ptr owns the service, so this
    // cannot run in the constructor. A hook still in the event after the service is gone leaves
    // the key unhandled.
    std::weak_ptr<TKeyBindingService> weak = weak_from_this();
    hook_ = std::make_shared<TFormShortCutEventHook>(form, [weak](ide::TWMKey& msg, bool& handled) {
      auto self = weak.lock();
      return self && self->OnShortCut(msg, handled);
    });
  }

  void Dispose() override {
    if (hook_) hook_->Dispose();
  }

  TShortCutArray GetShortCuts() override {
    TShortCutArray keys;
    for (int i = 0, n = commands_->GetCommandCount(); i < n; ++i)
      if (TShortCut key = GetShortCut(commands_->GetCommand(i))) keys.push_back(key);
    return keys;
  }

  // Despite its name this runs the command. Only the first binding found counts: if its context
  // does not hold, the answer is false and no other binding of the key is tried.
  bool IsShortCut(TShortCut shortCut) override {
    const TKeyBinding* binding = find(shortCut);
    if (!binding || !binding->IsApplicable()) return false;
    // Running the command may change the bindings; keep the id.
    TCommandId command = binding->Command();
    commands_->ExecuteCommand(command);
    return true;
  }

  void AddDefaultKeyBinding(const TKeyBinding& binding) override { defaults_.add(binding); }
  void AddDefaultKeyBindings(const std::vector<TKeyBinding>& bindings) override {
    for (const TKeyBinding& b : bindings) defaults_.add(b);
  }

  void RegisterAction(const std::shared_ptr<ide::Action>& action, std::string_view command) override {
    commands_->RegisterCommand(command, action);
    action->shortcut = GetShortCut(command);
    std::erase_if(actions_, [](const auto& a) { return a.first.expired(); });
    actions_.emplace_back(action, TCommandId(command));
  }

  void SetUserKeyBindings(const IKeyBindingList& bindings) override {
    users_.clear();
    for (int i = 0, n = bindings.GetCount(); i < n; ++i) {
      const TKeyBinding& item = bindings.GetItems(i);
      // Entries without a command are skipped, and add keeps the first of several for one command.
      if (!item.Command().empty()) users_.add(item);
    }
    std::erase_if(actions_, [](const auto& a) { return a.first.expired(); });
    for (auto& [weak, command] : actions_)
      if (auto action = weak.lock()) action->shortcut = GetShortCut(command);
  }

  TShortCut GetShortCut(std::string_view command) override {
    // A user binding with key 0 counts too: it hides the default and leaves the command without a
    // shortcut.
    if (const TKeyBinding* b = users_.find(command)) return b->Key();
    return GetDefaultShortCut(command);
  }

  TShortCut GetDefaultShortCut(std::string_view command) override {
    const TKeyBinding* b = defaults_.find(command);
    return b ? b->Key() : 0;
  }

  TCommandId GetCommand(TShortCut shortCut) override {
    const TKeyBinding* binding = find(shortCut);
    return binding && binding->IsApplicable() ? binding->Command() : TCommandId();
  }

private:
  const TKeyBinding* find(TShortCut shortCut) const {
    for (const TKeyBinding& b : users_.items())
      if (b.Key() == shortCut) return &b;
    // A default counts only if its command has no user binding. If the user moved a command from
    // its default Ctrl+K to Ctrl+J, that default no longer answers to Ctrl+K. Defaults sharing a
    // key are tried in the order of their command ids.
    for (const TKeyBinding& b : defaults_.items())
      if (b.Key() == shortCut && !users_.find(b.Command())) return &b;
    return nullptr;
  }

  // Only global bindings are taken here; the others are left to the key's
  // other paths.
  bool OnShortCut(ide::TWMKey& msg, bool& handled) {
    TShortCut key = msg.CharCode | (msg.shift ? ide::kShift : 0) | (msg.ctrl ? ide::kCtrl : 0) |
                    (msg.alt ? ide::kAlt : 0);
    const TKeyBinding* binding = find(key);
    if (!binding || !binding->IsGlobal()) return false;
    // A global binding has no context, so IsShortCut will accept the key; the mark also keeps the
    // form's earlier handler from getting it.
    handled = true;
    return IsShortCut(key);
  }

  std::shared_ptr<ICommandService> commands_;
  BindingTable defaults_;
  BindingTable users_;
  std::shared_ptr<TFormShortCutEventHook> hook_;
  std::vector<std::pair<std::weak_ptr<ide::Action>, TCommandId>> actions_;
};

}  // namespace

std::string ShortCutToText(TShortCut shortCut) {
  // The low byte names the key. Each modifier is put in front of what is there, so the last one
  // tested, Alt, comes first.
  std::string name = key_name(static_cast<uint8_t>(shortCut & 0xFF));
  if (name.empty()) return {};
  if (shortCut & ide::kCtrl) name = "Ctrl+" + name;
  if (shortCut & ide::kShift) name = "Shift+" + name;
  if (shortCut & ide::kAlt) name = "Alt+" + name;
  return name;
}

TShortCut TextToShortCut(std::string_view text) {
  TShortCut modifiers = 0;
  for (;;) {
    if (strip_prefix(text, "Shift+"))
      modifiers |= ide::kShift;
    else if (strip_prefix(text, "^") || strip_prefix(text, "Ctrl+"))
      modifiers |= ide::kCtrl;
    else if (strip_prefix(text, "Alt+"))
      modifiers |= ide::kAlt;
    else
      break;
  }
  // Without this test a bare "Ctrl+" would match code 10, the first from 8 on without a name,
  // whose text is empty as well.
  if (text.empty()) return 0;
  // Names are matched by writing out each code, so parsing needs no table of its own. For "ctrl+a"
  // the modifier is already stripped and "a" meets "A" at 65.
  for (TShortCut key = 8; key <= 597; ++key)
    if (ide::SameText(ShortCutToText(key), text)) return static_cast<TShortCut>(modifiers | key);
  return 0;
}

std::shared_ptr<IKeyBindingService> CreateKeyBindingService(std::shared_ptr<ICommandService> commands) {
  auto service = std::make_shared<TKeyBindingService>(std::move(commands));
  service->HookMainForm();
  return service;
}

bool IsEditorActive() {
  ide::Ide* services = ide::BorlandIDEServices();
  // The focused control is recognised by its class name alone; without IDE services the answer is
  // false.
  return services && ide::SameText(services->ActiveControlClassName(), "TEditControl");
}

}  // namespace ambrel
