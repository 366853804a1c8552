#pragma once
// The user settings of Settings.ini in memory, with one change event per
// group, and the options pages' common base with the "Editor" page.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ini_file.h"
#include "ide/ide.h"
#include "kit/extension.h"
#include "kit/key_binding.h"

namespace corvane {

using ambrel::TCommandId;
using ambrel::TKeyBinding;
using ide::TShortCut;

struct TUpdateOptions {
  bool AutoCheck = true;
  bool AutoDownload = true;

  void Load(const halvik::TMemIniFile& ini);
  void Save(halvik::TMemIniFile& ini) const;
  friend bool operator==(const TUpdateOptions&, const TUpdateOptions&) = default;
};

class TCorvaneOptions {
public:
  using TNotifyEvent = std::function<void(TCorvaneOptions& sender)>;
  using TCommandShortCut = std::pair<TCommandId, TShortCut>;

  // Loads the file; a missing one gives the defaults.
  explicit TCorvaneOptions(std::string fileName);

  void Load(const std::string& fileName);
  void LoadFromIni(const halvik::TMemIniFile& ini);
  // Raises halvik::EFCreateError when the file cannot be written.
  void Save();
  void SaveToFile(const std::string& fileName);
  void SaveToIni(halvik::TMemIniFile& ini);

  const std::string& FileName() const { return fileName_; }
  const ambrel::TKeyBindingList& KeyBindings() const { return keyBindings_; }
  ambrel::TKeyBindingList& KeyBindings() { return keyBindings_; }
  const TUpdateOptions& Update() const { return update_; }
  bool EditorContextMenu() const { return editorContextMenu_; }

  // Each raises its event only on a change.
  void SetEditorContextMenu(bool value);
  void SetUpdateOptions(const TUpdateOptions& value);
  // Replaces the bindings and always raises OnKeyBindingsChanged.
  void SetKeyBindings(const std::vector<TCommandShortCut>& pairs);

  TNotifyEvent OnEditorOptionsChanged;
  TNotifyEvent OnKeyBindingsChanged;
  TNotifyEvent OnUpdateOptionsChanged;

private:
  void raise(const TNotifyEvent& event) {
    if (event) event(*this);
  }

  std::string fileName_;
  ambrel::TKeyBindingList keyBindings_;
  TUpdateOptions update_;
  bool editorContextMenu_ = true;
};

// An options page: Load and Save do nothing, Validate accepts.
class TBaseOptionsFrame : public ide::Frame, public ambrel::IOptionsPage {
public:
  void Load() override {}
  void Save() override {}
  bool Validate() override { return true; }
};

// The options object the pages reach; set before the pages are registered.
void SetPageOptions(std::shared_ptr<TCorvaneOptions> options);
std::shared_ptr<TCorvaneOptions> PageOptions();

class TEditorOptionsFrame final : public TBaseOptionsFrame {
public:
  static constexpr const char* kContextMenuCaption = "Enable symbol actions in the editor\u2019s context menu";
  static constexpr const char* kLabelCaption = "* Only available in Delphi 12";

  void Load() override;
  void Save() override;

  // The check box's state.
  bool chkEditorContextMenu = true;
};

}  // namespace corvane
