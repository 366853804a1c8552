// FakeIde's theming service and image components.
#include "ide/fake_ide.h"

#include <nlohmann/json.hpp>

#include "host/ascii.h"

namespace ide {

namespace {
// Both setters and finders fold their keys with this, which makes image lookups ignore case.
std::string folded(std::string_view s) { return host::FoldedText(s); }
}  // namespace

// Keeps the active theme, the style and the registered notifiers. A theme change goes through
// change(), which tells notifiers before and after the switch.
class FakeIde::Theming final : public IOTAIDEThemingServices {
public:
  Theming(FakeIde& ide, std::string theme, bool enabled, TStyleServices style)
      : ide_(ide), theme_(std::move(theme)), enabled_(enabled), style_(style) {}

  int AddNotifier(std::shared_ptr<INTAIDEThemingServicesNotifier> notifier) override {
    // The counter belongs to the FakeIde, so indexes go on rising when the theming service is
    // replaced.
    int index = ide_.next_index_++;
    notifiers_.emplace(index, std::move(notifier));
    ide_.record("theming notifier add " + std::to_string(index));
    return index;
  }
  // An unknown index is still recorded, but the erase then does nothing.
  void RemoveNotifier(int index) override {
    ide_.record("theming notifier remove " + std::to_string(index));
    notifiers_.erase(index);
  }
  const TStyleServices& StyleServices() override { return style_; }
  std::string ActiveTheme() override { return theme_; }
  bool IDEThemingEnabled() override { return enabled_; }
  void RegisterFormClass(std::string_view class_name) override {
    ide_.record("theming register form class " + std::string(class_name));
  }
  void ApplyTheme(std::string_view component_name) override {
    ide_.record("theming apply " + std::string(component_name));
  }

  // Notifiers see the old theme and colour during ChangingTheme and the new ones during
  // ChangedTheme, so both assignments must stay between the loops.
  void change(std::string theme, TColor window_color) {
    // The copy also shares ownership, keeping each notifier alive through both loops. One removed
    // during the first loop still gets ChangedTheme, and one added meanwhile gets neither call.
    auto notifiers = notifiers_;  // a notifier may remove itself
    for (auto& [index, n] : notifiers) n->ChangingTheme();
    theme_ = std::move(theme);
    style_.WindowColor = window_color;
    ide_.record("theming changed " + theme_);
    for (auto& [index, n] : notifiers) n->ChangedTheme();
  }
  size_t notifier_count() const { return notifiers_.size(); }

private:
  FakeIde& ide_;
  std::string theme_;
  bool enabled_;
  TStyleServices style_;
  std::map<int, std::shared_ptr<INTAIDEThemingServicesNotifier>> notifiers_;
};

// Null while theming isn't offered. The pointer is not owning and ends with the next set_theming
// call.
IOTAIDEThemingServices* FakeIde::ThemingServices() { return theming_.get(); }

// Builds a fresh service each time, so notifiers registered with the earlier one are not carried
// over.
void FakeIde::set_theming(bool offered, std::string theme, bool enabled, TStyleServices style) {
  theming_ = offered ? std::make_shared<Theming>(*this, std::move(theme), enabled, style) : nullptr;
}

// Does nothing when theming isn't offered.
void FakeIde::ChangeTheme(std::string theme, TColor window_color) {
  if (theming_) theming_->change(std::move(theme), window_color);
}

size_t FakeIde::theming_notifier_count() const { return theming_ ? theming_->notifier_count() : 0; }

// Returns a pointer to the stored collection, or null if the pair of names is unknown. Setting the
// same pair again overwrites what it points to.
const ImageCollection* FakeIde::FindImageCollection(std::string_view form, std::string_view component) {
  auto it = collections_.find({folded(form), folded(component)});
  return it == collections_.end() ? nullptr : &it->second;
}

const ImageList* FakeIde::FindImageList(std::string_view component, std::string_view child) {
  auto it = image_lists_.find({folded(component), folded(child)});
  return it == image_lists_.end() ? nullptr : &it->second;
}

void FakeIde::set_image_collection(std::string form, std::string component, ImageCollection collection) {
  collections_[{folded(form), folded(component)}] = std::move(collection);
}

void FakeIde::set_image_list(std::string component, std::string child, ImageList list) {
  image_lists_[{folded(component), folded(child)}] = std::move(list);
}

// Each of the three keys is optional, and a missing one leaves that part of the FakeIde unchanged.
// A null "theming" counts as missing.
void ApplyThemingScenario(FakeIde& ide, const nlohmann::json& doc) {
  if (auto t = doc.find("theming"); t != doc.end() && !t->is_null()) {
    TStyleServices style{true, clWhite};
    // White stays unless the document gives a colour as red, green and blue; fewer than three
    // entries throw.
    if (auto c = t->find("windowColor"); c != t->end())
      style.WindowColor = RGB(c->at(0).get<uint8_t>(), c->at(1).get<uint8_t>(), c->at(2).get<uint8_t>());
    ide.set_theming(true, t->value("theme", std::string("Light")), t->value("enabled", true), style);
  }
  if (auto i = doc.find("ideImages"); i != doc.end()) {
    ImageCollection c;
    for (const auto& name : i->get_ref<const nlohmann::json::array_t&>())
      c.items.push_back({name.get<std::string>(), {"ide:" + name.get<std::string>()}});
    ide.set_image_collection("IDEImageResourcesFrm", "IDEImageCollection", std::move(c));
  }
  if (auto p = doc.find("projectTreeImages"); p != doc.end()) {
    ImageList l;
    // A count of 3 gives "tree:0", "tree:1" and "tree:2". Zero still registers an empty list.
    for (int n = 0, count = p->get<int>(); n < count; ++n) l.images.push_back({"tree:" + std::to_string(n)});
    ide.set_image_list("ProjectManagerImages", "ProjectTreeImages", std::move(l));
  }
}

}  // namespace ide
