/*
 * Registers the icons that the plug-in's forms look up by id. InitializeIcons first borrows icons
 * from the running IDE, by picture name from an image collection on newer builds and by index from
 * an image list on older ones, then adds the plug-in's own tree and symbol icons from the lists of
 * the chosen theme. SymbolKindToIconId returns ids that the symbol table here registers, so the
 * spelling must match in both places.
 */
#include "kit/known_images.h"

#include <string>

namespace ambrel {

using ide::TDelphiVersion;

namespace {

// The entries carry only a name made of list and index, so pictures("CommonIconsDark", 2) gives
// "CommonIconsDark[0]" and "CommonIconsDark[1]".
ide::ImageList pictures(const char* list, int count) {
  ide::ImageList l;
  for (int i = 0; i < count; ++i) l.images.push_back({std::string(list) + "[" + std::to_string(i) + "]"});
  return l;
}

// An id's position is its image index in both symbol lists, so the order here must not change on
// its own. The blank entry keeps its place so that "symbol-interface" stays at 10.
constexpr std::string_view kSymbolIds[] = {
    "symbol-array",    "symbol-boolean",  "symbol-class",     "symbol-color",    "symbol-constant",
    "symbol-enum",     "symbol-enum-member", "symbol-event",  "symbol-field",    "",  // 9 is not registered
    "symbol-interface", "symbol-key",     "symbol-keyword",   "symbol-method",   "symbol-misc",
    "symbol-namespace", "symbol-numeric", "symbol-operator",  "symbol-parameter", "symbol-property",
    "symbol-ruler",    "symbol-snippet",  "symbol-string",    "symbol-structure", "symbol-variable",
};

struct NamedImage {
  std::string_view id, image;
};
// Ids are either words or file extensions, and two ids may share a picture, as "PascalFile" and
// ".pas" do.
constexpr NamedImage kIdeImages[] = {
    {"ProjectGroup", "ProjectManagerTree\\ProjectGroup"},
    {"Folder", "ProjectManagerTree\\Folder"},
    {"FolderExpanded", "ProjectManagerTree\\FolderOpened"},
    {"Project", "ProjectManagerTree\\Application"},
    {"Package", "ProjectManagerTree\\PackageProject"},
    {"PackageDesigntime", "ProjectManagerTree\\DesignPackage"},
    {"PackageDesigntimeInstalled", "ProjectManagerTree\\DesignPackageInst"},
    {"Component", "Components\\Component"},
    {"FormComponent", "Components\\Form"},
    {"PascalFile", "ProjectFileTypes\\UnitDelphi"},
    {".pas", "ProjectFileTypes\\UnitDelphi"},
    {"ModuleWithForm", "ProjectFileTypes\\FormGroup"},
    {"Form", "ProjectFileTypes\\FormDFM"},
    {".rc", "ProjectFileTypes\\UnitCBuilder"},
    {".ridl", "ProjectFileTypes\\TypeLibrary"},
    {".html", "ProjectFileTypes\\HTMLPage"},
    {".cpp", "ProjectFileTypes\\UnitCBuilder"},
    {".h", "ProjectFileTypes\\UnitCBuilderHeader"},
};

struct IndexedImage {
  std::string_view id;
  int index;
};
// This table is shorter than the named one: on older builds ids such as "Folder" or ".html" are
// not registered from the IDE.
constexpr IndexedImage kProjectTreeImages[] = {
    {"ProjectGroup", 0}, {"Project", 1}, {"Package", 8}, {"PackageDesigntime", 24},
    {"PackageDesigntimeInstalled", 25}, {"ModuleWithForm", 4}, {"Form", 5}, {"PascalFile", 13}, {".pas", 13},
};

// Without an IDE, or when the collection or list is not found, this returns quietly and
// InitializeIcons goes on with the plug-in's own icons.
void registerIdeIcons(IImageService& service) {
  ide::Ide* services = ide::BorlandIDEServices();
  if (!services) return;
  if (services->Profile().version >= TDelphiVersion::Delphi104) {
    const ide::ImageCollection* c = services->FindImageCollection("IDEImageResourcesFrm", "IDEImageCollection");
    if (!c) return;
    for (const NamedImage& i : kIdeImages) service.RegisterIcon(i.id, *c, i.image);
  } else {
    const ide::ImageList* l = services->FindImageList("ProjectManagerImages", "ProjectTreeImages");
    if (!l) return;
    for (const IndexedImage& i : kProjectTreeImages) service.RegisterIcon(i.id, *l, i.index);
  }
}

}  // namespace

// Related kinds share an icon, for example a constructor and a function. The returned views point
// at string literals, so they stay valid for the whole run.
std::string_view SymbolKindToIconId(TSymbolKind kind) {
  switch (kind) {
    case TSymbolKind::skModule:
    case TSymbolKind::skNamespace: return "symbol-namespace";
    case TSymbolKind::skClass: return "symbol-class";
    case TSymbolKind::skMethod:
    case TSymbolKind::skConstructor:
    case TSymbolKind::skFunction: return "symbol-method";
    case TSymbolKind::skProperty: return "symbol-property";
    case TSymbolKind::skField:
    case TSymbolKind::skVariable: return "symbol-field";
    case TSymbolKind::skEnum: return "symbol-enum";
    case TSymbolKind::skInterface: return "symbol-interface";
    case TSymbolKind::skConstant: return "symbol-constant";
    case TSymbolKind::skEnumMember: return "symbol-enum-member";
    case TSymbolKind::skStruct: return "symbol-structure";
    case TSymbolKind::skEvent: return "symbol-event";
    case TSymbolKind::skOperator: return "symbol-operator";
    default: return {};
  }
}

// The 25 matches the length of kSymbolIds and the 2 covers "Collapsed" and "Expanded"; a new id
// needs a larger count here.
TdmCodeKnownImages::TdmCodeKnownImages()
    : SymbolIconsDark(pictures("SymbolIconsDark", 25)),
      SymbolIconsLight(pictures("SymbolIconsLight", 25)),
      CommonIconsDark(pictures("CommonIconsDark", 2)),
      CommonIconsLight(pictures("CommonIconsLight", 2)) {}

void TdmCodeKnownImages::InitializeIcons(IImageService& service, bool lightTheme) {
  registerIdeIcons(service);
  const ide::ImageList& common = lightTheme ? CommonIconsLight : CommonIconsDark;
  service.RegisterIcon("Collapsed", common, 0);
  service.RegisterIcon("Expanded", common, 1);
  const ide::ImageList& symbols = lightTheme ? SymbolIconsLight : SymbolIconsDark;
  for (size_t i = 0; i < std::size(kSymbolIds); ++i)
    if (!kSymbolIds[i].empty()) service.RegisterIcon(kSymbolIds[i], symbols, static_cast<int>(i));
}

}  // namespace ambrel
