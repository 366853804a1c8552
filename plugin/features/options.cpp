/*
 * Reads the user's settings from an ini file, holds them in memory and writes them back. Loading
 * replaces the values without raising events; the setters raise them, which lets listeners follow
 * changes made while running. The options page reaches the shared object through PageOptions,
 * copies the setting into its check box on Load, and on Save passes it to the setter before
 * writing the file.
 */
#include "features/options.h"

#include <filesystem>

namespace corvane {

namespace {
constexpr const char* kEditor = "Editor";
constexpr const char* kKeyBindings = "KeyBindings";
constexpr const char* kUpdate = "Update";

// A function-local static is created on first use, so no initialization order between source files
// matters; it holds null until SetPageOptions runs.
std::shared_ptr<TCorvaneOptions>& page_options() {
  static std::shared_ptr<TCorvaneOptions> options;
  return options;
}
}  // namespace

void TUpdateOptions::Load(const halvik::TMemIniFile& ini) {
  AutoCheck = ini.ReadBool(kUpdate, "AutoCheck", true);
  AutoDownload = ini.ReadBool(kUpdate, "AutoDownload", true);
}

void TUpdateOptions::Save(halvik::TMemIniFile& ini) const {
  ini.WriteBool(kUpdate, "AutoCheck", AutoCheck);
  ini.WriteBool(kUpdate, "AutoDownload", AutoDownload);
}

TCorvaneOptions::TCorvaneOptions(std::string fileName) : fileName_(std::move(fileName)) { Load(fileName_); }

void TCorvaneOptions::Load(const std::string& fileName) { LoadFromIni(halvik::TMemIniFile(fileName)); }

void TCorvaneOptions::LoadFromIni(const halvik::TMemIniFile& ini) {
  editorContextMenu_ = ini.ReadBool(kEditor, "EditorContextMenu", true);
  // Cleared first, so a reload drops commands that the ini no longer lists.
  keyBindings_.Clear();
  for (const auto& [name, value] : ini.ReadSectionValues(kKeyBindings))
    if (!name.empty()) keyBindings_.Add(TKeyBinding(ambrel::TextToShortCut(value), name));
  update_.Load(ini);
}

void TCorvaneOptions::Save() { SaveToFile(fileName_); }

void TCorvaneOptions::SaveToFile(const std::string& fileName) {
  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  if (!folder.empty()) {
    std::error_code ec;  // a failure shows when the file is written
    std::filesystem::create_directories(folder, ec);
  }
  halvik::TMemIniFile ini(fileName);
  SaveToIni(ini);
}

void TCorvaneOptions::SaveToIni(halvik::TMemIniFile& ini) {
  ini.WriteBool(kEditor, "EditorContextMenu", editorContextMenu_);
  // The section is erased first because writing only replaces keys by name; a binding removed from
  // the list would otherwise stay in the file.
  ini.EraseSection(kKeyBindings);
  for (int i = 0; i < keyBindings_.GetCount(); ++i) {
    const TKeyBinding& b = keyBindings_.GetItems(i);
    if (!b.Command().empty()) ini.WriteString(kKeyBindings, b.Command(), ambrel::ShortCutToText(b.Key()));
  }
  update_.Save(ini);
  // The writes above change only memory; this puts them on disk.
  ini.UpdateFile();
}

void TCorvaneOptions::SetEditorContextMenu(bool value) {
  if (value == editorContextMenu_) return;
  editorContextMenu_ = value;
  raise(OnEditorOptionsChanged);
}

void TCorvaneOptions::SetUpdateOptions(const TUpdateOptions& value) {
  if (value == update_) return;
  update_ = value;
  raise(OnUpdateOptionsChanged);
}

void TCorvaneOptions::SetKeyBindings(const std::vector<TCommandShortCut>& pairs) {
  keyBindings_.Clear();
  for (const auto& [command, key] : pairs) keyBindings_.Add(TKeyBinding(key, command));
  raise(OnKeyBindingsChanged);
}

void SetPageOptions(std::shared_ptr<TCorvaneOptions> options) { page_options() = std::move(options); }
std::shared_ptr<TCorvaneOptions> PageOptions() { return page_options(); }

void TEditorOptionsFrame::Load() {
  // Without an options object the check box keeps its state.
  if (auto options = PageOptions()) chkEditorContextMenu = options->EditorContextMenu();
}

void TEditorOptionsFrame::Save() {
  if (auto options = PageOptions()) {
    options->SetEditorContextMenu(chkEditorContextMenu);
    options->Save();
  }
}

}  // namespace corvane
