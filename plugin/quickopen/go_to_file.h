#pragma once
// Quick open's default search: the open files and forms, the project
// group's files and, while a pattern is typed, the Pascal sources of the
// library folders. A query may be a path, "./" plus a pattern over the
// current file's folder, and may end in ":line" or ":line:column".
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quickopen/handlers.h"
#include "quickopen/items.h"
#include "quickopen/view_model.h"

namespace corvane {

class TModuleWithFormItem final : public TFileItem, public IModuleWithForm {
public:
  TModuleWithFormItem(std::string path, std::string form_name, std::string location)
      : TFileItem(std::move(path), std::move(location), "ModuleWithForm"), form_name_(std::move(form_name)) {}
  std::string GetFileName() override { return path_; }
  std::string GetFormName() override { return form_name_; }
  // Focuses the module's source when it is current and shows it; else
  // shows the file through its module, opening it first when needed.
  void Open() override;

private:
  std::string form_name_;
};

// Named after the form.
class TFormItem final : public TFileItem {
public:
  TFormItem(std::string path, std::string form_name, std::string location)
      : TFileItem(std::move(path), std::move(location), "Form") {
    name_ = std::move(form_name);
  }
  // Opened as File > Open does, which shows the form; else shown through
  // its module.
  void Open() override;
};

class TProjectSourceItem final : public TFileItem {
public:
  using TFileItem::TFileItem;
  // Opens the file as its project's module and shows the project's source.
  void Open() override;
};

// The folder part of a path, without its last delimiter; empty when none.
std::string ExtractFolder(std::string_view file);
// The project's main source or one of its modules.
bool ProjectHoldsFile(ide::IOTAProject& project, std::string_view file);

struct TFileQuery {
  std::string File;
  std::optional<halvik::lsp::TPosition> Position;  // 1-based line, 0-based character
};
// "//x", "\\x" and "C:\x" are paths, and so is "/x" on POSIX: their
// position colon is looked for from the third character on.
bool IsPathQuery(std::string_view text);
TFileQuery ParseFileQuery(std::string_view query);

inline constexpr std::string_view kSourceFileMasks = "*.pas;*.inc;*.rc;*.ridl";

class TGoToFileHandler final : public TQuickOpenHandler, public IQueryLinePosition {
public:
  TGoToFileHandler() : TQuickOpenHandler("GoToFile", "...", "Go to file/form") {}
  ~TGoToFileHandler() override;
  // Collects open files, forms, project files and library folders once.
  void Enter() override;
  ResultsTask GetResultsAsync(const std::string& query, bool include_external_items,
                              TCancellationToken token) override;
  std::optional<halvik::lsp::TPosition> GetLinePosition() override { return line_position_; }

private:
  class Seen;
  void add_project_files(ide::IOTAProject& project, bool active, Seen& seen, NavigableItems& items);
  NavigableItems collect_results(const std::shared_ptr<IPatternMatcher>& matcher, const TCancellationToken& token);
  void wait_for_previous();

  NavigableItems open_files_, open_forms_, active_project_items_, other_project_items_;
  std::vector<std::string> library_folders_;
  // Library items by folded file name, kept across searches.
  std::map<std::string, std::shared_ptr<INavigableItem>> library_items_;
  std::string current_file_;
  std::optional<halvik::lsp::TPosition> line_position_;
  // The last search; the next one waits for it, as both write the items' match state.
  std::shared_ptr<ITask<NavigableItems>> last_search_;
};

}  // namespace corvane
