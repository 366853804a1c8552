#pragma once
// Quick open's ":" search: a line, optionally with a column, in the
// current editor.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "features/navigation.h"
#include "quickopen/handlers.h"

namespace corvane {

struct TLineColumn {
  int32_t Line = 0;
  int32_t Column = 0;  // 0: none
};

// "12", "12:4", "12,4", " 12 , 4": the first word (words end at "," and
// ":") must be an integer; the second is the column when it is an integer
// above 0. False when there is no word or the first is no integer.
bool ParseLineColumn(std::string_view text, TLineColumn& result);

class TLineEntry final : public TPresentableItem, public ILocationAware {
public:
  TLineEntry(std::string file_name, TLineColumn position);
  // The caret goes to the line; the column counts from 1, none is the start.
  void Open() override;
  TLocation GetFileLocation() override;

private:
  ambrel::TPosition position() const;

  std::string file_name_;
  TLineColumn position_;
};

class TGoToLineHandler final : public TQuickOpenHandler {
public:
  TGoToLineHandler() : TQuickOpenHandler("GoToLine", ":", "Go to line/column in file") {}
  bool AutoSelectsFirstItem() override { return true; }
  // Reads the current view's file, line count and caret.
  void Enter() override;
  void Leave(bool is_opened) override { preview_.EndPreview(is_opened); }
  void Preview(const std::shared_ptr<INavigableItem>& item) override { preview_.Preview(item); }
  // One line entry, or the range hint; nothing without an editor.
  ResultsTask GetResultsAsync(const std::string& query, bool include_external_items,
                              TCancellationToken token) override;

private:
  TEditViewPreviewHandler preview_;
  std::string file_name_;
  int32_t line_count_ = 0;
  ide::TOTAEditPos cursor_;
};

}  // namespace corvane
