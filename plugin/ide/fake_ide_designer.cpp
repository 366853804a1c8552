// FakeIde's form designers and its Object Inspector.
#include <nlohmann/json.hpp>

#include "ide/fake_ide.h"

namespace ide {

namespace {

// Each property copies its setup and builds a matching tree of child properties, so callers can
// walk the tree through IProperty while the inspector reads the raw setup. The setup's texts and
// flags never change here, and Edit only adds a line to the FakeIde's record.
class Property final : public IProperty {
public:
  Property(FakeIde& ide, FakeIde::PropertySetup setup) : ide_(ide), setup_(std::move(setup)) {
    // The loop reads the member setup_ because the parameter has already been moved from.
    // Construction recurses until a setup has no sub entries.
    for (const auto& sub : setup_.sub) sub_.push_back(std::make_shared<Property>(ide, sub));
  }
  std::string GetName() override { return setup_.name; }
  std::string GetValue() override { return setup_.value; }
  bool IsEvent() override { return setup_.event; }
  bool HasSubProperties() override { return !sub_.empty(); }
  // Child pointers are converted one by one to the interface type, so the caller gets a new vector
  // that shares the same objects.
  std::vector<std::shared_ptr<IProperty>> GetProperties() override { return {sub_.begin(), sub_.end()}; }
  std::optional<bool> IsDefault() override { return setup_.is_default; }
  bool IsOpaque() override { return setup_.opaque; }
  void Edit() override { ide_.record("property edit " + setup_.name); }
  const FakeIde::PropertySetup& setup() const { return setup_; }
  const std::vector<std::shared_ptr<Property>>& sub() const { return sub_; }

private:
  FakeIde& ide_;
  FakeIde::PropertySetup setup_;
  std::vector<std::shared_ptr<Property>> sub_;
};

// Two components named Button1 and Edit1 give "Button1,Edit1", and an empty selection gives an
// empty string.
std::string joined(const std::vector<std::shared_ptr<Component>>& components) {
  std::string text;
  for (const auto& c : components) text += (text.empty() ? "" : ",") + c->Name;
  return text;
}

}  // namespace

// Holds one form's components, their properties and the current selection. The FakeIde is held by
// reference and must outlive the designer.
class FakeIde::Designer final : public IDesigner {
public:
  Designer(FakeIde& ide, const std::vector<ComponentSetup>& components) : ide_(ide) {
    for (const ComponentSetup& setup : components) {
      auto component = std::make_shared<Component>();
      component->Name = setup.name;
      component->ClassName = setup.class_name;
      component->Caption = setup.caption;
      component->ShortCut = setup.shortcut;
      std::vector<std::shared_ptr<Property>> properties;
      for (const PropertySetup& p : setup.properties) properties.push_back(std::make_shared<Property>(ide, p));
      // The first setup becomes the form and each later one is its direct child. For Form1,
      // Button1, Edit1, both controls get OwnerName "Form1"; deeper nesting can't be expressed.
      // With no setups the root stays null.
      if (!root_) {
        component->IsForm = true;
        root_ = component;
      } else {
        component->OwnerName = root_->Name;
        root_->Components.push_back(component);
      }
      // The form is listed here too, so FindComponent and property lookups cover it as well as its
      // children.
      properties_.emplace_back(component, std::move(properties));
    }
  }
  std::shared_ptr<Component> GetRoot() override { return root_; }
  std::vector<std::shared_ptr<Component>> GetSelections() override { return selection_; }
  void SetSelections(const std::vector<std::shared_ptr<Component>>& selection) override {
    selection_ = selection;
    ide_.record("designer selection " + joined(selection_));
  }
  // Replaces the whole selection with this one component, which must not be null because its name
  // is recorded.
  void SelectComponent(const std::shared_ptr<Component>& component) override {
    selection_ = {component};
    ide_.record("designer select " + component->Name);
  }
  // Matches names without regard to case and returns the first hit in setup order, or null.
  std::shared_ptr<Component> FindComponent(std::string_view name) override {
    for (const auto& [component, properties] : properties_)
      if (SameText(component->Name, name)) return component;
    return nullptr;
  }
  // Wraps properties_of, whose vector of concrete properties doesn't convert to a vector of
  // interface pointers by itself.
  std::vector<std::shared_ptr<IProperty>> GetComponentProperties(
      const std::vector<std::shared_ptr<Component>>& selection) override {
    std::vector<std::shared_ptr<IProperty>> common;
    for (const auto& property : properties_of(selection)) common.push_back(property);
    return common;
  }
  // The selection's common properties, with the first component's values.
  std::vector<std::shared_ptr<Property>> properties_of(const std::vector<std::shared_ptr<Component>>& selection) {
    std::vector<std::shared_ptr<Property>> common;
    if (selection.empty()) return common;
    // The first component decides both order and values. If it has Caption and Left and the second
    // has Left and Text, only the first one's Left is returned. A single selected component yields
    // all its own properties. Only top-level names are compared, so sub-properties come along
    // unchecked.
    for (const auto& property : own(selection.front())) {
      bool everywhere = true;
      // The flag is reset for every further component and set again by a match, so one component
      // lacking the name ends the loop with false.
      for (size_t i = 1; i < selection.size() && everywhere; ++i) {
        everywhere = false;
        for (const auto& other : own(selection[i])) everywhere |= SameText(other->GetName(), property->GetName());
      }
      if (everywhere) common.push_back(property);
    }
    return common;
  }
  // Sets up a selection without recording it, unlike SetSelections. Names that match no component
  // are skipped, and the order of the names is kept.
  void select_by_names(const std::vector<std::string>& names) {
    selection_.clear();
    for (const std::string& name : names)
      if (auto component = FindComponent(name)) selection_.push_back(component);
  }

private:
  // Looks a component up by pointer identity, not by name. One that this designer didn't create
  // gets the empty list, which leaves a selection containing it with no common properties.
  const std::vector<std::shared_ptr<Property>>& own(const std::shared_ptr<Component>& component) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const std::vector<std::shared_ptr<Property>> none;
    for (const auto& [c, properties] : properties_)
      if (c == component) return properties;
    return none;
  }

  FakeIde& ide_;
  std::shared_ptr<Component> root_;
  std::vector<std::pair<std::shared_ptr<Component>, std::vector<std::shared_ptr<Property>>>> properties_;
  std::vector<std::shared_ptr<Component>> selection_;
};

// Ties a file name to its designer and remembers whether the form view is showing. That flag
// decides whether the inspector has rows and whether showing_form_editor returns this editor.
class FakeIde::FormEditor final : public IOTAFormEditor {
public:
  FormEditor(FakeIde& ide, std::string file_name, std::shared_ptr<Designer> designer)
      : ide_(ide), file_name_(std::move(file_name)), designer_(std::move(designer)) {}
  std::string GetFileName() override { return file_name_; }
  // Beyond setting the flag, this makes the file current and records the action; ShowDesigner and
  // hide_designer change the flag alone.
  void Show() override {
    showing = true;
    ide_.SetCurrent(file_name_);
    ide_.record("form show " + file_name_);
  }
  std::shared_ptr<IDesigner> GetFormDesigner() override { return designer_; }
  Designer& designer() const { return *designer_; }

  bool showing = false;

private:
  FakeIde& ide_;
  std::string file_name_;
  std::shared_ptr<Designer> designer_;
};

// Computes its rows afresh from the current module's form on each call. Page, selection and
// expansion requests are only recorded and don't affect the rows.
class FakeIde::Inspector final : public IObjectInspector {
public:
  explicit Inspector(FakeIde& ide) : ide_(ide) {}
  void Show() override { ide_.record("inspector show"); }
  void SetPage(int page) override { ide_.record("inspector page " + std::to_string(page)); }
  std::vector<std::string> RowPaths() override {
    std::vector<std::string> rows;
    auto module = ide_.CurrentModule();
    auto form = module ? ide_.find_form_editor(module->GetFileName()) : nullptr;
    // No current module, no form editor for it, or a hidden form all give an empty list.
    if (!form || !form->showing) return rows;
    auto& designer = form->designer();
    for (const auto& property : designer.properties_of(designer.GetSelections())) add_rows(*property, "", rows);
    return rows;
  }
  void SelectItem(int index) override { ide_.record("inspector select " + std::to_string(index)); }
  void ExpandItem(int index) override { ide_.record("inspector expand " + std::to_string(index)); }

private:
  // Adds a property before its children, with dotted paths such as "Font" then "Font.Size".
  // Children are listed whether or not ExpandItem was called.
  static void add_rows(const Property& property, const std::string& path, std::vector<std::string>& rows) {
    // Returning here drops the whole subtree, even children that are themselves marked for the
    // inspector.
    if (!property.setup().in_inspector) return;
    std::string own = path.empty() ? property.setup().name : path + "." + property.setup().name;
    rows.push_back(own);
    for (const auto& sub : property.sub()) add_rows(*sub, own, rows);
  }

  FakeIde& ide_;
};

// Replaces any designer already set for the same file, so there is at most one per name, ignoring
// case. The new form editor starts hidden.
void FakeIde::set_designer(std::string file_name, std::vector<ComponentSetup> components,
                           std::vector<std::string> selection) {
  auto designer = std::make_shared<Designer>(*this, components);
  designer->select_by_names(selection);
  // Must run before the next statement, which moves file_name away.
  std::erase_if(form_editors_, [&](const auto& f) { return SameText(f->GetFileName(), file_name); });
  form_editors_.push_back(std::make_shared<FormEditor>(*this, std::move(file_name), std::move(designer)));
}

// Returns false when the file has no form editor; otherwise sets the flag without recording or
// changing the current file.
bool FakeIde::ShowDesigner(std::string_view file_name, bool showing) {
  auto form = find_form_editor(file_name);
  if (!form) return false;
  form->showing = showing;
  return true;
}

std::vector<std::string> FakeIde::designer_selection(std::string_view file_name) const {
  std::vector<std::string> names;
  if (auto form = find_form_editor(file_name))
    for (const auto& c : form->designer().GetSelections()) names.push_back(c->Name);
  return names;
}

std::shared_ptr<FakeIde::FormEditor> FakeIde::find_form_editor(std::string_view file_name) const {
  for (const auto& form : form_editors_)
    if (SameText(form->GetFileName(), file_name)) return form;
  return nullptr;
}

void FakeIde::hide_designer(std::string_view file_name) {
  if (auto form = find_form_editor(file_name)) form->showing = false;
}

// Opens the module, then prefers its form over the module's current editor, even if the form was
// hidden. The result only tells whether the module opened, so it is true even when there was
// nothing to show.
bool FakeIde::ActionOpenFile(std::string_view file_name) {
  auto module = OpenModule(file_name);
  if (!module) return false;
  // The lookup uses the module's own file name rather than the argument.
  if (auto form = find_form_editor(module->GetFileName())) {
    form->Show();
  } else if (auto editor = module->GetCurrentEditor()) {
    editor->Show();
  }
  return true;
}

std::shared_ptr<IOTAEditor> FakeIde::showing_form_editor(std::string_view file_name) const {
  auto form = find_form_editor(file_name);
  return form && form->showing ? form : nullptr;
}

// Created on first use and owned by the FakeIde, so later calls return the same pointer.
IObjectInspector* FakeIde::PropertyInspector() {
  if (!inspector_) inspector_ = std::make_shared<Inspector>(*this);
  return inspector_.get();
}

std::optional<Icon> FakeIde::ComponentPaletteBitmap(std::string_view class_name) {
  // The icon carries the palette's spelling, not the caller's: asking for "tbutton" when the
  // palette holds "TButton" gives "palette:TButton".
  for (const std::string& name : palette_)
    if (SameText(name, class_name)) return Icon{"palette:" + name};
  return std::nullopt;
}

namespace {

// Only "name" is required, and its absence throws. Other keys fall back to defaults, with
// "inspector" defaulting to true. Nested "sub" entries are converted by recursion.
FakeIde::PropertySetup property_setup(const nlohmann::json& p) {
  FakeIde::PropertySetup setup;
  setup.name = p.at("name").get<std::string>();
  setup.value = p.value("value", std::string());
  setup.event = p.value("event", false);
  setup.opaque = p.value("opaque", false);
  setup.in_inspector = p.value("inspector", true);
  // Assigned only when the key exists, so a missing default state isn't turned into false.
  if (auto d = p.find("default"); d != p.end()) setup.is_default = d->get<bool>();
  for (const auto& sub : p.value("sub", nlohmann::json::array())) setup.sub.push_back(property_setup(sub));
  return setup;
}

}  // namespace

// Loads palette names and designers from a JSON document. A missing "paletteBitmaps" passes an
// empty list, while a missing "designers" leaves existing designers alone.
void ApplyDesignerScenario(FakeIde& ide, const nlohmann::json& doc) {
  ide.set_palette_bitmaps(doc.value("paletteBitmaps", std::vector<std::string>()));
  for (const auto& d : doc.value("designers", nlohmann::json::array())) {
    std::vector<FakeIde::ComponentSetup> components;
    for (const auto& c : d.value("components", nlohmann::json::array())) {
      FakeIde::ComponentSetup setup;
      setup.name = c.at("name").get<std::string>();
      setup.class_name = c.value("class", std::string());
      if (auto caption = c.find("caption"); caption != c.end()) setup.caption = caption->get<std::string>();
      setup.shortcut = c.value("shortCut", std::string());
      for (const auto& p : c.value("properties", nlohmann::json::array())) setup.properties.push_back(property_setup(p));
      components.push_back(std::move(setup));
    }
    std::string file = d.at("file").get<std::string>();
    ide.set_designer(file, std::move(components), d.value("selection", std::vector<std::string>()));
    // Has to follow set_designer, because the editor it creates is hidden.
    ide.ShowDesigner(file, d.value("showing", false));
  }
}

}  // namespace ide
