#pragma once
// Navigation inside the peek window's embedded editor: jumps stay in it,
// with its own back and forward history; "Open in Code Editor" hands the
// place to the IDE's editor once the embedded view has closed.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/history.h"
#include "features/navigation.h"
#include "ide/ide.h"

namespace corvane {

// The embedded editor window as the navigation drives it.
class IEmbeddedEditor {
public:
  virtual ~IEmbeddedEditor() = default;
  // Shows the file in the embedded window; null when it cannot be opened.
  virtual std::shared_ptr<ide::IOTAEditView> ShowFile(const std::string& fileName) = 0;
  // Null when no view is shown.
  virtual std::shared_ptr<ide::IOTAEditView> CurrentView() = 0;
  // Releases the shown view.
  virtual void CloseView() = 0;
  // Hides the window that holds the editor.
  virtual void CloseParentForm() = 0;
};

// A history entry: one location; equal to another of the same file (file
// names compared ignoring case) and range.
class TSourceFileLocation final : public ILocation {
public:
  explicit TSourceFileLocation(TLocation location) : location_(std::move(location)) {}
  const TLocation& Location() const { return location_; }
  std::string GetFileName() override;
  bool IsEqual(const std::shared_ptr<ILocation>& other) override;

private:
  TLocation location_;
};

class TCodeEditorNavigation final : public IEditorNavigationService {
public:
  TCodeEditorNavigation(IEmbeddedEditor& editor, std::shared_ptr<IEditorNavigationService> ideNavigation)
      : editor_(editor), ide_navigation_(std::move(ideNavigation)) {}

  // Only RecordHistory counts here: the place left and the target are added.
  void NavigateTo(const TLocation& location, TNavigationOptions options) override;
  void ShowLocation(const TLocation& location) { NavigateTo(location, kNavigateUsual); }

  // Empty when no view is shown.
  std::string GetFileName();
  // The caret of the shown view with an empty range; empty without a view.
  TLocation GetCurrentLocation();

  // Back steps back in the history, or closes the window at its start.
  void GoBack();
  void GoForward();
  bool CanGoForward() const { return history_.CanGoForward(); }
  // Remembers the caret's place and closes the window; the IDE's editor
  // opens it when the view closes.
  void OpenInCodeEditor();
  // Releases the view and clears the history; then the pending place, if
  // any, opens in the IDE's editor.
  void CloseEditView();
  // The user is back in the frame: nothing opens when the view closes.
  void ClearPending() { pending_.reset(); }

  const TNavigationHistory& History() const { return history_; }
  std::function<void()> OnLocationChanged;

private:
  void show_current();

  IEmbeddedEditor& editor_;
  std::shared_ptr<IEditorNavigationService> ide_navigation_;
  TNavigationHistory history_;
  bool navigating_ = false;
  std::optional<TLocation> pending_;
};

}  // namespace corvane
