#pragma once
// The icons every form can ask for: the plug-in's own symbol and tree icons
// for the current theme and icons borrowed from the IDE, and the icon id of
// each symbol kind.
#include <memory>
#include <string_view>

#include "ide/ide.h"
#include "kit/theming.h"
#include "lsp/protocol.h"

namespace ambrel {

using halvik::lsp::TSymbolKind;

// Empty for kinds without an icon.
std::string_view SymbolKindToIconId(TSymbolKind kind);

// The plug-in's image lists; pictures are named after list and index.
class TdmCodeKnownImages {
public:
  TdmCodeKnownImages();

  ide::ImageList CompletionItemImages, ProjectTreeImages;
  ide::ImageList SymbolIconsDark, SymbolIconsLight;
  ide::ImageList CommonIconsDark, CommonIconsLight;

  // Registers the IDE's icons, then the tree and symbol icons of the theme.
  void InitializeIcons(IImageService& service, bool lightTheme);
};

}  // namespace ambrel
