#pragma once
// Edit-control helpers the plug-in's windows share, over small models of
// the UI framework's controls: text and caret, deleting the word before the
// caret, hot-key display with the extended-key mark, a filter of navigation
// keys and a handler that reports typing once it pauses.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/main_loop.h"
#include "ide/ide.h"

namespace halvik {

using ide::TShortCut;

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};
// The key-down notification the framework reflects to a control.
inline constexpr uint32_t CN_KEYDOWN = 0xBD00;

// A windowed control: its window procedure and free notifications.
class TWinControl {
public:
  using TWndMethod = std::function<void(TMessage&)>;

  TWinControl();
  virtual ~TWinControl();
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;

  TWndMethod WindowProc;
  // The control's own handling; records the key-down messages it receives.
  virtual void WndProc(TMessage& message);
  const std::vector<uint16_t>& ReceivedKeys() const { return receivedKeys_; }
  // Delivers a key-down notification through WindowProc; true when handled.
  bool KeyDown(uint16_t key);

  void FreeNotification(const void* owner, std::function<void()> freed);
  void RemoveFreeNotification(const void* owner);

private:
  std::vector<uint16_t> receivedKeys_;
  std::vector<std::pair<const void*, std::function<void()>>> freeNotifications_;
};

class TEdit : public TWinControl {
public:
  using TNotifyEvent = std::function<void(void* sender)>;

  const std::u16string& Text() const { return text_; }
  // Raises OnChange when the text differs.
  void SetText(std::u16string text);
  // Caret and selection in UTF-16 code units, clamped to the text.
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSelStart(int start);
  void SetSelLength(int length);
  // Replaces the selection with nothing.
  void ClearSelection();

  TNotifyEvent OnChange;

private:
  std::u16string text_;
  int selStart_ = 0;
  int selLength_ = 0;
};

// The caret after the last character, nothing selected.
void SetEditTextAndCaret(TEdit& edit, std::u16string text);
// Deletes from the first letter of the last word before the caret up to the
// caret; nothing with a selection or with the caret at the start.
void DeletePreviousWord(TEdit& edit);
// Letters of the Unicode letter categories (Lu, Ll, Lt, Lm, Lo); digits,
// letter numbers and '_' are not letters. Surrogates are not letters.
bool IsLetter(char16_t c);

enum THKModifier : uint8_t { hkShift = 1, hkCtrl = 2, hkAlt = 4, hkExt = 8 };
struct THotKey {
  TShortCut HotKey = 0;
  uint8_t Modifiers = 0;  // THKModifier bits
};
// Keys that Windows names as on the extended keyboard.
bool IsExtendedKey(uint8_t virtualKey);
void SetHotKey(THotKey& hotKey, TShortCut shortCut);

// Offers Tab, Enter, Esc and the arrow keys of its control to
// OnNavigationKey before the control sees them.
class TNavigationKeyHandler {
public:
  using TNavigationKeyEvent = std::function<void(void* sender, uint16_t key, bool& handled)>;

  TNavigationKeyHandler() = default;
  ~TNavigationKeyHandler() { SetControl(nullptr); }
  TNavigationKeyHandler(const TNavigationKeyHandler&) = delete;
  TNavigationKeyHandler& operator=(const TNavigationKeyHandler&) = delete;

  static bool IsNavigationKey(uint16_t key);
  TWinControl* Control() const { return control_; }
  // Detaches from the previous control, restoring its window procedure.
  void SetControl(TWinControl* control);
  TNavigationKeyEvent OnNavigationKey;

private:
  void wndProc(TMessage& message);
  TWinControl* control_ = nullptr;
  TWinControl::TWndMethod saved_;
};

// Raises OnDelayedChange once the attached edit has not changed for
// Interval; an interval of 0 raises it at every change. Timers run on the
// main loop, so the event comes from its process_idle().
class TEditChangeDelayHandler {
public:
  explicit TEditChangeDelayHandler(host::MainLoop& loop) : loop_(loop) {}
  ~TEditChangeDelayHandler();
  TEditChangeDelayHandler(const TEditChangeDelayHandler&) = delete;
  TEditChangeDelayHandler& operator=(const TEditChangeDelayHandler&) = delete;

  TEdit* Edit() const { return edit_; }
  // Detaches from the previous edit, restoring its OnChange.
  void SetEdit(TEdit* edit);
  host::Millis Interval{300};
  TEdit::TNotifyEvent OnDelayedChange;
  bool Pending() const { return timer_.has_value(); }

private:
  void changed();
  void stopTimer();
  host::MainLoop& loop_;
  TEdit* edit_ = nullptr;
  TEdit::TNotifyEvent saved_;
  std::optional<host::TimerId> timer_;
};

}  // namespace halvik
