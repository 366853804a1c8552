/*
 * Models edit controls in memory and lets two handlers hook them by swapping a callback. A key
 * goes from KeyDown through WindowProc, where an attached navigation handler may swallow it before
 * the procedure it saved runs. A text change goes from SetText through OnChange to the delay
 * handler, which restarts a timer. Both handlers restore the saved callback on detach, so handlers
 * stacked on one control must detach in reverse order.
 */
#include "features/vcl_helpers.h"

#include <algorithm>
#include <iterator>

namespace halvik {

TWinControl::TWinControl() {
  WindowProc = [this](TMessage& m) { WndProc(m); };
}

TWinControl::~TWinControl() {
  // The list is moved out first, so a callback that removes a notification cannot disturb the
  // loop. Derived members are already destroyed here, so callbacks must not use the control.
  auto notifications = std::move(freeNotifications_);
  for (auto& [owner, freed] : notifications) freed();
}

void TWinControl::WndProc(TMessage& message) {
  if (message.Msg == CN_KEYDOWN) receivedKeys_.push_back(static_cast<uint16_t>(message.WParam));
}

bool TWinControl::KeyDown(uint16_t key) {
  TMessage m{CN_KEYDOWN, key, 0, 0};
  WindowProc(m);
  return m.Result != 0;
}

void TWinControl::FreeNotification(const void* owner, std::function<void()> freed) {
  RemoveFreeNotification(owner);
  freeNotifications_.emplace_back(owner, std::move(freed));
}

void TWinControl::RemoveFreeNotification(const void* owner) {
  std::erase_if(freeNotifications_, [&](const auto& n) { return n.first == owner; });
}

void TEdit::SetText(std::u16string text) {
  // Equal text leaves caret and selection alone and raises nothing.
  if (text == text_) return;
  text_ = std::move(text);
  selStart_ = std::min<int>(selStart_, static_cast<int>(text_.size()));
  selLength_ = 0;
  if (OnChange) OnChange(this);
}

void TEdit::SetSelStart(int start) {
  selStart_ = std::clamp<int>(start, 0, static_cast<int>(text_.size()));
  selLength_ = 0;
}

void TEdit::SetSelLength(int length) {
  // With 10 characters and the caret at 7, a length of 5 becomes 3. SetSelStart clears the length,
  // so set the start first.
  selLength_ = std::clamp<int>(length, 0, static_cast<int>(text_.size()) - selStart_);
}

void TEdit::ClearSelection() {
  if (selLength_ == 0) return;
  // Edits a copy, because SetText compares with the current text and would skip OnChange if that
  // were changed in place.
  std::u16string text = text_;
  text.erase(static_cast<size_t>(selStart_), static_cast<size_t>(selLength_));
  int start = selStart_;
  SetText(std::move(text));
  SetSelStart(start);
}

void SetEditTextAndCaret(TEdit& edit, std::u16string text) {
  int length = static_cast<int>(text.size());
  edit.SetText(std::move(text));
  edit.SetSelStart(length + 1);  // clamped to the end
}

namespace {

struct TLetterRange {
  char16_t First, Last;
};

// Sorted and disjoint. The C library's alphabetic class is wider: it
// counts the digits and letter numbers of other scripts as well.
constexpr TLetterRange kLetterRanges[] = {
#define LETTER_RANGE(first, last) {first, last},
#include "features/letters.def"
#undef LETTER_RANGE
};

}  // namespace

bool IsLetter(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  // Finds the first range starting after c, so only the range before it can hold c. With ranges
  // 10-20 and 30-40, 25 finds 30-40 and fails against 20.
  const auto* range = std::upper_bound(std::begin(kLetterRanges), std::end(kLetterRanges), c,
                                       [](char16_t unit, const TLetterRange& r) { return unit < r.First; });
  return range != std::begin(kLetterRanges) && c <= (range - 1)->Last;
}

void DeletePreviousWord(TEdit& edit) {
  const std::u16string& text = edit.Text();
  if (text.empty() || edit.SelLength() > 0 || edit.SelStart() <= 0) return;
  int c = edit.SelStart();
  // For "foo bar " with the caret at 8, the first loop steps back to 7 and the second to 5, so
  // four characters go and "foo " stays. Without a letter before the caret, everything up to the
  // start goes.
  int i = c;  // 1-based: text[i - 1] is character i
  while (i > 1 && !IsLetter(text[static_cast<size_t>(i - 1)])) --i;
  while (i > 1 && IsLetter(text[static_cast<size_t>(i - 2)])) --i;
  edit.SetSelStart(i - 1);
  edit.SetSelLength(c - i + 1);
  edit.ClearSelection();
}

bool IsExtendedKey(uint8_t vk) {
  switch (vk) {
    case 0x13: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26:
    case 0x27: case 0x28: case 0x2A: case 0x2D: case 0x2E: case 0x6F: case 0x90:
      return true;
    default:
      return false;
  }
}

void SetHotKey(THotKey& hotKey, TShortCut shortCut) {
  hotKey.HotKey = shortCut;
  uint8_t modifiers = 0;
  if (shortCut & ide::kShift) modifiers |= hkShift;
  if (shortCut & ide::kCtrl) modifiers |= hkCtrl;
  if (shortCut & ide::kAlt) modifiers |= hkAlt;
  // The low byte is the key: Ctrl with key 0x2E gives 2 + 8 = 10.
  if (IsExtendedKey(static_cast<uint8_t>(shortCut & 0xFF))) modifiers |= hkExt;
  hotKey.Modifiers = modifiers;
}

bool TNavigationKeyHandler::IsNavigationKey(uint16_t key) {
  switch (key) {
    case 9: case 13: case 27: case 37: case 38: case 39: case 40:
      return true;
    default:
      return false;
  }
}

void TNavigationKeyHandler::SetControl(TWinControl* control) {
  if (control == control_) return;
  if (control_) {
    control_->WindowProc = std::move(saved_);
    control_->RemoveFreeNotification(this);
  }
  control_ = control;
  saved_ = nullptr;
  if (control_) {
    // Keyed by this handler, so that detaching can withdraw it; otherwise a control outliving the
    // handler would call into freed memory.
    control_->FreeNotification(this, [this] {
      control_ = nullptr;  // the control and its window procedure are gone
      saved_ = nullptr;
    });
    // Must be saved before the replacement, or unhandled messages would loop back into this
    // handler.
    saved_ = std::move(control_->WindowProc);
    control_->WindowProc = [this](TMessage& m) { wndProc(m); };
  }
}

void TNavigationKeyHandler::wndProc(TMessage& message) {
  if (message.Msg == CN_KEYDOWN && IsNavigationKey(static_cast<uint16_t>(message.WParam)) && OnNavigationKey) {
    bool handled = false;
    OnNavigationKey(this, static_cast<uint16_t>(message.WParam), handled);
    if (handled) {
      message.Result = 1;
      return;
    }
  }
  if (saved_) saved_(message);
}

TEditChangeDelayHandler::~TEditChangeDelayHandler() {
  stopTimer();
  SetEdit(nullptr);
}

void TEditChangeDelayHandler::SetEdit(TEdit* edit) {
  if (edit == edit_) return;
  if (edit_) {
    edit_->OnChange = std::move(saved_);
    edit_->RemoveFreeNotification(this);
  }
  // A change pending from the old edit must not be reported for the new one.
  stopTimer();
  edit_ = edit;
  saved_ = nullptr;
  if (edit_) {
    edit_->FreeNotification(this, [this] {
      stopTimer();
      edit_ = nullptr;
      saved_ = nullptr;
    });
    saved_ = std::move(edit_->OnChange);
    // The edit's former OnChange is set aside, not chained, until detach.
    edit_->OnChange = [this](void*) { changed(); };
  }
}

void TEditChangeDelayHandler::stopTimer() {
  if (timer_) loop_.kill_timer(*timer_);
  timer_.reset();
}

void TEditChangeDelayHandler::changed() {
  stopTimer();
  if (Interval.count() == 0) {
    if (OnDelayedChange) OnDelayedChange(edit_);
    return;
  }
  // Each change restarts the wait: with an interval of 300, changes at 0, 100 and 250 raise one
  // event, no earlier than 550.
  timer_ = loop_.set_timer(Interval, [this] {
    // Cleared before the event, so a listener sees Pending() false and a timer it starts by
    // changing the text survives.
    stopTimer();
    if (OnDelayedChange) OnDelayedChange(edit_);
  }, false);
}

}  // namespace halvik
