/*
 * Follows one editor control at a time through a weak reference and merges its line and column
 * notifications into a single caret event. SetEditControl registers the handlers that lead to
 * caret_moved, which compares the view's caret with the last one seen. The queries lock the
 * control for one call and, when it is gone, answer with a neutral value such as 0, null or false.
 */
#include "kit/editor_controller.h"

#include <algorithm>

#include "kit/editor.h"

namespace ambrel {

using CaretEvent = ide::EditControl::CaretEvent;

TEditorController::TEditorController()
    : caret_changed_(std::make_shared<halvik::TInternalEventEmitter<TEditorController*>>()) {}

// The handlers capture a raw this, so they have to leave a living control before this object goes.
TEditorController::~TEditorController() { SetEditControl(nullptr); }

void TEditorController::SetEditControl(const std::shared_ptr<ide::EditControl>& control) {
  auto old = control_.lock();
  // Setting the same control again keeps its handlers and the last caret. An expired old control
  // reads as null here, so there is nothing to unregister from it.
  if (old == control) return;
  if (old) {
    old->RemoveCaretHandler(CaretEvent::Line, line_handler_);
    old->RemoveCaretHandler(CaretEvent::Col, col_handler_);
  }
  control_ = control;
  last_caret_ = {0, 0};
  if (!control) return;
  line_handler_ = control->AddCaretHandler(CaretEvent::Line, [this] { caret_moved(); });
  col_handler_ = control->AddCaretHandler(CaretEvent::Col, [this] { caret_moved(); });
}

void TEditorController::caret_moved() {
  if (auto view = CurrentEditView()) {
    ide::TOTAEditPos caret = view->GetCursorPos();
    // A move that changes both line and column can arrive here twice; the second call finds the
    // position already stored and stops.
    if (SameEditPos(caret, last_caret_)) return;
    last_caret_ = caret;
  }
  caret_changed_->Invoke(this);
}

int32_t TEditorController::CharWidth() const {
  auto control = EditControl();
  return control ? control->CharWidth() : 0;
}

int32_t TEditorController::CharHeight() const {
  auto control = EditControl();
  return control ? control->CharHeight() : 0;
}

int32_t TEditorController::LeftGutterWidth() const {
  auto control = EditControl();
  return control ? control->LeftGutterWidth() : 0;
}

std::shared_ptr<ide::IOTAEditView> TEditorController::CurrentEditView() const {
  auto control = EditControl();
  return control ? control->CurrentEditView() : nullptr;
}

int32_t TEditorController::GetPreviousUnElidedLine(int32_t line) const {
  auto control = EditControl();
  return control ? control->GetPreviousUnElidedLine(line) : line - 1;
}

bool TEditorController::LineIsElided(int32_t line) const {
  auto control = EditControl();
  return control && control->LineIsElided(line);
}

bool TEditorController::Elide(int32_t line) const {
  auto control = EditControl();
  return control && control->Elide(line);
}

bool TEditorController::UnElide(int32_t line) const {
  auto control = EditControl();
  return control && control->Unelide(line);
}

ide::TPoint TEditorController::PointFromEdPos(const ide::TOTAEditPos& pos) const {
  auto control = EditControl();
  return control ? control->PointFromEdPos(pos, true, true) : ide::TPoint{};
}

bool TEditorController::TryGetSuggestedPopupPos(int32_t position, ide::TPoint& point) const {
  auto control = EditControl();
  auto view = CurrentEditView();
  if (!control || !view || position < 0) return false;
  auto buffer = view->GetBuffer();
  std::string text = buffer ? buffer->GetText() : std::string();
  std::vector<int32_t> starts = GetLineStarts(text);
  // An offset past the buffer (the server may have seen another text) is its end.
  position = std::min(position, static_cast<int32_t>(text.size()));
  // The line whose start is the last at or before the offset.
  auto line = std::upper_bound(starts.begin(), starts.end(), position) - starts.begin();
  // The line is one-based and the column zero-based. With line starts 0, 3 and 7 and offset 4,
  // upper_bound stops at 7, index 2, so the line is 2 and the column is 4 - 3 = 1.
  ide::TOTACharPos chars{position - starts[static_cast<size_t>(line - 1)], static_cast<int32_t>(line)};
  point = control->ClientToScreen(control->PointFromEdPos(view->CharPosToEditPos(chars), true, true));
  return true;
}

}  // namespace ambrel
