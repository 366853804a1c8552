#pragma once
// The UI runtime's stand-in: one application per process, made on the main
// thread, with its loop, the screen cursor and the dialogs. Cursor changes
// and dialogs are recorded so tests can assert what the user would have seen.
#include <deque>
#include <string>
#include <vector>

#include "host/main_loop.h"

namespace host {

enum class Cursor { Default, HourGlass };

class Screen {
public:
  Cursor cursor() const { return cursor_; }
  void set_cursor(Cursor c);
  // Every set_cursor() call, in order.
  const std::vector<Cursor>& changes() const { return changes_; }

private:
  Cursor cursor_ = Cursor::Default;
  std::vector<Cursor> changes_;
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

private:
  MainLoop loop_;
  Screen screen_;
  Dialogs dialogs_;
  Clipboard clipboard_;
};

}  // namespace host
