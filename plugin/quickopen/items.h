#pragma once
// What quick open's rows can be beyond a navigable item (a file, a project,
// an item with an associated one, a text to insert), and the rows the
// handlers share: plain texts, help rows and files.
#include <memory>
#include <string>

#include "features/navigable_items.h"
#include "features/navigation.h"

namespace corvane {

class IFileItem {
public:
  virtual ~IFileItem() = default;
  // The full path.
  virtual std::string GetFileName() = 0;
};

class IModuleWithForm : public virtual IFileItem {
public:
  virtual std::string GetFormName() = 0;
};

class IProjectItem : public virtual IFileItem {
public:
  virtual std::string GetSourceFileName() = 0;
  virtual std::string GetTargetFileName() = 0;
};

class IComponentAware {
public:
  virtual ~IComponentAware() = default;
  virtual std::string GetComponentName() = 0;
};

class IOpenAssociatedItem {
public:
  virtual ~IOpenAssociatedItem() = default;
  virtual std::string GetAssociatedItemCaption() = 0;
  virtual bool CanOpenAssociatedItem() = 0;
  virtual void OpenAssociatedItem() = 0;
};

// Choosing the item puts this text into the search box.
class IInsertText {
public:
  virtual ~IInsertText() = default;
  virtual std::string GetInsertText() = 0;
};

// Shown, never opened: messages such as "No results found".
class TTextItem final : public TPresentableItem {
public:
  TTextItem(std::string text, std::string location) : TPresentableItem(std::move(text), "", std::move(location), "") {}
  bool CanOpen() override { return false; }
  void Open() override {}
};

class THelpItem final : public TPresentableItem, public IInsertText {
public:
  THelpItem(std::string name, std::string insert_text, std::string location)
      : TPresentableItem(std::move(name), "", std::move(location), ""), insert_text_(std::move(insert_text)) {}
  std::string GetInsertText() override { return insert_text_; }
  void Open() override {}

private:
  std::string insert_text_;
};

// Named after the path's file; the icon is the extension's unless named.
// Sorts by the bare name, a unit's other files directly after the unit.
// IFileItem is a virtual base: project and form rows are file rows too.
class TFileItem : public TPresentableItem, public virtual IFileItem {
public:
  TFileItem(std::string path, std::string location, std::string image_name = "");
  std::string GetFileName() override { return path_; }
  std::string GetSortText() override { return sort_text_; }
  // The name first; when that fails, one word in the name and another in
  // the location.
  bool Match(const IPatternMatcher& matcher) override;
  // Opens the file and records the jump.
  void Open() override;

protected:
  std::string path_;
  std::string sort_text_;
};

}  // namespace corvane
