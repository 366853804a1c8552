#pragma once
// The IDE's visual theme for the plug-in's forms, and one store of icons
// addressed by string ids ("symbol-class", "Folder", ".pas") from which each
// form gets an image list whose indexes stand for ids.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ide/ide.h"
#include "kit/disposing.h"

namespace ambrel {

using ide::TColor;

// 3 x red + 4 x green + blue of 1024 or more is light.
bool IsLightColor(TColor color);

// A form of the plug-in, as theming and images see it.
class TForm {
public:
  TForm(std::string name, std::string class_name, int pixels_per_inch = 96)
      : Name(std::move(name)), ClassName(std::move(class_name)), PixelsPerInch(pixels_per_inch) {}
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  std::string Name;
  std::string ClassName;
  int PixelsPerInch;

  void FreeNotification(const void* owner, std::function<void()> freed);
  void RemoveFreeNotification(const void* owner);

private:
  std::vector<std::pair<const void*, std::function<void()>>> freeNotifications_;
};

// The framework's own style services when the IDE does not theme.
ide::TStyleServices& VclStyleServices();

class IThemingService;
// A change handler; its identity is the pointer.
using TThemeChangedEvent = std::shared_ptr<std::function<void(IThemingService& sender)>>;

class IThemingService {
public:
  virtual ~IThemingService() = default;
  virtual const ide::TStyleServices& GetStyleServices() = 0;
  virtual std::string GetThemeName() = 0;
  virtual bool GetIsThemingEnabled() = 0;
  virtual bool GetIsLightTheme() = 0;
  virtual void RegisterForm(TForm& form) = 0;
  virtual void ApplyTheme(TForm& component) = 0;
  virtual Disposable OnChanged(const TThemeChangedEvent& handler) = 0;
  virtual void RemoveOnChanged(const TThemeChangedEvent& handler) = 0;
};

// Forms that theme themselves.
class IThemingAware {
public:
  virtual ~IThemingAware() = default;
  virtual void ApplyTheme(IThemingService& service) = 0;
};

// Follows the IDE's theming service where the profile's IDE has one (10.2
// and later); elsewhere every call falls back and nothing is themed.
std::shared_ptr<IThemingService> CreateThemingService();
// The IDE's style services while it themes, else the framework's.
const ide::TStyleServices& GetControlStyleServices();

class IImageListProvider {
public:
  virtual ~IImageListProvider() = default;
  // The ids of the list's images, by index.
  virtual const std::vector<std::string>& GetImageList() const = 0;
  virtual int GetImageIndex(std::string_view name) = 0;
  virtual Disposable OnChanged(std::function<void()> handler) = 0;
};

class IImageService {
public:
  virtual ~IImageService() = default;
  virtual std::shared_ptr<IImageListProvider> GetImageListProvider(const TForm& owner) = 0;
  // Registering an id again replaces its icon under the same index.
  virtual Disposable RegisterIcon(std::string_view iconId, const ide::Icon& icon) = 0;
  // Nothing for an index outside the list.
  virtual Disposable RegisterIcon(std::string_view iconId, const ide::ImageList& images, int index) = 0;
  // A copy of the collection's image; nothing when it has none of that name.
  virtual Disposable RegisterIcon(std::string_view name, const ide::ImageCollection& collection,
                                  std::string_view imageName) = 0;
  virtual bool ContainsIcon(std::string_view iconId) const = 0;
  // -1 when absent; a name starting with "." brings in the system icon of
  // that extension once.
  virtual int GetImageIndex(std::string_view name) = 0;
  // The icon stored under the id; null when absent.
  virtual const ide::Icon* FindIcon(std::string_view iconId) const = 0;
};

// Per-form virtual lists over one collection in IDE 11 and later; one
// shared list in older IDEs, which ignore registrations from collections.
std::shared_ptr<IImageService> CreateImageService(const ide::BuildProfile& profile);

}  // namespace ambrel
