#pragma once
// The presenter behind the definition commands: without peeking it jumps to
// the first result; peeking shows the results in the peek window, one
// location in its embedded editor, several as a list grouped by file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/navigation.h"
#include "ide/ide.h"
#include "lsp/protocol.h"

namespace corvane {

using halvik::lsp::TLocationLink;

struct TGoToDefinitionCommand {
  std::vector<TLocationLink> Locations;
  bool Peek = false;
};

// One row of the result list: the trimmed text of the target's line.
struct TPeekRow {
  std::string Text;
  TLocationLink Link;
};

// The links of one file, in line order; Count is the second text "(n)".
struct TPeekGroup {
  std::string Name;      // without folder
  std::string FileName;  // full path
  std::string Count;
  std::vector<TPeekRow> Rows;
};

// The results as the window lists them; Selected points into Groups.
struct TPeekResults {
  std::vector<TPeekGroup> Groups;
  // Group and row of the selected row; -1 when there is none.
  int SelectedGroup = -1;
  int SelectedRow = -1;
};

// Groups in the order their files first occur, rows sorted by line; a file
// that cannot be opened gives a group without rows.
TPeekResults GroupPeekResults(const std::vector<TLocationLink>& links);

// What the presenter drives of the peek window.
class IPeekDefinitionView {
public:
  virtual ~IPeekDefinitionView() = default;
  virtual bool IsShowing() const = 0;
  // True when the edit view lives inside the window (a peek from within).
  virtual bool HostsEditView(const std::shared_ptr<ide::IOTAEditView>& view) const = 0;
  // Places the window below the caret of the view.
  virtual void PlaceBelowCaret(const std::shared_ptr<ide::IOTAEditView>& view) = 0;
  virtual void SetNavigationVisible(bool visible) = 0;
  virtual void SetResults(const TPeekResults& results) = 0;
  // The embedded editor shows the location.
  virtual void ShowLocation(const halvik::lsp::TLocation& location, TNavigationOptions options) = 0;
  virtual void ShowAndActivate() = 0;
};

class TPeekDefinitions {
public:
  using TViewFactory = std::function<IPeekDefinitionView&()>;
  TPeekDefinitions(std::shared_ptr<IEditorNavigationService> navigation, TViewFactory view)
      : navigation_(std::move(navigation)), view_(std::move(view)) {}

  void Execute(const TGoToDefinitionCommand& command);

  // Fills the window: one link in the editor, several as the list with the
  // first row shown.
  static void LoadLocations(IPeekDefinitionView& view, const std::vector<TLocationLink>& links);

private:
  std::shared_ptr<IEditorNavigationService> navigation_;
  TViewFactory view_;
};

}  // namespace corvane
