#pragma once
// Quick open's "@" search in a form designer: the form and its components,
// previewed by selecting them; after a "." the properties and events of the
// selected components, opened in the Object Inspector.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/theming.h"
#include "quickopen/handlers.h"
#include "quickopen/items.h"

namespace corvane {

class TComponentEntry final : public TPresentableItem, public IComponentAware {
public:
  TComponentEntry(const ide::Component& component, std::string location, std::string image_name);
  std::string GetComponentName() override { return ComponentName; }
  // Shows the form, the Object Inspector and selects the component.
  void Open() override;

  const std::string FormName;
  const std::string ComponentName;
};

class TPropertyItem final : public TPresentableItem, public IOpenAssociatedItem {
public:
  // path: the property's dotted name ("Font.Name").
  TPropertyItem(std::shared_ptr<ide::IProperty> property, std::string path);
  bool GetIsLocationBold() override { return !is_default_; }
  // Selects the property's row in the Object Inspector, expanding the
  // rows on its path.
  void Open() override;
  std::string GetAssociatedItemCaption() override { return "Create Event Handler"; }
  bool CanOpenAssociatedItem() override { return is_event_; }
  void OpenAssociatedItem() override;

private:
  std::shared_ptr<ide::IProperty> property_;
  bool is_default_, is_event_;
};

class TFormEditorSymbolProvider final : public IEditorSymbolProvider {
public:
  explicit TFormEditorSymbolProvider(std::shared_ptr<ambrel::IImageService> images) : images_(std::move(images)) {}
  bool CanHandle(const std::shared_ptr<ide::IOTAEditor>& editor) override;
  // Saves the designer's selection and lists the root, then what it owns.
  void BeginPreview() override;
  // Selects the item's component; its properties are listed afresh.
  void Preview(const std::shared_ptr<INavigableItem>& item) override;
  // Gives the saved selection back unless the search was accepted.
  void EndPreview(bool is_opened) override;
  // Components, or after "." the selection's properties; already completed.
  ResultsTask GetResultsAsync(const std::shared_ptr<ide::IOTAEditor>& editor, const std::string& query,
                              bool include_external_items, TCancellationToken token) override;

private:
  std::shared_ptr<INavigableItem> make_component_item(const ide::Component& component);
  void build_property_items();

  std::shared_ptr<ambrel::IImageService> images_;
  NavigableItems components_, properties_;
  std::vector<std::shared_ptr<ide::Component>> saved_selection_, listed_selection_;
  bool listing_ = false;
  ide::ImageList image_list_;
  std::map<std::string, int> image_indexes_;  // by folded class name
  std::vector<halvik::Disposable> icons_;
};

}  // namespace corvane
