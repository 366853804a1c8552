/*
 * Builds the go-to handlers and their registry, which takes the handlers' addresses and is
 * therefore declared after them.
 */
#include "quickopen/quick_open.h"

namespace corvane {

// images goes only to the form provider; the order inside symbol_ puts the source provider first.
TQuickOpenHandlers::TQuickOpenHandlers(const TLanguages& languages, std::shared_ptr<ambrel::IImageService> images)
    : symbol_({std::make_shared<TSourceEditorSymbolProvider>(languages.DocumentSymbols()),
               std::make_shared<TFormEditorSymbolProvider>(std::move(images))}),
      workspace_(languages.WorkspaceSymbols()),
      registry_({&file_, &project_, &line_, &symbol_, &workspace_}) {}

}  // namespace corvane
