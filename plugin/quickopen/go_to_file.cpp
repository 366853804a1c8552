/*
 * Finds files for quick open and opens the chosen one. Enter takes a snapshot of open modules,
 * project files and library folders; GetResultsAsync splits a line position off the query and
 * starts a background search over that snapshot. The searches share row objects and change their
 * scores, so each waits for the one before it. Enter and the destructor also wait, since a running
 * search reads the handler's members.
 */
#include "quickopen/go_to_file.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "foundation/io.h"
#include "foundation/utils.h"
#include "host/ascii.h"
#include "kit/editor.h"
#include "features/shell.h"
#include "kit/registry_facts.h"
#include "quickopen/go_to_line.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

bool is_delimiter(char c) { return c == '/' || c == '\\'; }

std::string folder_of(std::string_view file) { return ExtractFolder(file); }

// The file's folder relative to the base folder, without a trailing delimiter.
std::string relative_folder(std::string_view file, const std::string& base) {
  std::string folder = folder_of(file);
  if (base.empty()) return folder;
  // With the base "C:\Dev\App", that folder itself gives an empty text and "C:\Dev\App\src" gives
  // "src".
  if (host::SameTextAscii(folder, base)) return {};
  // The delimiter test keeps "C:\Dev\App2" from passing as a subfolder of "C:\Dev\App": the
  // character after the base is '2'.
  if (folder.size() > base.size() && is_delimiter(folder[base.size()]) &&
      host::SameTextAscii(std::string_view(folder).substr(0, base.size()), base))
    return folder.substr(base.size() + 1);
  // Handles folders outside the base, giving a path with "..". Where no relative path exists, as
  // between two drives, the result is empty and the full folder is returned.
  std::string relative = fs::path(folder).lexically_relative(base).string();
  return relative.empty() ? folder : relative;
}

std::shared_ptr<INavigableItem> form_item(const std::string& file, const std::string& form, const std::string& folder) {
  return std::make_shared<TFormItem>(file, form, halvik::shell::ExpandRelativePath(folder, halvik::ExtractFileName(file)));
}

bool lists_module_type(int32_t type) { return (type >= 0 && type <= 4) || type == 10 || type == 14; }

// Throws instead of returning a flag, so a cancelled search leaves its nested loops at once.
void check(const TCancellationToken& token) {
  if (token.IsCancellationRequested()) throw halvik::EOperationCanceled();
}

void sort_items(NavigableItems& items) { std::stable_sort(items.begin(), items.end(), TPresentableItem::Less); }

}  // namespace

// File names already listed, without regard to case.
class TGoToFileHandler::Seen {
public:
  // True the first time.
  bool add(std::string_view file) { return names_.insert(host::FoldedText(file)).second; }
  // Looks without recording the name, unlike add.
  bool contains(std::string_view file) const { return names_.contains(host::FoldedText(file)); }

private:
  // Holds folded names; both methods must fold the same way or a file in other letter case would
  // be listed twice.
  std::set<std::string> names_;
};

// Accepts both delimiters and drops the last one: "C:\Dev\A.pas" gives "C:\Dev". A bare file name
// gives an empty text.
std::string ExtractFolder(std::string_view file) {
  size_t at = file.find_last_of("/\\");
  return at == std::string_view::npos ? std::string() : std::string(file.substr(0, at));
}

// The main source is tested separately from the project's modules, so it counts as held even if
// the module list lacks it.
bool ProjectHoldsFile(ide::IOTAProject& project, std::string_view file) {
  if (ambrel::SameFileName(project.MainSourceFileName(), file)) return true;
  for (const auto& module : project.GetModules())
    if (ambrel::SameFileName(module.FileName, file)) return true;
  return false;
}

// Tells a full path from a search pattern. The length test comes first because the drive form
// reads three characters.
bool IsPathQuery(std::string_view text) {
  if (halvik::kNativePathStyle == halvik::PathStyle::Posix && text.starts_with('/')) return true;
  if (text.starts_with("//") || text.starts_with("\\\\")) return true;
  return text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
         text[1] == ':' && text[2] == '\\';
}

void TFormItem::Open() {
  // If opening by name fails, a module the IDE already holds under that path is shown instead.
  if (ambrel::ActionServicesOpenFile(path_)) return;
  ide::Ide* services = ide::BorlandIDEServices();
  if (auto module = services ? services->FindModule(path_) : nullptr) ambrel::ShowModuleFile(module, path_);
}

void TModuleWithFormItem::Open() {
  ide::Ide* services = ide::BorlandIDEServices();
  if (!services) return;
  // A loaded module is brought forward without opening it again. If it is already the current one
  // and shows its source in at least one view, focusing that view is enough; otherwise the file is
  // shown through the module.
  if (auto module = services->FindModule(path_)) {
    auto current = services->CurrentModule();
    auto editor = module->GetCurrentModuleEditor();
    auto source = std::dynamic_pointer_cast<ide::IOTASourceEditor>(editor);
    if (current && ambrel::SameFileName(current->GetFileName(), module->GetFileName()) && source &&
        ambrel::SameFileName(source->GetFileName(), module->GetFileName()) && source->GetEditViewCount() > 0) {
      ambrel::FocusEditView(source->GetEditView(0));
    } else {
      ambrel::ShowModuleFile(module, path_);
    }
    return;
  }
  if (!ambrel::ActionServicesOpenFile(path_)) return;
  // The module is looked up again because it was not loaded before the open. If its current editor
  // belongs to a different file, the requested file is shown explicitly.
  auto module = services->FindModule(path_);
  if (!module) return;
  auto editor = module->GetCurrentModuleEditor();
  if (editor && !ambrel::SameFileName(editor->GetFileName(), path_))
    ambrel::ShowModuleFile(module, path_);
  else
    ambrel::ShowModule(module);
}

void TProjectSourceItem::Open() {
  ide::Ide* services = ide::BorlandIDEServices();
  auto module = services ? services->OpenModule(path_) : nullptr;
  // A path that opens as something other than a project is left without showing an editor.
  if (!module || !module->AsProject()) return;
  if (auto source = module->GetCurrentEditor()) source->Show();
}

TFileQuery ParseFileQuery(std::string_view query) {
  TFileQuery result{std::string(query), std::nullopt};
  // For a full path the search starts behind the drive's colon: "C:\a.pas:12" is cut at index 8,
  // giving "C:\a.pas" and "12".
  const size_t colon = query.find(':', IsPathQuery(query) ? 2 : 0);
  if (colon == std::string_view::npos) return result;
  // The file part is cut even if the rest is not a valid position; Position then stays unset.
  result.File = std::string(query.substr(0, colon));
  TLineColumn position;
  if (ParseLineColumn(query.substr(colon + 1), position))
    result.Position = halvik::lsp::TPosition{position.Line, position.Column > 0 ? position.Column - 1 : 0};
  return result;
}

TGoToFileHandler::~TGoToFileHandler() {
  // The search task captures this, so the handler must outlive it.
  if (last_search_) last_search_->WaitForCompletion(std::chrono::milliseconds::max());
}

void TGoToFileHandler::Enter() {
  // Must come before the lists are cleared, because a search from the previous round may still be
  // walking through them.
  wait_for_previous();
  line_position_.reset();
  open_files_.clear();
  open_forms_.clear();
  active_project_items_.clear();
  other_project_items_.clear();
  library_folders_.clear();
  auto current = ambrel::GetCurrentModule();
  auto current_editor = current ? current->GetCurrentEditor() : nullptr;
  current_file_ = current_editor ? current_editor->GetFileName() : std::string();

  ide::Ide* services = ide::BorlandIDEServices();
  if (!services) return;
  auto group = services->ProjectGroup();
  auto active = group ? group->ActiveProject() : nullptr;
  const std::string active_folder = active ? folder_of(active->GetFileName()) : std::string();
  // One set serves all the groups below, so a file goes to the first group that has it: open
  // files, then the active project, then the other projects.
  Seen seen;
  for (const auto& module : services->Modules()) {
    // Projects are not listed as open modules; their main sources come from add_project_files.
    if (module->AsProject()) continue;
    auto editor = module->GetCurrentEditor();
    const std::string file = editor ? editor->GetFileName() : std::string();
    if (file.empty() || !seen.add(file)) continue;
    // Files of the active project show a folder relative to it, others their full folder.
    const std::string folder =
        active && ProjectHoldsFile(*active, file) ? relative_folder(file, active_folder) : folder_of(file);
    const std::string form = module->GetFormName();
    std::shared_ptr<INavigableItem> item;
    if (form.empty()) {
      item = std::make_shared<TFileItem>(file, folder);
    } else {
      // A unit with a form gets two rows, one for the unit among the files and one for the form in
      // its own list.
      item = std::make_shared<TModuleWithFormItem>(file, form, folder);
      open_forms_.push_back(form_item(file, form, folder));
    }
    if (ambrel::SameFileName(file, current_file_)) item->SetIsCurrent(true);
    open_files_.push_back(item);
  }
  if (group) {
    // The active project goes first, so a file it shares with another project is counted as its
    // own.
    if (active) add_project_files(*active, true, seen, active_project_items_);
    for (const auto& project : group->Projects())
      if (project != active) add_project_files(*project, false, seen, other_project_items_);
  }
  const ambrel::TLibraryPaths paths = ambrel::RunningIdeEnvironment().GetLibraryPaths(ambrel::TPlatformType::ptWin32);
  for (const std::string* list : {&paths.SearchPath, &paths.BrowsingPath})
    for (const std::string& folder : halvik::SplitString(*list, ";"))
      if (!folder.empty()) library_folders_.push_back(ambrel::ExpandRootMacros(folder));
}

void TGoToFileHandler::add_project_files(ide::IOTAProject& project, bool active, Seen& seen, NavigableItems& items) {
  const std::string project_folder = folder_of(project.GetFileName());
  auto folder_text = [&](const std::string& file) {
    return active ? relative_folder(file, project_folder) : folder_of(file);
  };
  const std::string source = project.MainSourceFileName();
  if (!source.empty() && seen.add(source)) items.push_back(std::make_shared<TProjectSourceItem>(source, folder_text(source)));
  for (const auto& module : project.GetModules()) {
    // The name is recorded last, so a module refused for its type or empty name does not block the
    // same file from being found through SrcDir below.
    if (!lists_module_type(module.ModuleType) || module.FileName.empty() || !seen.add(module.FileName)) continue;
    const std::string folder = folder_text(module.FileName);
    if (module.FormName.empty()) {
      items.push_back(std::make_shared<TFileItem>(module.FileName, folder));
    } else {
      items.push_back(std::make_shared<TModuleWithFormItem>(module.FileName, module.FormName, folder));
      items.push_back(form_item(module.FileName, module.FormName, folder));
    }
  }
  for (const std::string& entry : halvik::SplitString(project.GetProperty("SrcDir"), ";")) {
    if (entry.empty()) continue;
    // Macros are expanded before the entry is resolved against the project's folder.
    const std::string folder = halvik::shell::ExpandRelativePath(project_folder, ambrel::ExpandRootMacros(entry));
    for (const std::string& file : halvik::EnumerateFiles(folder, kSourceFileMasks))
      if (seen.add(file)) items.push_back(std::make_shared<TFileItem>(file, folder_of(file)));
  }
}

void TGoToFileHandler::wait_for_previous() {
  // Waiting for the newest search covers the older ones too, since each begins by waiting for its
  // predecessor.
  if (last_search_) last_search_->WaitForCompletion(std::chrono::milliseconds::max());
}

ResultsTask TGoToFileHandler::GetResultsAsync(const std::string& query, bool, TCancellationToken token) {
  TFileQuery parsed = ParseFileQuery(query);
  // Set for each query before any search starts, so a query without a position clears the earlier
  // one.
  line_position_ = parsed.Position;
  std::string file = parsed.File;
  if (IsPathQuery(file)) {
    std::error_code error;
    // An existing file named by its full path is answered at once, without a search. With the
    // error code, a path that cannot be examined counts as no file instead of throwing.
    if (fs::is_regular_file(file, error)) return CompletedResults({std::make_shared<TFileItem>(file, folder_of(file))});
  }
  // Copied into the task because last_search_ is about to be replaced by the task itself, which
  // would otherwise wait for its own end.
  auto previous = last_search_;
  auto after_previous = [previous] {
    if (previous) previous->WaitForCompletion(std::chrono::milliseconds::max());
  };
  if (file.starts_with("./") || file.starts_with(".\\")) {
    // This task gets copies of what it needs and does not touch the handler. "./Un" looks for "Un"
    // in the current file's folder alone.
    const std::string current = current_file_;
    auto matcher = std::make_shared<ui::TPatternMatcher>(halvik::Utf8ToUtf16(file.substr(2)), " ");
    last_search_ = StartedResults(
        [after_previous, current, matcher, token] {
          after_previous();
          NavigableItems items;
          for (const std::string& path : halvik::EnumerateFiles(folder_of(current), kSourceFileMasks)) {
            check(token);
            // These rows are made afresh for each query, so there is no old match to reset.
            auto item = std::make_shared<TFileItem>(path, "");
            if (ambrel::SameFileName(path, current)) item->SetIsCurrent(true);
            if (!matcher->HasPattern() || item->Match(*matcher)) items.push_back(item);
          }
          sort_items(items);
          return items;
        });
    return last_search_;
  }
  // The matcher is given a blank and a backslash as delimiters, so "src/Un" has to become
  // "src\Un".
  std::replace(file.begin(), file.end(), '/', '\\');
  auto matcher = std::make_shared<ui::TPatternMatcher>(halvik::Utf8ToUtf16(file), " \\");
  last_search_ = StartedResults(
      [this, after_previous, matcher, token] {
        after_previous();
        return collect_results(matcher, token);
      });
  return last_search_;
}

// Runs inside the search task. Groups are sorted one by one and appended in the order open, active
// project, other projects, library, so a strong match in a later group does not overtake an
// earlier one.
NavigableItems TGoToFileHandler::collect_results(const std::shared_ptr<IPatternMatcher>& matcher,
                                                 const TCancellationToken& token) {
  const bool pattern = matcher->HasPattern();
  Seen seen;
  NavigableItems results;
  auto add_matching = [&](const NavigableItems& items, int bonus, NavigableItems& group) {
    for (const auto& item : items) {
      check(token);
      item->ResetMatch();
      if (pattern && !item->Match(*matcher)) continue;
      // The bonus is added to the score of this query: a match of 7 becomes 37 for an open file,
      // 27 in the active project and 17 in another.
      item->SetScore(bonus + item->GetScore());
      // A form row stands beside its unit's row, so the two are seen apart.
      auto file = std::dynamic_pointer_cast<IFileItem>(item);
      const char* kind = dynamic_cast<TFormItem*>(item.get()) ? "form:" : "";
      // Names are recorded only for rows that passed the match.
      if (file && seen.add(kind + file->GetFileName())) group.push_back(item);
    }
  };
  auto append = [&](NavigableItems& group) { results.insert(results.end(), group.begin(), group.end()); };

  NavigableItems open;
  add_matching(open_files_, 30, open);
  add_matching(open_forms_, 30, open);
  // Without a pattern the open files keep the order of the snapshot, with the form rows after
  // them.
  if (pattern) sort_items(open);
  append(open);

  NavigableItems active;
  add_matching(active_project_items_, 20, active);
  if (pattern) {
    sort_items(active);
  } else {
    // Without a pattern the active project's rows are ordered by folder, then by name within a
    // folder.
    std::stable_sort(active.begin(), active.end(), [](const auto& a, const auto& b) {
      int by_location = host::CompareTextAscii(a->GetLocation(), b->GetLocation());
      return by_location != 0 ? by_location < 0 : host::CompareTextAscii(a->GetName(), b->GetName()) < 0;
    });
  }
  append(active);

  NavigableItems others;
  add_matching(other_project_items_, 10, others);
  sort_items(others);
  append(others);

  // Library folders are read from disk in this search, so they are left out until there is a
  // pattern to narrow them.
  if (!pattern) return results;
  NavigableItems library;
  for (const std::string& folder : library_folders_) {
    check(token);
    for (const std::string& path : halvik::EnumerateFiles(folder, kSourceFileMasks)) {
      check(token);
      if (seen.contains(path)) continue;
      TTextSpans spans;
      // Only the bare file name is matched, so the spans fit the row's name. A score of zero or
      // less means no match.
      const int score = matcher->Match(halvik::Utf8ToUtf16(halvik::ExtractFileName(path)), spans);
      if (score <= 0) continue;
      // Creates an empty entry on first use and otherwise returns the row of an earlier search.
      // Enter does not clear this cache, and files that do not match get no entry.
      auto& item = library_items_[host::FoldedText(path)];
      if (!item) item = std::make_shared<TFileItem>(path, folder_of(path));
      item->ResetMatch();
      item->SetScore(score);
      item->SetNameMatches(std::move(spans));
      library.push_back(item);
    }
  }
  sort_items(library);
  append(library);
  return results;
}

}  // namespace corvane
