#pragma once
// The simulator's actions inside the product's peek window.
#include <nlohmann/json.hpp>

#include "ide/fake_ide.h"

namespace plugin_sim {

// "peek" [lines]        print the window: caption, place, the list with the
//                       selected row (*), and lines of the embedded editor
//                       from its top line (default 4; ">" at the caret)
// "peekKey" key         press a key in the window ("Esc", "Ctrl+Tab",
//                       "Alt+Left", "Ctrl+O", ...)
// "peekFocus" control   click into "list" or "editor"
// "peekCaret" line column  move the embedded editor's caret
// "peekButton" button   the mouse's "back" or "forward" button
// False when the action is none of these.
bool RunPeekAction(const nlohmann::ordered_json& action, ide::FakeIde& ide);

}  // namespace plugin_sim
