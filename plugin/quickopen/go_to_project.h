#pragma once
// Quick open's "/" search: the projects of the group and, when none
// matches or on request, the recently closed projects.
#include <memory>
#include <string>

#include "quickopen/handlers.h"
#include "quickopen/items.h"

namespace corvane {

class TProjectItem final : public TPresentableItem, public IOpenAssociatedItem, public IProjectItem {
public:
  TProjectItem(const std::shared_ptr<ide::IOTAProject>& project, std::string image_name);
  std::string GetFileName() override { return file_name_; }
  std::string GetSourceFileName() override { return source_file_name_; }
  std::string GetTargetFileName() override { return target_file_name_; }
  // Activates the project in the Project Manager.
  void Open() override;
  std::string GetAssociatedItemCaption() override { return "Open Project Source"; }
  bool CanOpenAssociatedItem() override { return !source_file_name_.empty(); }
  void OpenAssociatedItem() override;

private:
  std::string file_name_, source_file_name_, target_file_name_;
};

class TClosedProjectItem final : public TFileItem {
public:
  using TFileItem::TFileItem;
  // Reopens the project as a new group.
  void Open() override;
};

// "Project", or for a package "Package" (runtime only),
// "PackageDesigntimeInstalled" or "PackageDesigntime".
std::string ProjectKind(ide::IOTAProject& project, const std::vector<std::string>& installed_packages);

class TGoToProjectHandler final : public TQuickOpenHandler {
public:
  TGoToProjectHandler() : TQuickOpenHandler("GoToProject", "/", "Go to project") {}
  void Enter() override;
  ResultsTask GetResultsAsync(const std::string& query, bool include_external_items,
                              TCancellationToken token) override;

private:
  NavigableItems open_, closed_;
  // The last search; the next waits for it on its worker, as both write
  // the items' match state.
  ResultsTask last_search_;
};

}  // namespace corvane
