/*
 * Runs the simulator's peek actions against the installed peek window and writes what it finds to
 * the fake IDE's record. RunPeekAction matches the action name, takes hold of the window, then
 * either drives it or hands it to print. The driving actions record only failures, so a script
 * needs a later "peek" to see their effect.
 */
#include "peek.h"

#include <algorithm>
#include <string>

#include "kit/editor.h"
#include "kit/key_binding.h"
#include "quickopen/peek_window.h"

namespace plugin_sim {
namespace {

using json = nlohmann::ordered_json;
using corvane::TPeekWindow;

const char* control_name(TPeekWindow::TActiveControl control) {
  switch (control) {
    case TPeekWindow::TActiveControl::List: return "list";
    case TPeekWindow::TActiveControl::Editor: return "editor";
    case TPeekWindow::TActiveControl::None: break;
  }
  return "none";
}

// Output stops early when the window is hidden or has no buffer; the list rows come out only while
// navigation is visible.
void print(TPeekWindow& window, ide::FakeIde& ide, int count) {
  if (!window.IsShowing()) return ide.record("sim peek hidden");
  const corvane::TBounds& b = window.Bounds();
  ide.record("sim peek '" + window.Caption() + "' at " + std::to_string(b.Left) + "," + std::to_string(b.Top) + " " +
             std::to_string(b.Width) + "x" + std::to_string(b.Height) + ", focus " +
             control_name(window.ActiveControl()) +
             (window.NavigationVisible() ? ", list " + std::to_string(window.NavigationWidth()) + " wide" : ""));
  if (window.NavigationVisible())
    for (corvane::TTreeNode* node : window.List().VisibleNodes()) {
      std::string line = node == window.List().Selected() ? "sim peek * " : "sim peek   ";
      // Level 0 rows carry a second text and an icon; deeper rows are indented and quoted.
      if (window.List().Level(node) == 0)
        line += node->Text + " " + node->SecondText + " icon " + std::to_string(node->ImageIndex);
      else
        line += "  '" + node->Text + "'";
      ide.record(line);
    }
  auto view = window.Editor().CurrentView();
  auto buffer = view ? view->GetBuffer() : nullptr;
  if (!buffer) return ide.record("sim peek no view");
  std::vector<std::string> lines = ide::SplitLines(buffer->GetText());
  const int top = view->GetTopPos().Line, caret = view->GetCursorPos().Line;
  for (int line = top; line < top + count && line <= static_cast<int>(lines.size()); ++line)
    ide.record("sim peek " + std::to_string(line) + (line == caret ? ">" : "|") + " " +
               lines[static_cast<size_t>(line - 1)]);
}

}  // namespace

bool RunPeekAction(const json& action, ide::FakeIde& ide) {
  const std::string what = action.at("do").get<std::string>();
  // Names are checked before the window is looked up, so a foreign action returns false even with
  // no window, and the last else below can only mean "peekButton".
  if (what != "peek" && what != "peekKey" && what != "peekFocus" && what != "peekCaret" && what != "peekButton")
    return false;
  auto window = TPeekWindow::Installed().lock();
  if (!window) {
    ide.record("sim no peek window");
    return true;
  }
  if (what == "peek") {
    print(*window, ide, action.value("lines", 4));
  } else if (what == "peekKey") {
    const std::string key = action.at("key").get<std::string>();
    if (!window->KeyDown(ambrel::TextToShortCut(key))) ide.record("sim peek key " + key + " not handled");
  } else if (what == "peekFocus") {
    const std::string control = action.at("control").get<std::string>();
    // Any value other than "list" focuses the editor.
    window->Focus(control == "list" ? TPeekWindow::TActiveControl::List : TPeekWindow::TActiveControl::Editor);
  } else if (what == "peekCaret") {
    auto view = window->Editor().CurrentView();
    if (!view) {
      ide.record("sim peek no view");
      return true;
    }
    // The position takes the column first, then the line; a missing key makes at() throw.
    view->SetCursorPos({action.at("column").get<int32_t>(), action.at("line").get<int32_t>()});
  } else {
    window->AppCommand(action.at("button").get<std::string>() == "back" ? TPeekWindow::TAppCommand::BrowserBackward
                                                                         : TPeekWindow::TAppCommand::BrowserForward);
  }
  return true;
}

}  // namespace plugin_sim
