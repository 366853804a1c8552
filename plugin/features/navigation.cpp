/*
 * Opens locations in the editor and lets a result list show them in passing. OpenFile and
 * OpenLocation turn their preview flag into options for NavigateTo, which hands the jump to an
 * editor service found around the current view, or else shows the file and centres the position
 * itself. Positions are clamped to the buffer before they become editor coordinates. The preview
 * handler saves caret and top line in BeginPreview, and EndPreview either records one history step
 * or puts them back.
 */
#include "features/navigation.h"

#include <algorithm>
#include <array>

#include "features/history.h"
#include "foundation/threading.h"

namespace corvane {

namespace {
// Walks from the edit control up through its parents, so the nearest control offering the service
// wins; null when none does.
std::shared_ptr<IEditorNavigationService> embedded_navigation(const std::shared_ptr<ide::IOTAEditView>& view) {
  std::shared_ptr<ide::Control> control = ambrel::GetEditControl(view);
  for (; control; control = control->Parent)
    if (auto service = control->Find(kEditorNavigationServiceGuid))
      return std::static_pointer_cast<IEditorNavigationService>(service);
  return nullptr;
}

// The server may have seen another text: a line past the buffer is its last.
ambrel::TPosition clamp_to_buffer(ide::IOTAEditView& view, ambrel::TPosition position) {
  auto buffer = view.GetBuffer();
  std::string text = buffer ? buffer->GetText() : std::string();
  int32_t lines = static_cast<int32_t>(ambrel::GetLineStarts(text).size());
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) ++lines;
  position.Line = std::clamp(position.Line, 1, std::max(lines, 1));
  position.Character = std::max(position.Character, 0);
  return position;
}

ide::TOTAEditPos edit_pos_of(ide::IOTAEditView& view, const ambrel::TPosition& position) {
  return ambrel::CharPosToEditPos(view, ambrel::ToEditPos(clamp_to_buffer(view, position)));
}

void require_view(const std::shared_ptr<ide::IOTAEditView>& view) {
  if (!view) throw halvik::EArgumentNilException("view is nil");
}

// Caret, scroll to it, top position, repaint.
void restore_position(ide::IOTAEditView& view, const ide::TOTAEditPos& caret, const ide::TOTAEditPos& top) {
  // The top position is set after MoveViewToCursor, which may scroll the view itself.
  view.SetCursorPos(caret);
  view.MoveViewToCursor();
  view.SetTopPos(top);
  view.Paint();
}

std::shared_ptr<ide::IOTAHistoryItem> item_of(const TEditorPosInfo& info) {
  // A view without a buffer leaves the name empty, and the history step then gets null for that
  // side.
  if (info.FileName.empty()) return nullptr;
  return TTextFileLocationHistoryItem::Create(info.FileName, info.CursorPos, info.TopPos);
}
}  // namespace

void NavigateTo(const TLocation& location, const std::optional<ambrel::TRange>& selection_range,
                TNavigationOptions options) {
  auto current = ambrel::GetCurrentEditView();
  if (auto embedded = embedded_navigation(current)) {
    embedded->NavigateTo(location, options);
    return;
  }
  std::shared_ptr<ide::IOTAHistoryItem> before;
  // Taken before the file is shown, because that can change the current view.
  if (options & kRecordHistory) before = CreateHistoryItem(current);
  auto view = ambrel::ShowFileInEditor(location.GetFileName());
  if (!view) return;
  if (options & kActivate) ambrel::FocusEditView(view);
  ShowPositionCentered(view, selection_range ? selection_range->Start : location.Range.Start);
  if (options & kRecordHistory) AddHistoryStep(std::move(before), CreateHistoryItem(view));
}

void TEditorNavigationService::NavigateTo(const TLocation& location, TNavigationOptions options) {
  corvane::NavigateTo(location, std::nullopt, options);
}

void OpenFile(const TLocation& location, bool preview) {
  NavigateTo(location, std::nullopt, preview ? kNavigatePreview : kNavigateUsual);
}

void OpenLocation(const TSymbolLocation& location, bool preview) {
  NavigateTo({location.Uri, location.Range}, location.SelectionRange,
             preview ? kNavigatePreview : kNavigateUsual);
}

void ShowPositionCentered(const std::shared_ptr<ide::IOTAEditView>& view, const ambrel::TPosition& position) {
  require_view(view);
  ide::TOTAEditPos pos = edit_pos_of(*view, position);
  view->SetCursorPos(pos);
  view->MoveViewToCursor();
  auto control = view->GetEditControl();
  int32_t line = pos.Line;
  for (int32_t n = view->GetViewSize() / 2; n > 0 && line > 1; --n)
    line = control ? control->GetPreviousUnElidedLine(line) : line - 1;
  if (line > 0) view->SetTopPos({1, line});
  view->Paint();
}

void ShowPositionAtTop(const std::shared_ptr<ide::IOTAEditView>& view, const ambrel::TPosition& position) {
  require_view(view);
  ide::TOTAEditPos pos = edit_pos_of(*view, position);
  restore_position(*view, pos, {1, pos.Line});
}

void OpenFileAtPosition(std::string_view file_name, const ambrel::TPosition& position) {
  std::shared_ptr<ide::IOTAEditView> view;
  if (ambrel::TryShowFileInEditor(file_name, view)) ShowPositionCentered(view, position);
}

std::optional<TEditorPosInfo> GetCurrentEditorPosInfo() {
  auto view = ambrel::GetCurrentEditView();
  if (!view) return std::nullopt;
  auto buffer = view->GetBuffer();
  return TEditorPosInfo{buffer ? buffer->GetFileName() : std::string(), view->GetCursorPos(), view->GetTopPos()};
}

bool IsPascalSourceFile(std::string_view file_name) {
  // Looking for separators too keeps a dot in a folder name from counting: in "src.pas\readme" the
  // backslash is found last, so the answer is false.
  size_t dot = file_name.find_last_of(".\\/");
  if (dot == std::string_view::npos || file_name[dot] != '.') return false;
  std::string_view ext = file_name.substr(dot);
  constexpr std::array<std::string_view, 4> kExtensions = {".pas", ".dpr", ".dpk", ".inc"};
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view e) { return ide::SameText(e, ext); });
}

void TEditViewPreviewHandler::BeginPreview() { saved_ = GetCurrentEditorPosInfo(); }

void TEditViewPreviewHandler::Preview(const std::shared_ptr<INavigableItem>& item) {
  auto aware = std::dynamic_pointer_cast<ILocationAware>(item);
  if (!aware) return;
  auto view = ambrel::GetCurrentEditView();
  auto buffer = view ? view->GetBuffer() : nullptr;
  if (!buffer) return;
  TLocation location = aware->GetFileLocation();
  // Preview options are 0, so moving through rows asks for neither focus nor history.
  if (ambrel::SameFileName(buffer->GetFileName(), location.GetFileName())) OpenFile(location, true);
}

void TEditViewPreviewHandler::EndPreview(bool is_opened) {
  auto current = GetCurrentEditorPosInfo();
  if (is_opened) {
    // Previews record nothing, so this one step runs from the position saved in BeginPreview to
    // where opening ended.
    if (saved_ && current) AddHistoryStep(item_of(*saved_), item_of(*current));
    return;
  }
  if (!saved_) return;
  TEditorPosInfo saved = std::move(*saved_);
  // Cleared before restoring, so a second cancel without a new BeginPreview does nothing.
  saved_.reset();
  std::shared_ptr<ide::IOTAEditView> view;
  if (ambrel::TryShowFileInEditor(saved.FileName, view)) restore_position(*view, saved.CursorPos, saved.TopPos);
}

}  // namespace corvane
