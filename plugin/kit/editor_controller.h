#pragma once
// One code-editor control of the IDE: its caret changes as one event, its
// metrics and folding, and the popup point of a buffer position.
#include <cstdint>
#include <memory>

#include "foundation/events.h"
#include "ide/ide.h"

namespace ambrel {

class TEditorController {
public:
  TEditorController();
  ~TEditorController();
  TEditorController(const TEditorController&) = delete;
  TEditorController& operator=(const TEditorController&) = delete;

  // Moves the caret handler from the old control to the new one; the last
  // caret position seen starts again at (0, 0).
  void SetEditControl(const std::shared_ptr<ide::EditControl>& control);
  // Null once the control is gone.
  std::shared_ptr<ide::EditControl> EditControl() const { return control_.lock(); }
  // Sent once per caret move that changes the line or the column.
  halvik::IEvent<TEditorController*> OnCaretChanged() { return caret_changed_->GetEvent(); }

  int32_t CharWidth() const;
  int32_t CharHeight() const;
  int32_t LeftGutterWidth() const;
  std::shared_ptr<ide::IOTAEditView> CurrentEditView() const;
  int32_t GetPreviousUnElidedLine(int32_t line) const;
  bool LineIsElided(int32_t line) const;
  bool Elide(int32_t line) const;
  bool UnElide(int32_t line) const;
  ide::TPoint PointFromEdPos(const ide::TOTAEditPos& pos) const;
  // The screen point of a byte offset in the buffer; false without a view
  // or for a negative offset.
  bool TryGetSuggestedPopupPos(int32_t position, ide::TPoint& point) const;

private:
  void caret_moved();

  std::weak_ptr<ide::EditControl> control_;
  int line_handler_ = -1, col_handler_ = -1;
  ide::TOTAEditPos last_caret_{0, 0};
  std::shared_ptr<halvik::TInternalEventEmitter<TEditorController*>> caret_changed_;
};

}  // namespace ambrel
