/*
 * Supplies quick open with the components of the current form and, after a dot, the properties of
 * the selected ones. BeginPreview remembers the selection and builds the component rows, Preview
 * moves the selection and drops the property rows, GetResultsAsync filters the rows and builds
 * missing property rows on demand, and EndPreview clears them. Opening a row looks the component
 * or property up again in the designer or the Object Inspector, because the rows outlive the
 * search that listed them.
 */
#include "quickopen/go_to_component.h"

#include <algorithm>

#include "foundation/utils.h"
#include "host/application.h"
#include "host/ascii.h"
#include "kit/editor.h"

namespace corvane {
namespace {

std::string component_location(const ide::Component& component) {
  // A caption "Save" with the shortcut "Ctrl+S" gives "Save (Ctrl+S)".
  std::string text = component.Caption.value_or(std::string());
  if (!component.ShortCut.empty()) text += " (" + component.ShortCut + ")";
  return text;
}

// Adds a property before its sub-properties, so "Font" comes ahead of "Font.Name". Opaque
// properties are listed but not entered.
void visit_properties(const std::vector<std::shared_ptr<ide::IProperty>>& properties, const std::string& path,
                      NavigableItems& items) {
  for (const auto& property : properties) {
    const std::string own = path.empty() ? property->GetName() : path + "." + property->GetName();
    items.push_back(std::make_shared<TPropertyItem>(property, own));
    if (!property->IsOpaque() && property->HasSubProperties()) visit_properties(property->GetProperties(), own, items);
  }
}

// Returns null when the IDE services or the inspector are not there, so callers that use the
// result must test it.
ide::IObjectInspector* show_inspector() {
  ide::Ide* services = ide::BorlandIDEServices();
  ide::IObjectInspector* inspector = services ? services->PropertyInspector() : nullptr;
  if (inspector) inspector->Show();
  return inspector;
}

}  // namespace

TComponentEntry::TComponentEntry(const ide::Component& component, std::string location, std::string image_name)
    : TPresentableItem(component.Name, ": " + component.ClassName, std::move(location), std::move(image_name)),
      FormName(component.OwnerName),
      ComponentName(component.Name) {}

void TComponentEntry::Open() {
  auto editor = ambrel::GetCurrentFormEditor();
  auto designer = editor ? editor->GetFormDesigner() : nullptr;
  auto component = designer ? designer->FindComponent(ComponentName) : nullptr;
  // The component is found by name at this moment, so one renamed or deleted since the listing
  // ends the call before any window is shown.
  if (!component) return;
  editor->Show();
  show_inspector();
  designer->SelectComponent(component);
}

// The base reads property before property_ takes it over; after that the members must read
// property_. An unknown default state counts as default, so the row is not shown bold.
TPropertyItem::TPropertyItem(std::shared_ptr<ide::IProperty> property, std::string path)
    : TPresentableItem(std::move(path), "", property->GetValue(),
                       property->IsEvent() ? "symbol-event" : "symbol-property"),
      property_(std::move(property)),
      is_default_(property_->IsDefault().value_or(true)),
      is_event_(property_->IsEvent()) {}

void TPropertyItem::Open() {
  ide::IObjectInspector* inspector = show_inspector();
  if (!inspector) return;
  inspector->SetPage(is_event_ ? 1 : 0);
  if (!ambrel::GetCurrentFormDesigner()) return;
  const std::vector<std::string> rows = inspector->RowPaths();
  std::string path;
  size_t from = 0;
  for (size_t start = 0; start <= name_.size();) {
    size_t dot = name_.find('.', start);
    const bool last = dot == std::string::npos;
    if (last) dot = name_.size();
    // The path grows by one segment a pass: "Font.Name" is sought as "Font", then as "Font.Name".
    // In the last pass dot is the length, 9, so start becomes 10 and the loop ends.
    path += (path.empty() ? "" : ".") + name_.substr(start, dot - start);
    auto row = std::find(rows.begin() + static_cast<std::ptrdiff_t>(std::min(from, rows.size())), rows.end(), path);
    if (row == rows.end()) {
      if (auto* app = host::Application::current()) app->dialogs().show_message("Cannot find prop item \"" + path + "\"");
      return;
    }
    from = static_cast<size_t>(row - rows.begin());
    inspector->SelectItem(static_cast<int>(from));
    if (!last) inspector->ExpandItem(static_cast<int>(from));
    start = dot + 1;
  }
}

void TPropertyItem::OpenAssociatedItem() {
  ide::IObjectInspector* inspector = show_inspector();
  if (inspector) inspector->SetPage(is_event_ ? 1 : 0);
  // The property's own editor is started only while a designer is current; the inspector is shown
  // either way.
  if (ambrel::GetCurrentFormDesigner()) property_->Edit();
}

bool TFormEditorSymbolProvider::CanHandle(const std::shared_ptr<ide::IOTAEditor>& editor) {
  return std::dynamic_pointer_cast<ide::IOTAFormEditor>(editor) != nullptr;
}

void TFormEditorSymbolProvider::BeginPreview() {
  components_.clear();
  properties_.clear();
  // The list and the index map are cleared together, because the map holds positions in the list.
  image_list_.images.clear();
  image_indexes_.clear();
  listed_selection_.clear();
  listing_ = false;
  auto designer = ambrel::GetCurrentFormDesigner();
  saved_selection_ = designer ? designer->GetSelections() : std::vector<std::shared_ptr<ide::Component>>{};
  auto root = designer ? designer->GetRoot() : nullptr;
  if (!root) return;
  // One selected component is marked as current, and the root when nothing is selected. With
  // several selected, no row is marked.
  std::shared_ptr<ide::Component> preselected;
  if (saved_selection_.size() == 1) preselected = saved_selection_.front();
  else if (saved_selection_.empty()) preselected = root;
  std::vector<std::shared_ptr<ide::Component>> listed{root};
  listed.insert(listed.end(), root->Components.begin(), root->Components.end());
  for (const auto& component : listed) {
    auto item = make_component_item(*component);
    item->SetIsCurrent(component == preselected);
    components_.push_back(std::move(item));
  }
}

std::shared_ptr<INavigableItem> TFormEditorSymbolProvider::make_component_item(const ide::Component& component) {
  const std::string key = host::FoldedText(component.ClassName);
  // An index of -1 means that no palette bitmap was found. Such a class is not cached, so its next
  // component asks the palette again and also gets a generic image name.
  int index = -1;
  if (auto found = image_indexes_.find(key); found != image_indexes_.end()) {
    index = found->second;
  } else if (ide::Ide* services = ide::BorlandIDEServices()) {
    if (auto bitmap = services->ComponentPaletteBitmap(component.ClassName)) {
      // The size before the push is the new bitmap's position: 0 for the first, 1 for the second.
      index = static_cast<int>(image_list_.images.size());
      image_list_.images.push_back(*bitmap);
      image_indexes_.emplace(key, index);
    }
  }
  std::string image_name = component.IsForm ? "FormComponent" : "Component";
  if (index >= 0) {
    image_name = component.ClassName;
    // An icon name the image service already knows is not registered again; the handle of a new
    // one is kept in icons_.
    if (images_ && !images_->ContainsIcon(image_name)) icons_.push_back(images_->RegisterIcon(image_name, image_list_, index));
  }
  return std::make_shared<TComponentEntry>(component, component_location(component), image_name);
}

void TFormEditorSymbolProvider::Preview(const std::shared_ptr<INavigableItem>& item) {
  auto aware = std::dynamic_pointer_cast<IComponentAware>(item);
  auto designer = ambrel::GetCurrentFormDesigner();
  if (!aware || !designer) return;
  // Items that are not component rows have returned by now, so moving over property rows changes
  // neither the selection nor the property list.
  auto component = designer->FindComponent(aware->GetComponentName());
  if (!component) return;
  designer->SelectComponent(component);
  // Records the selection as the designer reports it, which is what the next query with a dot
  // lists. Clearing properties_ below forces that rebuild.
  listed_selection_ = designer->GetSelections();
  listing_ = true;
  properties_.clear();
}

void TFormEditorSymbolProvider::EndPreview(bool is_opened) {
  components_.clear();
  properties_.clear();
  if (!is_opened && !saved_selection_.empty())
    if (auto designer = ambrel::GetCurrentFormDesigner()) designer->SetSelections(saved_selection_);
  saved_selection_.clear();
  listed_selection_.clear();
  listing_ = false;
}

void TFormEditorSymbolProvider::build_property_items() {
  auto designer = ambrel::GetCurrentFormDesigner();
  if (!designer) return;
  // Reads the selection once. Later rebuilds use the recorded one until Preview replaces it or the
  // preview ends.
  if (!listing_) {
    listed_selection_ = designer->GetSelections();
    listing_ = true;
  }
  visit_properties(designer->GetComponentProperties(listed_selection_), "", properties_);
}

ResultsTask TFormEditorSymbolProvider::GetResultsAsync(const std::shared_ptr<ide::IOTAEditor>&, const std::string& query,
                                                       bool, TCancellationToken) {
  // The first dot decides: "Button1.Font.Na" searches the properties for "Font.Na". The text
  // before it is not used to choose a component here; the recorded selection does that.
  const size_t dot = query.find('.');
  std::string pattern = query;
  NavigableItems* candidates = &components_;
  if (dot != std::string::npos) {
    pattern = query.substr(dot + 1);
    if (properties_.empty()) build_property_items();
    if (!ambrel::GetCurrentFormDesigner()) return CompletedResults({});
    candidates = &properties_;
  }
  ui::TPatternMatcher matcher(halvik::Utf8ToUtf16(pattern), ".");
  NavigableItems kept;
  for (const auto& item : *candidates) {
    // Rows are reused from query to query, so the previous match is removed even when there is no
    // pattern and Match is not called.
    item->ResetMatch();
    if (!matcher.HasPattern() || item->Match(matcher)) kept.push_back(item);
  }
  // Without a pattern the form leads, its components follow in its order.
  if (matcher.HasPattern()) std::stable_sort(kept.begin(), kept.end(), TPresentableItem::Less);
  return CompletedResults(std::move(kept));
}

}  // namespace corvane
