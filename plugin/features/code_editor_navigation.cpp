/*
 * Jumps between source locations in an embedded editor and keeps the visited ones in a history.
 * Jumps pass through NavigateTo; GoBack and GoForward first move the history and then replay its
 * current entry through that same method, with navigating_ telling it not to record.
 * OpenInCodeEditor and CloseEditView form a pair joined by pending_: the first stores a place, the
 * second uses it up.
 */
#include "features/code_editor_navigation.h"

#include "kit/disposing.h"
#include "kit/editor.h"
#include "lsp/uri.h"

namespace corvane {

std::string TSourceFileLocation::GetFileName() { return halvik::lsp::UriToFileName(location_.Uri); }

bool TSourceFileLocation::IsEqual(const std::shared_ptr<ILocation>& other) {
  auto* same = dynamic_cast<TSourceFileLocation*>(other.get());
  return same && ambrel::SameFileName(GetFileName(), same->GetFileName()) && location_.Range == same->location_.Range;
}

std::string TCodeEditorNavigation::GetFileName() {
  auto view = editor_.CurrentView();
  auto buffer = view ? view->GetBuffer() : nullptr;
  return buffer ? buffer->GetFileName() : std::string();
}

TLocation TCodeEditorNavigation::GetCurrentLocation() {
  auto view = editor_.CurrentView();
  std::string file = GetFileName();
  if (!view || file.empty()) return {};
  ide::TOTAEditPos caret = view->GetCursorPos();
  ide::TOTACharPos at = ambrel::EditPosToCharPos(*view, caret);
  return TLocation::Create(halvik::lsp::FileNameToUri(file), at.Line, at.CharIndex);
}

void TCodeEditorNavigation::NavigateTo(const TLocation& location, TNavigationOptions options) {
  std::string file = halvik::lsp::UriToFileName(location.Uri);
  if (file.empty()) return;
  // Read before ShowFile, because GetCurrentLocation looks at whatever view is shown at that
  // moment.
  bool record = (options & kRecordHistory) != 0 && !navigating_;
  if (record) {
    // The place left is recorded once, unless it is where the history stands.
    auto here = std::make_shared<TSourceFileLocation>(GetCurrentLocation());
    // With A current and the caret moved to B, a jump to C leaves A, B, C. An empty history has no
    // current entry, so a first jump records just its target.
    if (auto current = history_.Current(); current && !current->IsEqual(here)) history_.Add(here);
  }
  if (auto view = editor_.ShowFile(file)) ShowPositionAtTop(view, location.Range.Start);
  if (record) history_.Add(std::make_shared<TSourceFileLocation>(location));
  if (OnLocationChanged) OnLocationChanged();
}

void TCodeEditorNavigation::show_current() {
  auto* entry = dynamic_cast<TSourceFileLocation*>(history_.Current().get());
  if (!entry) return;
  // While this is set NavigateTo adds nothing, since an Add would cut off the entries ahead. The
  // guard resets it even when showing the location throws.
  navigating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{navigating_};
  ShowLocation(entry->Location());
}

void TCodeEditorNavigation::GoBack() {
  if (!history_.CanGoBack()) return editor_.CloseParentForm();
  history_.GoBack();
  show_current();
}

void TCodeEditorNavigation::GoForward() {
  if (!history_.CanGoForward()) return;
  history_.GoForward();
  show_current();
}

void TCodeEditorNavigation::OpenInCodeEditor() {
  ambrel::Assert(ide_navigation_ != nullptr, "fNavigationService should not be nil.");
  TLocation here = GetCurrentLocation();
  if (here.Uri.empty()) return;
  pending_ = here;
  editor_.CloseParentForm();
}

void TCodeEditorNavigation::CloseEditView() {
  editor_.CloseView();
  history_.Clear();
  if (!pending_) return;
  // Copied and cleared before the call, so a second close during or after it finds nothing
  // pending.
  TLocation target = *pending_;
  pending_.reset();
  ide_navigation_->NavigateTo(target, kNavigateUsual);
}

}  // namespace corvane
