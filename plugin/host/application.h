#pragma once
// The UI runtime's stand-in: one application per process, made on the main
// thread, with its loop, the screen cursor and the dialogs. Cursor changes
// and dialogs are recorded so tests can assert what the user would have seen.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/main_loop.h"

namespace host {

enum class Cursor { Default, HourGlass };

struct ScreenPoint {
  int x = 0, y = 0;
};
struct ScreenRect {
  int left = 0, top = 0, width = 1920, height = 1040;
};

class Screen {
public:
  Cursor cursor() const { return cursor_; }
  void set_cursor(Cursor c);
  // Every set_cursor() call, in order.
  const std::vector<Cursor>& changes() const { return changes_; }
  // The desktop less the task bar, and where the mouse points.
  const ScreenRect& work_area() const { return work_area_; }
  void set_work_area(ScreenRect area) { work_area_ = area; }
  ScreenPoint mouse_pos() const { return mouse_; }
  void set_mouse_pos(ScreenPoint at) { mouse_ = at; }
  // The resolution the UI scales to, and the displays attached.
  int pixels_per_inch() const { return pixels_per_inch_; }
  void set_pixels_per_inch(int ppi) { pixels_per_inch_ = ppi; }
  int monitor_count() const { return monitor_count_; }
  void set_monitor_count(int count) { monitor_count_ = count; }

private:
  Cursor cursor_ = Cursor::Default;
  std::vector<Cursor> changes_;
  ScreenRect work_area_;
  ScreenPoint mouse_;
  int pixels_per_inch_ = 96;
  int monitor_count_ = 1;
};

// The input locale of the main thread, as GetKeyboardLayoutNameW names it:
// eight hexadecimal digits ("00000409"); empty when the call fails.
class Keyboard {
public:
  const std::optional<std::string>& layout_name() const { return layout_name_; }
  void set_layout_name(std::optional<std::string> name) { layout_name_ = std::move(name); }

private:
  std::optional<std::string> layout_name_ = "00000409";
};

class Dialogs {
public:
  enum class Kind { Message, Error, YesNo };
  struct Shown {
    Kind kind;
    std::string text;
    bool answer;  // Yes for a YesNo dialog; true for the others
  };

  void show_message(std::string text);
  void show_error(std::string text);
  // Answers from the script in order; No once the script is used up.
  bool ask_yes_no(std::string text);
  void script_answer(bool yes) { script_.push_back(yes); }
  const std::vector<Shown>& shown() const { return shown_; }

private:
  std::deque<bool> script_;
  std::vector<Shown> shown_;
};

// The system clipboard's text.
class Clipboard {
public:
  const std::string& text() const { return text_; }
  void set_text(std::string text) { text_ = std::move(text); }

private:
  std::string text_;
};

class Application {
public:
  // Installs itself as current(); at most one exists at a time.
  explicit Application(Clock& clock);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The installed application, or null.
  static Application* current();

  MainLoop& main_loop() { return loop_; }
  Screen& screen() { return screen_; }
  Dialogs& dialogs() { return dialogs_; }
  Clipboard& clipboard() { return clipboard_; }
  Keyboard& keyboard() { return keyboard_; }

private:
  MainLoop loop_;
  Screen screen_;
  Keyboard keyboard_;
  Dialogs dialogs_;
  Clipboard clipboard_;
};

}  // namespace host
