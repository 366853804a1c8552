#pragma once
// Quick open's "@" search: the symbols of the current editor, asked of the
// first symbol provider that handles it; the source provider asks the
// server once per file and content age and filters on each keystroke.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "features/languages.h"
#include "features/navigation.h"
#include "quickopen/handlers.h"
#include "quickopen/items.h"

namespace corvane {

class TSymbolItem final : public TPresentableItem, public ILocationAware {
public:
  // The location text is the symbol's file name when show_file_name is set.
  TSymbolItem(TSymbolInfo info, bool show_file_name);
  // Words split at "." match the container and the name apart.
  bool Match(const IPatternMatcher& matcher) override;
  TLocation GetFileLocation() override;
  void Open() override;
  const TSymbolInfo& Info() const { return info_; }

private:
  bool shows_container() const;

  TSymbolInfo info_;
};

class TGoToSymbolHandler final : public TQuickOpenHandler {
public:
  explicit TGoToSymbolHandler(std::vector<std::shared_ptr<IEditorSymbolProvider>> providers)
      : TQuickOpenHandler("GoToSymbol", "@", "Go to symbol in file"), providers_(std::move(providers)) {}
  void Enter() override;
  void Leave(bool is_opened) override;
  void Preview(const std::shared_ptr<INavigableItem>& item) override;
  // "No symbol information for the file" unless the current provider still
  // handles the current editor.
  ResultsTask GetResultsAsync(const std::string& query, bool include_external_items,
                              TCancellationToken token) override;

private:
  std::vector<std::shared_ptr<IEditorSymbolProvider>> providers_;
  std::shared_ptr<IEditorSymbolProvider> current_;
};

// Quick open's "#" search: the server's symbols of the whole workspace,
// asked with the query as typed.
class TWorkspaceSymbolHandler final : public TQuickOpenHandler {
public:
  explicit TWorkspaceSymbolHandler(LanguageFeatureRegistry<IWorkspaceSymbolProvider> registry)
      : TQuickOpenHandler("GoToSymbolInWorkspace", "#", "Go to symbol in workspace"), registry_(std::move(registry)) {}
  // Empty without a provider for "pascal"; every item shows its file name.
  ResultsTask GetResultsAsync(const std::string& query, bool include_external_items,
                              TCancellationToken token) override;

private:
  LanguageFeatureRegistry<IWorkspaceSymbolProvider> registry_;
};

class TSourceEditorSymbolProvider final : public IEditorSymbolProvider {
public:
  explicit TSourceEditorSymbolProvider(LanguageFeatureRegistry<IDocumentSymbolProvider> registry)
      : registry_(std::move(registry)) {}
  bool CanHandle(const std::shared_ptr<ide::IOTAEditor>& editor) override;
  void BeginPreview() override { preview_.BeginPreview(); }
  void Preview(const std::shared_ptr<INavigableItem>& item) override { preview_.Preview(item); }
  void EndPreview(bool is_opened) override { preview_.EndPreview(is_opened); }
  ResultsTask GetResultsAsync(const std::shared_ptr<ide::IOTAEditor>& editor, const std::string& query,
                              bool include_external_items, TCancellationToken token) override;

private:
  ResultsTask get_symbols(const TextDocument& document);

  LanguageFeatureRegistry<IDocumentSymbolProvider> registry_;
  TEditViewPreviewHandler preview_;
  ResultsTask cached_;
  std::string cached_file_;
  int64_t cached_age_ = 0;
  // The last filter task; the next waits for it on its worker, as both
  // write the items' match state.
  std::shared_ptr<ITask<NavigableItems>> last_filter_;
};

}  // namespace corvane
