#pragma once
// The icons every form can ask for: the plug-in's own symbol and tree icons
// for the current theme and icons borrowed from the IDE, and the icon id of
// each symbol kind.
#include <cstdint>
#include <memory>
#include <string_view>

#include "ide/ide.h"
#include "kit/theming.h"

namespace ambrel {

// The protocol's symbol kinds, by their wire numbers; 0 is unknown.
enum class TSymbolKind : uint8_t {
  skUnknown, skFile, skModule, skNamespace, skPackage, skClass, skMethod, skProperty, skField,
  skConstructor, skEnum, skInterface, skFunction, skVariable, skConstant, skString, skNumber,
  skBoolean, skArray, skObject, skKey, skNull, skEnumMember, skStruct, skEvent, skOperator,
  skTypeParameter,
};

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
