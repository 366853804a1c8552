/*
 * Provides the shared pieces behind the IDE interface: version names, menu trees, name lookups and
 * the global service pointer. Lookups go through SameText, so they ignore ASCII case. Menu changes
 * travel from the changed item up to the root, whose observer hears of them. The service pointer
 * must be set before Services() is called.
 */
#include "ide/ide.h"

#include <algorithm>
#include <array>

#include "host/ascii.h"

namespace ide {

namespace {
// Indexed by the enum's numeric value, so the order must match TDelphiVersion. "Delphi7" is 0 and
// "Delphi13" is 21.
constexpr std::array<std::string_view, kDelphiVersionCount> kVersionNames = {
    "Delphi7",    "Delphi2005", "Delphi2006", "Delphi2007", "Delphi2009", "Delphi2010", "DelphiXE",   "DelphiXE2",
    "DelphiXE3",  "DelphiXE4",  "DelphiXE5",  "DelphiXE6",  "DelphiXE7",  "DelphiXE8",  "Delphi10",   "Delphi101",
    "Delphi102",  "Delphi103",  "Delphi104",  "Delphi11",   "Delphi12",   "Delphi13",
};

Ide* g_services = nullptr;
}  // namespace

std::string_view DelphiVersionName(TDelphiVersion version) { return kVersionNames[static_cast<size_t>(version)]; }

std::optional<TDelphiVersion> FindDelphiVersion(std::string_view name) {
  for (size_t i = 0; i < kVersionNames.size(); ++i)
    if (SameText(kVersionNames[i], name)) return static_cast<TDelphiVersion>(i);
  return std::nullopt;
}

bool SameText(std::string_view a, std::string_view b) {
  return host::SameTextAscii(a, b);
}

// A click handler takes precedence over the action; with neither, nothing happens.
void MenuItem::Click() {
  if (on_click)
    on_click();
  else if (action)
    action->Execute();
}

int MenuItem::IndexOf(const MenuItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

void MenuItem::Insert(size_t index, std::shared_ptr<MenuItem> item) {
  if (item->parent_) {
    std::shared_ptr<MenuItem> keep = item;
    item->parent_->Remove(item.get());
  }
  // Clamped after the removal: moving A to index 3 in A, B, C finds two items left and gives B, C,
  // A.
  index = std::min(index, items_.size());
  item->parent_ = this;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
  notify("insert", *item, static_cast<int>(index));
}

void MenuItem::Remove(MenuItem* item) {
  int index = IndexOf(item);
  if (index < 0) return;
  // Keeps the item alive for the notification, since the list may have held its last reference.
  std::shared_ptr<MenuItem> keep = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  keep->parent_ = nullptr;
  notify("remove", *keep, index);
}

void MenuItem::notify(std::string_view what, const MenuItem& item, int index) {
  MenuItem* root = this;
  while (root->parent_) root = root->parent_;
  if (root->observer) root->observer(what, item, index);
}

Ide* BorlandIDEServices() { return g_services; }
void SetBorlandIDEServices(Ide* services) { g_services = services; }

// Throws where BorlandIDEServices would return null.
Ide& Services() {
  if (!g_services) throw EIntfCastError();
  return *g_services;
}

const Icon* ImageCollection::Find(std::string_view name) const {
  for (const auto& [n, icon] : items)
    if (SameText(n, name)) return &icon;
  return nullptr;
}

// The type is erased, so the caller must cast to the type that belongs to the guid.
std::shared_ptr<void> Control::Find(std::string_view guid) const {
  for (const auto& [id, object] : Interfaces)
    if (SameText(id, guid)) return object;
  return nullptr;
}

std::string_view FileNotificationName(TOTAFileNotification code) {
  static constexpr std::string_view kNames[] = {
#define IDE_NAME(name) #name,
      IDE_FILE_NOTIFICATIONS(IDE_NAME)
#undef IDE_NAME
  };
  auto index = static_cast<size_t>(code);
  // Codes outside the list give "?".
  return index < std::size(kNames) ? kNames[index] : std::string_view("?");
}

}  // namespace ide
