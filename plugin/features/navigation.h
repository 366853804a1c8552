#pragma once
// How every feature opens a location: show the file in the IDE's editor,
// put the caret there, scroll it about half a view below the top, focus
// the editor and record the jump; and the preview handler that shows
// locations while the user moves through a result list.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "features/navigable_items.h"
#include "ide/ide.h"
#include "kit/editor.h"
#include "lsp/protocol.h"

namespace corvane {

using halvik::lsp::TLocation;
using halvik::lsp::TSymbolLocation;

using TNavigationOptions = uint8_t;
inline constexpr TNavigationOptions kActivate = 1;       // focus the editor window
inline constexpr TNavigationOptions kRecordHistory = 2;  // add the jump to the IDE's history
inline constexpr TNavigationOptions kNavigateUsual = kActivate | kRecordHistory;
inline constexpr TNavigationOptions kNavigatePreview = 0;

inline constexpr std::string_view kEditorNavigationServiceGuid = "{BDC63E8B-217C-4668-B07A-39576FFCE3C9}";

// Offered by a control that hosts an editor of its own.
class IEditorNavigationService {
public:
  virtual ~IEditorNavigationService() = default;
  virtual void NavigateTo(const TLocation& location, TNavigationOptions options) = 0;
};

void NavigateTo(const TLocation& location, const std::optional<ambrel::TRange>& selection_range,
                TNavigationOptions options);

class TEditorNavigationService final : public IEditorNavigationService {
public:
  void NavigateTo(const TLocation& location, TNavigationOptions options) override;
};

void OpenFile(const TLocation& location, bool preview);
void OpenLocation(const TSymbolLocation& location, bool preview);

// Both raise halvik::EArgumentNilException "view is nil" without a view.
void ShowPositionCentered(const std::shared_ptr<ide::IOTAEditView>& view, const ambrel::TPosition& position);
void ShowPositionAtTop(const std::shared_ptr<ide::IOTAEditView>& view, const ambrel::TPosition& position);
void OpenFileAtPosition(std::string_view file_name, const ambrel::TPosition& position);

struct TEditorPosInfo {
  std::string FileName;
  ide::TOTAEditPos CursorPos;
  ide::TOTAEditPos TopPos;
};
// Empty without a current edit view.
std::optional<TEditorPosInfo> GetCurrentEditorPosInfo();
bool IsPascalSourceFile(std::string_view file_name);

// An item that stands for a place in a file.
class ILocationAware {
public:
  virtual ~ILocationAware() = default;
  // Named apart from INavigableItem::GetLocation, the row's text, which an item also has.
  virtual TLocation GetFileLocation() = 0;
};

class IPreviewHandler {
public:
  virtual ~IPreviewHandler() = default;
  virtual void BeginPreview() = 0;
  virtual void Preview(const std::shared_ptr<INavigableItem>& item) = 0;
  virtual void EndPreview(bool is_opened) = 0;
};

// Previews only within the current file; restores the saved caret and top
// line when the preview ends without opening.
class TEditViewPreviewHandler final : public IPreviewHandler {
public:
  void BeginPreview() override;
  void Preview(const std::shared_ptr<INavigableItem>& item) override;
  void EndPreview(bool is_opened) override;

private:
  std::optional<TEditorPosInfo> saved_;
};

}  // namespace corvane
