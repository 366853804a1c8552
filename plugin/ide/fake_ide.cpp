#include "ide/fake_ide.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace ide {

std::string ShortCutHex(TShortCut key) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", key);
  return text;
}

namespace {
std::string images_text(const GraphicArray& images) {
  std::string text = "[";
  for (size_t i = 0; i < images.size(); ++i) {
    if (i) text += ",";
    text += images[i] ? images[i]->name : "nil";
  }
  return text + "]";
}

std::string bitmap_text(const Graphic* bitmap) { return bitmap ? bitmap->name : "null"; }
}  // namespace

class FakeIde::ContextMenu final : public IEditorContextMenu {
public:
  explicit ContextMenu(FakeIde& ide) : ide_(ide) {}
  void AddActionList(std::shared_ptr<ActionList> list, std::string_view caption, int flags) override {
    ide_.record("editor-menu add " + std::string(caption) + " " + list->name + " " + std::to_string(flags));
    groups_.emplace_back(std::string(caption), std::move(list));
  }
  void RemoveActionList(std::string_view caption) override {
    auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.first == caption; });
    if (it == groups_.end()) return;
    groups_.erase(it);
    ide_.record("editor-menu remove " + std::string(caption));
  }

private:
  FakeIde& ide_;
  std::vector<std::pair<std::string, std::shared_ptr<ActionList>>> groups_;
};

class FakeIde::SourceEditor final : public IOTASourceEditor {
public:
  SourceEditor(FakeIde& ide, std::string file_name) : ide_(&ide), file_name_(std::move(file_name)) {}
  std::string GetFileName() override { return file_name_; }
  int AddNotifier(std::shared_ptr<IOTAEditorNotifier> notifier) override {
    int index = next_++;
    notifiers_.emplace(index, std::move(notifier));
    if (ide_) ide_->record("editor-notifier add " + file_name_ + " " + std::to_string(index));
    return index;
  }
  void RemoveNotifier(int index) override {
    if (notifiers_.erase(index) && ide_)
      ide_->record("editor-notifier remove " + file_name_ + " " + std::to_string(index));
  }
  void Close() {
    std::vector<std::shared_ptr<IOTAEditorNotifier>> told;
    for (auto& [index, n] : notifiers_) told.push_back(n);
    for (auto& n : told) n->Destroyed();
  }
  size_t notifier_count() const { return notifiers_.size(); }
  // The IDE is going; the plug-in may still hold the editor.
  void Detach() {
    ide_ = nullptr;
    notifiers_.clear();
  }

private:
  FakeIde* ide_;
  std::string file_name_;
  int next_ = 0;
  std::map<int, std::shared_ptr<IOTAEditorNotifier>> notifiers_;
};

class FakeIde::Bindings final : public IOTAKeyBindingServices {
public:
  Bindings(FakeIde& ide, int binding) : ide_(ide), binding_(binding) {}
  void AddKeyBinding(const std::vector<TShortCut>& keys, TKeyBindingProc proc, uint32_t flags,
                     std::string_view key_map, std::string_view menu_item_name) override {
    for (TShortCut key : keys)
      if (ide_.refused_keys_.count(key)) {
        ide_.record("key-binding refuse " + ShortCutHex(key));
        throw std::runtime_error("key refused");
      }
    std::string line = "key-binding add";
    for (TShortCut key : keys) line += " " + ShortCutHex(key);
    line += " flags " + std::to_string(flags) + " keymap '" + std::string(key_map) + "' menu '" +
            std::string(menu_item_name) + "'";
    ide_.record(std::move(line));
    for (TShortCut key : keys) ide_.bound_keys_.push_back({binding_, key, proc});
  }

private:
  FakeIde& ide_;
  int binding_;
};

FakeIde::FakeIde(BuildProfile profile) : profile_(profile) {
  set_main_menu({});
  set_main_form(true);
  set_editor_context_menu(true);
  SetBorlandIDEServices(this);
}

FakeIde::~FakeIde() {
  // Like the IDE at shutdown: every editor's notifiers learn that it goes.
  std::vector<std::shared_ptr<SourceEditor>> editors = std::move(editors_);
  for (auto& e : editors) e->Close();
  for (auto& e : editors) e->Detach();
  if (BorlandIDEServices() == this) SetBorlandIDEServices(nullptr);
}

std::unique_ptr<FakeIde> FakeIde::FromScenario(std::string_view text, std::string* error) {
  using nlohmann::json;
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *error = "the scenario is not a JSON object";
    return nullptr;
  }
  try {
    BuildProfile profile;
    if (auto p = doc.find("profile"); p != doc.end()) {
      std::string name = p->value("version", std::string(DelphiVersionName(profile.version)));
      auto version = FindDelphiVersion(name);
      if (!version) {
        *error = "unknown IDE version \"" + name + "\"";
        return nullptr;
      }
      profile.version = *version;
      profile.win64 = p->value("win64", false);
    }
    auto ide = std::make_unique<FakeIde>(profile);
    if (auto m = doc.find("mainMenu"); m != doc.end()) {
      if (m->is_null()) {
        ide->remove_main_menu();
      } else {
        std::vector<std::pair<std::string, std::string>> items;
        for (const json& item : m->get_ref<const json::array_t&>())
          items.emplace_back(item.at("name").get<std::string>(), item.value("caption", std::string()));
        ide->set_main_menu(std::move(items));
      }
    }
    ide->set_main_form(doc.value("mainForm", true));
    ide->set_active_control(doc.value("activeControl", std::string()));
    ide->set_about_box(doc.value("aboutBox", true));
    ide->set_editor_context_menu(doc.value("editorContextMenu", true));
    if (auto e = doc.find("editors"); e != doc.end())
      for (const json& file : e->get_ref<const json::array_t&>()) ide->OpenEditor(file.get<std::string>());
    ide->clear_effects();
    return ide;
  } catch (const json::exception& e) {
    *error = std::string("bad scenario: ") + e.what();
    return nullptr;
  }
}

void FakeIde::set_main_menu(std::vector<std::pair<std::string, std::string>> items) {
  main_menu_ = std::make_unique<MenuItem>();
  for (auto& [name, caption] : items) {
    auto item = std::make_shared<MenuItem>();
    item->name = std::move(name);
    item->caption = std::move(caption);
    main_menu_->Add(std::move(item));
  }
  main_menu_->observer = [this](std::string_view what, const MenuItem& item, int index) {
    record("main-menu " + std::string(what) + " " + item.name + " at " + std::to_string(index));
  };
}

void FakeIde::set_main_form(bool present) {
  if (!present) {
    main_form_.reset();
    return;
  }
  main_form_.emplace();
  main_form_->name = "AppBuilder";
  main_form_->OnShortCut = std::make_shared<std::function<void(TWMKey&, bool&)>>([this](TWMKey& msg, bool&) {
    TShortCut key = msg.CharCode | (msg.shift ? kShift : 0) | (msg.ctrl ? kCtrl : 0) | (msg.alt ? kAlt : 0);
    record("main-form ide-shortcut " + ShortCutHex(key));
  });
}

void FakeIde::set_editor_context_menu(bool offered) {
  if (offered && profile_.has_editor_context_menu())
    context_menu_ = std::make_shared<ContextMenu>(*this);
  else
    context_menu_.reset();
}

void FakeIde::SplashAddPluginImages(std::string_view title, const GraphicArray& images) {
  record("splash add " + std::string(title) + " images " + images_text(images));
}

void FakeIde::SplashAddPluginBitmap(std::string_view title, const Graphic* bitmap) {
  record("splash add " + std::string(title) + " bitmap " + bitmap_text(bitmap));
}

int FakeIde::AboutAddPluginImages(std::string_view title, std::string_view description, const GraphicArray& images) {
  if (!about_box_) throw EIntfCastError();
  int index = next_index_++;
  about_entries_[index] = std::string(title);
  record("about add " + std::to_string(index) + " " + std::string(title) + " '" + std::string(description) +
         "' images " + images_text(images));
  return index;
}

int FakeIde::AboutAddPluginBitmap(std::string_view title, std::string_view description, const Graphic* bitmap) {
  if (!about_box_) throw EIntfCastError();
  int index = next_index_++;
  about_entries_[index] = std::string(title);
  record("about add " + std::to_string(index) + " " + std::string(title) + " '" + std::string(description) +
         "' bitmap " + bitmap_text(bitmap));
  return index;
}

void FakeIde::AboutRemovePluginInfo(int index) {
  if (!about_box_) throw EIntfCastError();
  if (about_entries_.erase(index)) record("about remove " + std::to_string(index));
}

int FakeIde::AddActionList(std::shared_ptr<ActionList> list, std::string_view category, int flags) {
  int index = next_index_++;
  record("actions add " + std::to_string(index) + " " + list->name + " '" + std::string(category) + "' " +
         std::to_string(flags));
  action_lists_[index] = std::move(list);
  return index;
}

void FakeIde::RemoveActionList(int index) {
  if (action_lists_.erase(index)) record("actions remove " + std::to_string(index));
}

int FakeIde::AddKeyboardBinding(std::shared_ptr<IOTAKeyboardBinding> binding) {
  int index = next_index_++;
  record("keyboard add " + std::to_string(index) + " " + binding->GetName() + " '" + binding->GetDisplayName() + "' " +
         (binding->GetBindingType() == TBindingType::btPartial ? "partial" : "complete"));
  keyboard_bindings_[index] = binding;
  Bindings services(*this, index);
  binding->BindKeyboard(services);
  return index;
}

void FakeIde::RemoveKeyboardBinding(int index) {
  if (!keyboard_bindings_.erase(index)) return;
  std::erase_if(bound_keys_, [&](const BoundKey& k) { return k.binding == index; });
  record("keyboard remove " + std::to_string(index));
}

void FakeIde::RegisterAddInOptions(std::shared_ptr<INTAAddInOptions> options) {
  record("options register '" + options->GetCaption() + "'");
  options_.push_back(std::move(options));
}

void FakeIde::UnregisterAddInOptions(const std::shared_ptr<INTAAddInOptions>& options) {
  auto it = std::find(options_.begin(), options_.end(), options);
  if (it == options_.end()) return;
  record("options unregister '" + options->GetCaption() + "'");
  options_.erase(it);
}

std::vector<std::shared_ptr<IOTASourceEditor>> FakeIde::SourceEditors() {
  return {editors_.begin(), editors_.end()};
}

bool FakeIde::PressKey(TShortCut key) {
  record("press " + ShortCutHex(key));
  if (main_form_ && main_form_->OnShortCut) {
    TWMKey msg{static_cast<uint16_t>(key & 0xFF), (key & kShift) != 0, (key & kCtrl) != 0, (key & kAlt) != 0};
    bool handled = false;
    // The event may be replaced while it runs; keep this one alive.
    TShortCutEvent event = main_form_->OnShortCut;
    (*event)(msg, handled);
    if (handled) return true;
  }
  if (!SameText(active_control_, "TEditControl")) return false;
  std::vector<BoundKey> keys = bound_keys_;
  for (const BoundKey& bound : keys) {
    if (bound.key != key) continue;
    TKeyBindingResult result = TKeyBindingResult::krUnhandled;
    bound.proc(key, result);
    if (result == TKeyBindingResult::krHandled) return true;
  }
  record("editor unhandled " + ShortCutHex(key));
  return false;
}

bool FakeIde::OpenOptionsPage(std::string_view caption) {
  for (auto& page : options_) {
    if (page->GetCaption() != caption) continue;
    open_page_ = page;
    FrameClass make = page->GetFrameClass();
    open_frame_ = make ? make() : std::make_shared<Frame>();
    record("options open '" + std::string(caption) + "'");
    page->FrameCreated(open_frame_);
    return true;
  }
  return false;
}

bool FakeIde::CloseOptionsPage(bool ok) {
  if (!open_page_) return false;
  if (ok && !open_page_->ValidateContents()) {
    record("options invalid");
    return false;
  }
  record(std::string("options close ") + (ok ? "ok" : "cancel"));
  open_page_->DialogClosed(ok);
  open_page_.reset();
  open_frame_.reset();
  return true;
}

std::shared_ptr<IOTASourceEditor> FakeIde::OpenEditor(std::string file_name) {
  record("editor open " + file_name);
  editors_.push_back(std::make_shared<SourceEditor>(*this, std::move(file_name)));
  return editors_.back();
}

void FakeIde::CloseEditor(std::string_view file_name) {
  auto it = std::find_if(editors_.begin(), editors_.end(), [&](const auto& e) { return e->GetFileName() == file_name; });
  if (it == editors_.end()) return;
  std::shared_ptr<SourceEditor> editor = *it;
  editors_.erase(it);
  record("editor close " + std::string(file_name));
  editor->Close();
}

size_t FakeIde::notifier_count(std::string_view file_name) const {
  for (const auto& e : editors_)
    if (e->GetFileName() == file_name) return e->notifier_count();
  return 0;
}

}  // namespace ide
