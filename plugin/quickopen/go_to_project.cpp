/*
 * Lists the open group's projects and the closed ones, filters them by the query and activates or
 * reopens the one chosen. Enter builds both item lists once; each search then works on its own
 * copy of the lists, though the items in them are shared between searches. Items keep file names
 * instead of project objects, so opening one looks the project up in the group again. Searches are
 * chained, each waiting for the one before, because matching writes into the shared items.
 */
#include "quickopen/go_to_project.h"

#include <algorithm>

#include "foundation/utils.h"
#include "host/ascii.h"
#include "kit/editor.h"
#include "quickopen/go_to_file.h"

namespace corvane {
namespace {

// Null when there are no services, no group or no project of that name, for instance when the
// project has left the group since the list was built; callers then do nothing.
std::shared_ptr<ide::IOTAProject> find_project(std::string_view file_name) {
  ide::Ide* services = ide::BorlandIDEServices();
  auto group = services ? services->ProjectGroup() : nullptr;
  if (!group) return nullptr;
  for (const auto& project : group->Projects())
    if (ambrel::SameFileName(project->GetFileName(), file_name)) return project;
  return nullptr;
}

}  // namespace

TProjectItem::TProjectItem(const std::shared_ptr<ide::IOTAProject>& project, std::string image_name)
    : TPresentableItem(halvik::ExtractFileName(project->GetTargetFileName()), "",
                       "(" + project->CurrentPlatform() + " - " + project->CurrentConfiguration() + ")",
                       std::move(image_name)),
      file_name_(project->GetFileName()),
      target_file_name_(project->GetTargetFileName()) {
  ide::Ide* services = ide::BorlandIDEServices();
  auto module = services ? services->FindModule(project->GetFileName()) : nullptr;
  auto editor = module ? module->GetCurrentEditor() : nullptr;
  // Stays empty when the project has no loaded module or no current editor, and
  // CanOpenAssociatedItem then returns false.
  if (editor) source_file_name_ = editor->GetFileName();
}

void TProjectItem::Open() {
  if (auto project = find_project(file_name_)) ambrel::ActivateProjectInProjectManager(project);
}

void TProjectItem::OpenAssociatedItem() {
  auto project = find_project(file_name_);
  if (!project) return;
  ide::Ide* services = ide::BorlandIDEServices();
  // The services need no null check here, as find_project finds a project only through them.
  auto module = services->FindModule(file_name_);
  auto editor = module ? module->GetCurrentEditor() : nullptr;
  // Checked before activating, so that without an editor to show the active project is left as it
  // was.
  if (!editor) return;
  ambrel::ActivateProjectInProjectManager(project);
  editor->Show();
}

void TClosedProjectItem::Open() {
  if (ide::Ide* services = ide::BorlandIDEServices()) services->OpenProjectGroupFile(path_);
}

std::string ProjectKind(ide::IOTAProject& project, const std::vector<std::string>& installed_packages) {
  if (!host::SameTextAscii(project.GetProperty("ProjectType"), "Package")) return "Project";
  // Runtime-only packages are settled here, before the installed list is looked at; that list only
  // tells the two design-time kinds apart, by target file.
  if (host::SameTextAscii(project.GetProperty("RuntimeOnly"), "true")) return "Package";
  const std::string target = project.GetTargetFileName();
  const bool installed = std::any_of(installed_packages.begin(), installed_packages.end(),
                                     [&](const std::string& file) { return ambrel::SameFileName(file, target); });
  return installed ? "PackageDesigntimeInstalled" : "PackageDesigntime";
}

void TGoToProjectHandler::Enter() {
  open_.clear();
  closed_.clear();
  ide::Ide* services = ide::BorlandIDEServices();
  if (!services) return;
  const std::vector<std::string> installed = services->InstalledPackages();
  auto group = services->ProjectGroup();
  if (group) {
    auto active = group->ActiveProject();
    auto current_module = ambrel::GetCurrentModule();
    auto current_editor = current_module ? current_module->GetCurrentEditor() : nullptr;
    const std::string current_file = current_editor ? current_editor->GetFileName() : std::string();
    std::shared_ptr<ide::IOTAProject> current;
    for (const auto& project : group->Projects())
      if (!current && !current_file.empty() && ProjectHoldsFile(*project, current_file)) current = project;
    // The current project is the first in group order that holds the edited file, else the active
    // one. It must be settled before the items are made. The two marks may differ: editing a file
    // of A while B is active makes A current and B bold.
    if (!current) current = active;
    for (const auto& project : group->Projects()) {
      auto item = std::make_shared<TProjectItem>(project, ProjectKind(*project, installed));
      item->SetIsCurrent(project == current);
      item->SetIsNameBold(project == active);
      open_.push_back(item);
    }
  }
  for (const std::string& file : services->ClosedProjects())
    closed_.push_back(std::make_shared<TClosedProjectItem>(file, ExtractFolder(file)));
}

ResultsTask TGoToProjectHandler::GetResultsAsync(const std::string& query, bool include_external_items,
                                                 TCancellationToken token) {
  auto matcher = std::make_shared<ui::TPatternMatcher>(halvik::Utf8ToUtf16(query), ".");
  // The capture of last_search_ is evaluated before the assignment, so "previous" is the earlier
  // task and not this one.
  last_search_ = StartedResults([open = open_, closed = closed_, previous = last_search_, matcher, token, query,
                                 include_external_items] {
    // Cancelled by the same keystroke that started this one, it ends at
    // its next token check.
    if (previous) previous->WaitForCompletion(std::chrono::milliseconds::max());
    NavigableItems kept;
    auto keep_matching = [&](const NavigableItems& items) {
      for (const auto& item : items) {
        if (token.IsCancellationRequested()) throw halvik::EOperationCanceled();
        // Without a pattern Match is not called, so marks left by the previous search must be
        // cleared here.
        item->ResetMatch();
        if (!matcher->HasPattern() || item->Match(*matcher)) kept.push_back(item);
      }
    };
    keep_matching(open);
    // Closed projects are added when no open one was kept. With an empty query every open project
    // is kept, so closed ones then show only on request or when no project is open.
    if (kept.empty() || include_external_items) keep_matching(closed);
    // An empty query keeps group order, then closed projects. The stable sort leaves equally
    // ranked items in that order too.
    if (!query.empty()) std::stable_sort(kept.begin(), kept.end(), TPresentableItem::Less);
    return kept;
  });
  return last_search_;
}

}  // namespace corvane
