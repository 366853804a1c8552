/*
 * Reaches the IDE's modules, editors and views by chains of small lookups that each start at the
 * IDE services and pass null along when a link is missing. On top of these stand the routines that
 * show a file, activate a project and place a popup. The text helpers work on the whole buffer:
 * GetLineStarts finds where lines begin, and the popup code uses it to read the line under the
 * caret. Nothing is cached, so each call sees the IDE's current state.
 */
#include "kit/editor.h"

#include <algorithm>

#include "foundation/threading.h"

namespace ambrel {

bool SameFileName(std::string_view a, std::string_view b) { return ide::SameText(a, b); }

std::shared_ptr<ide::IOTAModule> GetCurrentModule() {
  ide::Ide* services = ide::BorlandIDEServices();
  return services ? services->CurrentModule() : nullptr;
}

// The argument is overwritten in either case, with null when there is no current module.
bool TryGetCurrentModule(std::shared_ptr<ide::IOTAModule>& module) {
  module = GetCurrentModule();
  return module != nullptr;
}

std::shared_ptr<ide::IOTASourceEditor> GetCurrentModuleEditor() {
  auto module = GetCurrentModule();
  return module ? module->GetCurrentEditor() : nullptr;
}

std::shared_ptr<ide::IOTAEditor> GetCurrentEditor() {
  auto module = GetCurrentModule();
  return module ? module->GetCurrentModuleEditor() : nullptr;
}

std::shared_ptr<ide::IOTAFormEditor> GetCurrentFormEditor() {
  // The cast gives null both for no editor and for an editor of another kind.
  return std::dynamic_pointer_cast<ide::IOTAFormEditor>(GetCurrentEditor());
}

std::shared_ptr<ide::IDesigner> GetCurrentFormDesigner() {
  auto editor = GetCurrentFormEditor();
  return editor ? editor->GetFormDesigner() : nullptr;
}

std::shared_ptr<ide::IOTAEditView> GetCurrentEditView() {
  auto editor = GetCurrentModuleEditor();
  // The count is checked before view 0 is asked for, since an editor can exist without views.
  return editor && editor->GetEditViewCount() > 0 ? editor->GetEditView(0) : nullptr;
}

std::shared_ptr<ide::IOTAModule> FindOrOpenModule(std::string_view file_name) {
  ide::Ide* services = ide::BorlandIDEServices();
  if (!services) return nullptr;
  // Looking among the open modules first avoids asking the IDE to open a file it already has.
  if (auto module = services->FindModule(file_name)) return module;
  return services->OpenModule(file_name);
}

bool ActionServicesOpenFile(std::string_view file_name) {
  ide::Ide* services = ide::BorlandIDEServices();
  return services && services->ActionOpenFile(file_name);
}

void ShowModule(const std::shared_ptr<ide::IOTAModule>& module) {
  if (module) module->ShowFilename(module->GetFileName());
}

void ShowModuleFile(const std::shared_ptr<ide::IOTAModule>& module, std::string_view file_name) {
  if (module) module->ShowFilename(file_name);
}

std::shared_ptr<ide::IOTASourceEditor> TryGetSourceEditor(const std::shared_ptr<ide::IOTAModule>& module) {
  return module ? module->GetCurrentEditor() : nullptr;
}

// Returns at once when the current view already shows the file. Otherwise the module is found or
// opened, its file is shown, and the last view of its current editor is returned. Null means that
// the module, its editor or a view is missing.
std::shared_ptr<ide::IOTAEditView> ShowFileInEditor(std::string_view file_name) {
  if (auto view = GetCurrentEditView()) {
    auto buffer = view->GetBuffer();
    if (buffer && SameFileName(buffer->GetFileName(), file_name)) return view;
  }
  auto module = FindOrOpenModule(file_name);
  if (!module) return nullptr;
  auto editor = module->GetCurrentEditor();
  if (editor && SameFileName(editor->GetFileName(), file_name))
    editor->Show();
  else
    ShowModuleFile(module, file_name);
  // Asked again because the earlier answer may have been null or the editor of another file of the
  // module, before ShowModuleFile ran.
  editor = module->GetCurrentEditor();
  if (!editor) return nullptr;
  int count = editor->GetEditViewCount();
  return count > 0 ? editor->GetEditView(count - 1) : nullptr;
}

bool TryShowFileInEditor(std::string_view file_name, std::shared_ptr<ide::IOTAEditView>& view) {
  view = ShowFileInEditor(file_name);
  return view != nullptr;
}

std::string GetSourceEditorText(const std::shared_ptr<ide::IOTASourceEditor>& editor) {
  if (!editor || editor->GetEditViewCount() == 0) return {};
  auto view = editor->GetEditView(0);
  auto buffer = view ? view->GetBuffer() : nullptr;
  return buffer ? buffer->GetText() : std::string();
}

bool SameEditPos(const ide::TOTAEditPos& a, const ide::TOTAEditPos& b) { return a.Line == b.Line && a.Col == b.Col; }

ide::TOTACharPos ToEditPos(const TPosition& position) { return {position.Character, position.Line}; }

ide::TOTAEditPos CharPosToEditPos(ide::IOTAEditView& view, const ide::TOTACharPos& pos) {
  return view.CharPosToEditPos(pos);
}

ide::TOTACharPos EditPosToCharPos(ide::IOTAEditView& view, const ide::TOTAEditPos& pos) {
  return view.EditPosToCharPos(pos);
}

// Works in two passes: the first counts the breaks so the vector can be reserved, the second
// records a start whenever a line ends. For "a\r\nb\n" the breaks are 2 and the result is [0, 3];
// offset 5, after the final break, gets no entry. Offsets count bytes of the text.
std::vector<int32_t> GetLineStarts(std::string_view text) {
  if (text.empty()) return {0};
  size_t breaks = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Steps onto the LF of a CR LF pair so that the pair counts as one break; the second pass must
    // do the same or the counts would differ.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') ++breaks;
  }
  bool open_last = text.back() != '\r' && text.back() != '\n';
  std::vector<int32_t> starts;
  starts.reserve(breaks + (open_last ? 1 : 0));
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    starts.push_back(static_cast<int32_t>(start));
    start = i + 1;
  }
  if (open_last) starts.push_back(static_cast<int32_t>(start));
  if (starts.size() != breaks + (open_last ? 1 : 0)) throw halvik::EAssertionFailed("Assert failed in ParseLineStarts");
  return starts;
}

int32_t LineColToOffset(const std::vector<int32_t>& line_starts, int32_t line, int32_t column) {
  if (line_starts.empty()) return std::max(column, 0);
  if (line > static_cast<int32_t>(line_starts.size())) return line_starts.back();
  return line_starts[static_cast<size_t>(std::max(line, 1) - 1)] + std::max(column, 0);
}

std::shared_ptr<ide::EditControl> GetEditControl(const std::shared_ptr<ide::IOTAEditView>& view) {
  return view ? view->GetEditControl() : nullptr;
}

bool SameProjectCaption(std::string_view caption, std::string_view project_file, halvik::PathStyle style) {
  std::string name(caption);
  // The menu marks accelerator keys with '&', so "De&mo.dproj" has to become "Demo.dproj" before
  // the names can match.
  std::erase(name, '&');
  return SameFileName(name, halvik::ExtractFileName(project_file, style));
}

void ActivateProjectInProjectManager(const std::shared_ptr<ide::IOTAProject>& project) {
  ide::Ide* services = ide::BorlandIDEServices();
  std::shared_ptr<ide::IdeForm> form = services && project ? services->FindForm("ProjectManagerForm") : nullptr;
  if (!form) return;
  if (form->IsDockable())
    form->ShowDockable(false);
  else
    form->Show();
  // The tree is optional: if it is missing, hidden or cannot take the focus, the project is still
  // chosen through the menu below.
  if (auto tree = form->FindControl("ProjectTree2"); tree && tree->Visible() && tree->CanFocus()) tree->SetFocus();
  std::shared_ptr<ide::MenuItem> menu = form->FindPopupMenu("PopupProjectsList");
  if (!menu || !menu->on_popup) return;
  // Run before the items are read, as when the user opens the menu, so that entries the handler
  // adds or updates are seen.
  menu->on_popup();
  const std::string file = project->GetFileName();
  for (const auto& item : menu->items())
    if (SameProjectCaption(item->caption, file)) {
      item->Click();
      // Leaves right after the first match, so the loop does not touch the item list again once
      // the click has run.
      return;
    }
}

void FocusEditView(const std::shared_ptr<ide::IOTAEditView>& view) {
  if (auto control = GetEditControl(view)) control->SetFocus();
}

namespace {
// Only ASCII characters qualify, so a byte of a multi-byte UTF-8 character ends the backward scan
// in TryGetPopupPoint.
bool is_popup_char(char c) {
  return c == '&' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The buffer's line without its break; empty past either end.
std::string_view line_text(std::string_view text, int32_t line) {
  // The result points into the caller's text, which must outlive it. A last line without a break
  // makes find_first_of return npos, which the minimum turns into the rest of the text.
  std::vector<int32_t> starts = GetLineStarts(text);
  if (line < 1 || line > static_cast<int32_t>(starts.size())) return {};
  std::string_view rest = text.substr(static_cast<size_t>(starts[static_cast<size_t>(line - 1)]));
  return rest.substr(0, std::min(rest.find_first_of("\r\n"), rest.size()));
}
}  // namespace

bool TryGetPopupPoint(const std::shared_ptr<ide::IOTAEditView>& view, ide::TPoint& point) {
  auto control = GetEditControl(view);
  if (!control) return false;
  ide::TOTAEditPos caret = view->GetCursorPos();
  ide::TOTACharPos at = view->EditPosToCharPos(caret);
  auto buffer = view->GetBuffer();
  // Kept in a local because the line taken from it is only a view.
  std::string text = buffer ? buffer->GetText() : std::string();
  std::string_view line = line_text(text, caret.Line);
  // A caret past the line's end stands after blanks.
  int32_t length = 0;
  // Counts word characters backwards from the caret. With "  foo" and the caret at index 5 the
  // length becomes 3, so a caret in column 6 gives a start in column 3. The index stays at 0 or
  // above because length is less than CharIndex.
  if (at.CharIndex >= 0 && static_cast<size_t>(at.CharIndex) <= line.size())
    while (length < at.CharIndex && is_popup_char(line[static_cast<size_t>(at.CharIndex - length - 1)])) ++length;
  ide::TOTAEditPos start{std::max(caret.Col - length, 1), caret.Line};
  point = control->ClientToScreen(control->PointFromEdPos(start, true, true));
  return true;
}

}  // namespace ambrel
