#pragma once
// The plug-in's ways into the IDE's modules, editors and views: the current
// module and view, opening a file in the editor, buffer text, position
// conversions, line starts and the popup point. Every routine answers
// null, empty or false when the IDE has no such service or object.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide.h"
#include "foundation/utils.h"
#include "lsp/protocol.h"

namespace ambrel {

using halvik::lsp::TPosition;
using halvik::lsp::TRange;

// File names compare ignoring letter case.
bool SameFileName(std::string_view a, std::string_view b);

std::shared_ptr<ide::IOTAModule> GetCurrentModule();
bool TryGetCurrentModule(std::shared_ptr<ide::IOTAModule>& module);
std::shared_ptr<ide::IOTASourceEditor> GetCurrentModuleEditor();
// The current module's current editor, source editor or form designer.
std::shared_ptr<ide::IOTAEditor> GetCurrentEditor();
// The current editor when it is a form designer; else null.
std::shared_ptr<ide::IOTAFormEditor> GetCurrentFormEditor();
std::shared_ptr<ide::IDesigner> GetCurrentFormDesigner();
// The first view of the current module's current editor when that is a
// source editor.
std::shared_ptr<ide::IOTAEditView> GetCurrentEditView();
// Found among the open modules, else opened.
std::shared_ptr<ide::IOTAModule> FindOrOpenModule(std::string_view file_name);
// The IDE's action services open the file as File > Open does; false when
// it cannot be opened.
bool ActionServicesOpenFile(std::string_view file_name);
void ShowModule(const std::shared_ptr<ide::IOTAModule>& module);
void ShowModuleFile(const std::shared_ptr<ide::IOTAModule>& module, std::string_view file_name);
std::shared_ptr<ide::IOTASourceEditor> TryGetSourceEditor(const std::shared_ptr<ide::IOTAModule>& module);
// The edit view of the file, opening it and bringing it to the front.
std::shared_ptr<ide::IOTAEditView> ShowFileInEditor(std::string_view file_name);
bool TryShowFileInEditor(std::string_view file_name, std::shared_ptr<ide::IOTAEditView>& view);
// The whole buffer as UTF-8; empty when the editor has no view.
std::string GetSourceEditorText(const std::shared_ptr<ide::IOTASourceEditor>& editor);

bool SameEditPos(const ide::TOTAEditPos& a, const ide::TOTAEditPos& b);
ide::TOTACharPos ToEditPos(const TPosition& position);
ide::TOTAEditPos CharPosToEditPos(ide::IOTAEditView& view, const ide::TOTACharPos& pos);
ide::TOTACharPos EditPosToCharPos(ide::IOTAEditView& view, const ide::TOTAEditPos& pos);

// One start offset per line; a last empty line (after a final break) has
// none, and an empty text gives [0]. CR LF, CR and LF each end a line.
std::vector<int32_t> GetLineStarts(std::string_view text);
// The line's start plus the column; a line past the last gives the last
// line's start alone, a line before the first counts as the first.
int32_t LineColToOffset(const std::vector<int32_t>& line_starts, int32_t line, int32_t column);

std::shared_ptr<ide::EditControl> GetEditControl(const std::shared_ptr<ide::IOTAEditView>& view);
// Brings the view's editor to the front and focuses its control.
void FocusEditView(const std::shared_ptr<ide::IOTAEditView>& view);
// Screen point at the start of the identifier that ends at the caret;
// false when the view has no edit control.
bool TryGetPopupPoint(const std::shared_ptr<ide::IOTAEditView>& view, ide::TPoint& point);

// A caption of the Project Manager's projects list names the project when,
// with every '&' removed, it is the project file's name without its folder
// (letter case ignored).
bool SameProjectCaption(std::string_view caption, std::string_view project_file,
                        halvik::PathStyle style = halvik::kNativePathStyle);
// Makes the project the active one as the user does in the Project
// Manager: its window shown, its tree focused, and the item of the project
// clicked in its projects list. Nothing without the window or the list.
void ActivateProjectInProjectManager(const std::shared_ptr<ide::IOTAProject>& project);

}  // namespace ambrel
