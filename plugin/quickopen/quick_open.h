#pragma once
// Quick open's go-to handlers, each routed to by its prefix through one
// registry: go to file ("..."), project ("/"), line (":"), symbol in the
// current editor ("@", the source provider before the form provider) and
// symbol in the workspace ("#"), then the help handler ("?").
#include <memory>

#include "features/languages.h"
#include "kit/theming.h"
#include "quickopen/go_to_component.h"
#include "quickopen/go_to_file.h"
#include "quickopen/go_to_line.h"
#include "quickopen/go_to_project.h"
#include "quickopen/go_to_symbol.h"
#include "quickopen/handlers.h"

namespace corvane {

class TQuickOpenHandlers {
public:
  TQuickOpenHandlers(const TLanguages& languages, std::shared_ptr<ambrel::IImageService> images);
  TQuickOpenHandlers(const TQuickOpenHandlers&) = delete;
  TQuickOpenHandlers& operator=(const TQuickOpenHandlers&) = delete;

  const TQuickOpenHandlerRegistry& Registry() const { return registry_; }

private:
  TGoToFileHandler file_;
  TGoToProjectHandler project_;
  TGoToLineHandler line_;
  TGoToSymbolHandler symbol_;
  TWorkspaceSymbolHandler workspace_;
  TQuickOpenHandlerRegistry registry_;
};

}  // namespace corvane
