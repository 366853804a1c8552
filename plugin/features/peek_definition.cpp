/*
 * Turns the links a go-to command found into either a jump in the normal editor or the content of
 * the peek window. Execute decides which; for a peek it places the window, lets LoadLocations fill
 * it and only then shows and activates it. LoadLocations shows a single link directly and passes
 * several through GroupPeekResults, which opens each target file to read the lines it lists. That
 * reading happens before the window appears, under an hourglass cursor.
 */
#include "features/peek_definition.h"

#include <algorithm>
#include <cstdio>

#include "host/application.h"
#include "kit/editor.h"
#include "lsp/uri.h"

namespace corvane {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The 1-based line of the text, from its start to the next line's start.
std::string line_of(std::string_view text, const std::vector<int32_t>& starts, int32_t line) {
  if (line < 1 || line > static_cast<int32_t>(starts.size())) return {};
  size_t begin = static_cast<size_t>(starts[static_cast<size_t>(line - 1)]);
  size_t end = static_cast<size_t>(line) < starts.size() ? static_cast<size_t>(starts[static_cast<size_t>(line)])
                                                          : text.size();
  return std::string(text.substr(begin, end - begin));
}

halvik::lsp::TLocation target_of(const TLocationLink& link) { return {link.TargetUri, link.TargetSelectionRange}; }

}  // namespace

TPeekResults GroupPeekResults(const std::vector<TLocationLink>& links) {
  TPeekResults results;
  // Runs parallel to results.Groups: members[g] holds the links of Groups[g]. They are pointers
  // into the caller's links, which this function leaves unchanged.
  std::vector<std::vector<const TLocationLink*>> members;
  for (const TLocationLink& link : links) {
    std::string file = halvik::lsp::UriToFileName(link.TargetUri);
    auto found = std::find_if(results.Groups.begin(), results.Groups.end(),
                              [&](const TPeekGroup& g) { return ambrel::SameFileName(g.FileName, file); });
    if (found == results.Groups.end()) {
      results.Groups.push_back({halvik::ExtractFileName(file), file, {}, {}});
      members.emplace_back();
      // push_back may have moved the groups, which invalidates the old iterator, so the new group
      // is looked up again.
      found = results.Groups.end() - 1;
    }
    members[static_cast<size_t>(found - results.Groups.begin())].push_back(&link);
  }
  for (size_t g = 0; g < results.Groups.size(); ++g) {
    TPeekGroup& group = results.Groups[g];
    std::vector<const TLocationLink*>& in_group = members[g];
    char count[32];
    std::snprintf(count, sizeof count, "(%zu)", in_group.size());
    group.Count = count;
    auto module = ambrel::FindOrOpenModule(group.FileName);
    auto editor = module ? ambrel::TryGetSourceEditor(module) : nullptr;
    // The group keeps its name and count. Being skipped here also keeps it from being selected.
    if (!editor) continue;
    std::string text = ambrel::GetSourceEditorText(editor);
    std::vector<int32_t> starts = ambrel::GetLineStarts(text);
    // Stable, so targets on the same line keep the order in which they came.
    std::stable_sort(in_group.begin(), in_group.end(), [](const TLocationLink* a, const TLocationLink* b) {
      return a->TargetSelectionRange.Start.Line < b->TargetSelectionRange.Start.Line;
    });
    for (const TLocationLink* link : in_group) {
      group.Rows.push_back({trimmed(line_of(text, starts, link->TargetSelectionRange.Start.Line)), *link});
      // Holds for the first row only: if group 0 could not be opened and group 1 has rows, the
      // selection becomes group 1, row 0.
      if (results.SelectedGroup < 0) {
        results.SelectedGroup = static_cast<int>(g);
        results.SelectedRow = 0;
      }
    }
  }
  return results;
}

void TPeekDefinitions::LoadLocations(IPeekDefinitionView& view, const std::vector<TLocationLink>& links) {
  // Hidden first, so a single location does not appear beside the list of an earlier peek.
  view.SetNavigationVisible(false);
  if (links.empty()) return;
  if (links.size() == 1) {
    view.ShowLocation(target_of(links.front()), kNavigateUsual);
    return;
  }
  TPeekResults results = GroupPeekResults(links);
  view.SetResults(results);
  view.SetNavigationVisible(true);
  if (results.SelectedGroup >= 0) {
    const TPeekRow& row = results.Groups[static_cast<size_t>(results.SelectedGroup)]
                              .Rows[static_cast<size_t>(results.SelectedRow)];
    // The focus stays in the list: the jump is only recorded.
    view.ShowLocation(target_of(row.Link), kRecordHistory);
  }
}

void TPeekDefinitions::Execute(const TGoToDefinitionCommand& command) {
  if (command.Locations.empty()) return;
  if (!command.Peek) {
    navigation_->NavigateTo(target_of(command.Locations.front()), kNavigateUsual);
    return;
  }
  auto edit_view = ambrel::GetCurrentEditView();
  if (!edit_view) return;
  IPeekDefinitionView& view = view_();
  // A peek started inside the visible window leaves it in place; otherwise it would be moved below
  // the caret of its own editor.
  if (!(view.IsShowing() && view.HostsEditView(edit_view))) view.PlaceBelowCaret(edit_view);
  host::Screen* screen = host::Application::current() ? &host::Application::current()->screen() : nullptr;
  // The destructor puts the saved cursor back however Execute ends, also when loading throws.
  // Without an application there is no screen and both steps are skipped.
  struct Hourglass {
    host::Screen* screen;
    host::Cursor saved;
    explicit Hourglass(host::Screen* s) : screen(s), saved(s ? s->cursor() : host::Cursor::Default) {
      if (screen) screen->set_cursor(host::Cursor::HourGlass);
    }
    ~Hourglass() {
      if (screen) screen->set_cursor(saved);
    }
  } hourglass(screen);
  LoadLocations(view, command.Locations);
  view.ShowAndActivate();
}

}  // namespace corvane
