/*
 * Follows the IDE's theme on behalf of the plug-in and keeps its icons by id. The theming service
 * registers a notifier with the IDE; a theme change passes through it to the subscribed handlers
 * first and then to the registered forms. Without IDE theming the service still answers, from the
 * framework's own style. The image services share one icon store and differ in how forms see it: a
 * separate list for each provider from IDE 11 on, one common list before that.
 */
#include "kit/theming.h"

#include <algorithm>
#include <optional>

#include "host/shell.h"
#include "host/ascii.h"

namespace ambrel {

using ide::TDelphiVersion;

// Red is the lowest byte of the colour. The weights add up to 8, so a grey of level n gives 8 * n:
// 128 reaches 1024 and is light, 127 gives 1016 and is dark.
bool IsLightColor(TColor color) {
  unsigned r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  return 3 * r + 4 * g + b >= 1024;
}

TForm::~TForm() {
  // The list is moved out first, so a callback that calls back into this form to remove its entry
  // can't disturb the loop.
  auto notifications = std::move(freeNotifications_);
  for (auto& [owner, freed] : notifications) freed();
}

// Keeps one callback per owner: a second call for the same owner replaces the first.
void TForm::FreeNotification(const void* owner, std::function<void()> freed) {
  RemoveFreeNotification(owner);
  freeNotifications_.emplace_back(owner, std::move(freed));
}

// The owner serves only as a key and is never dereferenced. Removing an owner that isn't there
// does nothing.
void TForm::RemoveFreeNotification(const void* owner) {
  std::erase_if(freeNotifications_, [&](const auto& n) { return n.first == owner; });
}

// One object for the whole process, created on first use, so callers may keep the reference or
// compare its address.
ide::TStyleServices& VclStyleServices() {
  static ide::TStyleServices vcl;
  return vcl;
}

namespace {

// Null when there is no IDE, when it is older than 10.2, or when it offers no theming. Callers
// take null as the sign to use the framework's style.
ide::IOTAIDEThemingServices* ideTheming() {
  ide::Ide* services = ide::BorlandIDEServices();
  if (!services || services->Profile().version < TDelphiVersion::Delphi102) return nullptr;
  return services->ThemingServices();
}

bool lightStyle(const ide::TStyleServices& style) {
  // A disabled style counts as white, which gives 8 * 255 = 2040 and therefore light.
  return IsLightColor(style.Enabled ? style.WindowColor : ide::clWhite);  // clWindow
}

// Owned through shared_ptr and usable once attach() has run. A null ide_ selects the fallback
// throughout. The forms are held as plain pointers, which stay valid because each form reports its
// own destruction.
class TThemingService final : public IThemingService, public std::enable_shared_from_this<TThemingService> {
public:
  // The IDE may hold the notifier longer than the service lives. The weak pointer keeps it from
  // prolonging that life, and a change that comes too late is ignored.
  class TThemingNotifier final : public ide::INTAIDEThemingServicesNotifier {
  public:
    explicit TThemingNotifier(std::weak_ptr<TThemingService> service) : service_(std::move(service)) {}
    void ChangingTheme() override {}
    void ChangedTheme() override {
      if (auto s = service_.lock()) s->changed();
    }

  private:
    std::weak_ptr<TThemingService> service_;
  };

  // Can't be part of the constructor: weak_from_this() is empty until a shared_ptr owns the
  // object, and the notifier would then never reach the service.
  void attach() {
    ide::Ide* services = ide::BorlandIDEServices();
    stub_ = services && services->Profile().version < TDelphiVersion::Delphi102;
    if (auto* t = ideTheming()) {
      ide_ = t;
      notifier_ = t->AddNotifier(std::make_shared<TThemingNotifier>(weak_from_this()));
    }
  }

  ~TThemingService() override {
    // Asks for the IDE's theming again, because it may have gone or been replaced since attach();
    // calling through the old pointer would then touch a dead object.
    if (ide_ && notifier_ >= 0 && ideTheming() == ide_) ide_->RemoveNotifier(notifier_);
    // Forms can outlive the service, and the callbacks they hold capture this.
    for (TForm* form : forms_) form->RemoveFreeNotification(this);
  }

  const ide::TStyleServices& GetStyleServices() override {
    return ide_ ? ide_->StyleServices() : VclStyleServices();
  }
  std::string GetThemeName() override { return ide_ ? ide_->ActiveTheme() : std::string(); }
  bool GetIsThemingEnabled() override { return ide_ && ide_->IDEThemingEnabled(); }
  bool GetIsLightTheme() override { return lightStyle(GetStyleServices()); }

  void RegisterForm(TForm& form) override {
    // The order matters: without IDE theming the form isn't even recorded. A form already in the
    // set is left alone, so it isn't themed twice.
    if (!ide_ || !forms_.insert(&form).second) return;
    // The callback only erases the pointer from the set and doesn't look into the form, whose
    // destructor is running by then.
    form.FreeNotification(this, [this, f = &form] { forms_.erase(f); });
    theme(form);
  }

  void ApplyTheme(TForm& component) override {
    if (ide_) ide_->ApplyTheme(component.Name);
  }

  Disposable OnChanged(const TThemeChangedEvent& handler) override {
    if (stub_) return EmptyDisposable();
    handlers_.push_back(handler);
    std::weak_ptr<TThemingService> self = weak_from_this();
    // The disposable holds the service weakly, so it doesn't keep it alive, and disposing after
    // the service has gone does nothing.
    return CreateDelegatedDisposable([self, handler] {
      if (auto s = self.lock()) s->RemoveOnChanged(handler);
    });
  }

  void RemoveOnChanged(const TThemeChangedEvent& handler) override {
    if (stub_) return;
    // Compares shared pointers and removes every match, so a handler added twice is gone after one
    // removal.
    std::erase(handlers_, handler);
  }

private:
  // Needs a non-null ide_, which both callers ensure. The class is registered in either case;
  // after that a form that implements IThemingAware themes itself, and the IDE's ApplyTheme is
  // left out.
  void theme(TForm& form) {
    ide_->RegisterFormClass(form.ClassName);
    if (auto* aware = dynamic_cast<IThemingAware*>(&form))
      aware->ApplyTheme(*this);
    else
      ApplyTheme(form);
  }

  void changed() {
    // Works on a copy, since a handler may subscribe or unsubscribe during the loop. One that is
    // removed meanwhile is still called this time.
    auto handlers = handlers_;
    for (auto& h : handlers)
      if (h && *h) (*h)(*this);
    // Handlers and forms may free or register forms on the way. The copy keeps the loop valid, and
    // the lookup before each call skips those that have gone.
    std::vector<TForm*> forms(forms_.begin(), forms_.end());
    for (TForm* f : forms)
      if (forms_.count(f)) theme(*f);
  }

  ide::IOTAIDEThemingServices* ide_ = nullptr;
  int notifier_ = -1;
  bool stub_ = false;  // IDEs before 10.2 have no theming: handlers are never kept
  std::set<TForm*> forms_;
  std::vector<TThemeChangedEvent> handlers_;
};

std::string folded(std::string_view s) { return host::FoldedText(s); }

// The system image list's icon for a file extension, or null.
std::optional<ide::Icon> systemIcon(std::string_view extension) {
  // A negative index means that the system has no icon for the extension.
  int index = host::shell().SystemIconIndex(extension);
  if (index < 0) return std::nullopt;
  return ide::Icon{"system:" + std::to_string(index)};
}

// Icons by id, ignoring case, at stable indexes.
class IconStore {
public:
  // The position in ids_ is the index handed to callers, so entries are never removed or
  // reordered.
  int IndexOf(std::string_view id) const {
    auto it = std::find(ids_.begin(), ids_.end(), folded(id));
    return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
  }
  // The three vectors must grow together, as one index serves them all. For a known id only the
  // picture changes: storing "a" and then "A" leaves one entry, with the name still spelled "a".
  int Put(std::string_view id, const ide::Icon& icon) {
    int index = IndexOf(id);
    if (index >= 0) {
      icons_[static_cast<size_t>(index)] = icon;
      ++changes_;
      return index;
    }
    ids_.push_back(folded(id));
    names_.emplace_back(id);
    icons_.push_back(icon);
    return static_cast<int>(icons_.size()) - 1;
  }
  // Null for an unknown id. The pointer leads into the vector, so adding a new id may invalidate
  // it; use it before the next Put.
  const ide::Icon* Find(std::string_view id) const {
    int index = IndexOf(id);
    return index < 0 ? nullptr : &icons_[static_cast<size_t>(index)];
  }
  const std::vector<std::string>& Names() const { return names_; }

private:
  std::vector<std::string> ids_;  // folded
  std::vector<std::string> names_;
  std::vector<ide::Icon> icons_;
  int changes_ = 0;
};

class ImageServiceBase : public IImageService {
public:
  Disposable RegisterIcon(std::string_view iconId, const ide::Icon& icon) override {
    store_.Put(iconId, icon);
    return EmptyDisposable();
  }
  Disposable RegisterIcon(std::string_view iconId, const ide::ImageList& images, int index) override {
    // An index outside the list is ignored, so an id that wasn't known stays absent.
    if (index >= 0 && static_cast<size_t>(index) < images.images.size())
      store_.Put(iconId, images.images[static_cast<size_t>(index)]);
    return EmptyDisposable();
  }
  bool ContainsIcon(std::string_view iconId) const override { return store_.IndexOf(iconId) >= 0; }
  // Only an unknown id with a leading dot is taken to the system. A found icon is stored, so the
  // next request doesn't ask again; a failure isn't remembered and is tried anew.
  int GetImageIndex(std::string_view name) override {
    int index = store_.IndexOf(name);
    if (index >= 0 || name.empty() || name.front() != '.') return index;
    if (auto icon = systemIcon(name)) return store_.Put(name, *icon);
    return -1;
  }
  const ide::Icon* FindIcon(std::string_view iconId) const override { return store_.Find(iconId); }

protected:
  IconStore store_;
};

// IDE 11 and later: the store is an image collection; each form's virtual
// list holds only the ids it asked for.
class TImageService final : public ImageServiceBase, public std::enable_shared_from_this<TImageService> {
public:
  class TVirtualImageListProvider final : public IImageListProvider {
  public:
    TVirtualImageListProvider(std::shared_ptr<TImageService> service, int size)
        : service_(std::move(service)), size_(size) {}
    const std::vector<std::string>& GetImageList() const override { return names_; }
    // Gives a known name its earlier position. A new one is added only if the service has an image
    // for it, and since a refusal isn't recorded, an icon registered later can still be picked up.
    int GetImageIndex(std::string_view name) override {
      for (size_t i = 0; i < names_.size(); ++i)
        if (ide::SameText(names_[i], name)) return static_cast<int>(i);
      if (service_->GetImageIndex(name) == -1) return -1;
      names_.emplace_back(name);
      return static_cast<int>(names_.size()) - 1;
    }
    Disposable OnChanged(std::function<void()>) override { return EmptyDisposable(); }
    int Size() const { return size_; }

  private:
    // A strong reference: a form's provider keeps the service and its icons alive.
    std::shared_ptr<TImageService> service_;
    int size_;
    std::vector<std::string> names_;
  };

  std::shared_ptr<IImageListProvider> GetImageListProvider(const TForm& owner) override {
    // Scales 16 pixels from 96 per inch, with 48 added to round to the nearest: 144 gives 2352 /
    // 96 = 24, and 100 gives 1648 / 96 = 17 instead of 16.
    int size = (16 * owner.PixelsPerInch + 48) / 96;  // MulDiv rounds
    return std::make_shared<TVirtualImageListProvider>(shared_from_this(), size);
  }
  Disposable RegisterIcon(std::string_view name, const ide::ImageCollection& collection,
                          std::string_view imageName) override {
    // A name the collection doesn't have leaves the store as it was.
    if (const ide::Icon* icon = collection.Find(imageName)) store_.Put(name, *icon);
    return EmptyDisposable();
  }
  using ImageServiceBase::RegisterIcon;
};

// IDE XE7 to 10.4: one shared list for every form.
class TSharedImageService final : public ImageServiceBase, public std::enable_shared_from_this<TSharedImageService> {
public:
  // Passes straight through to the service, so its indexes and names are the same for every form,
  // and an icon requested by one appears for all.
  class TSharedImageListProvider final : public IImageListProvider {
  public:
    explicit TSharedImageListProvider(std::shared_ptr<TSharedImageService> service) : service_(std::move(service)) {}
    const std::vector<std::string>& GetImageList() const override { return service_->store_.Names(); }
    int GetImageIndex(std::string_view name) override { return service_->GetImageIndex(name); }
    Disposable OnChanged(std::function<void()>) override { return EmptyDisposable(); }

  private:
    std::shared_ptr<TSharedImageService> service_;
  };

  std::shared_ptr<IImageListProvider> GetImageListProvider(const TForm&) override {
    return std::make_shared<TSharedImageListProvider>(shared_from_this());
  }
  // Collections are ignored here, so an extension offered only that way is later looked up in the
  // system.
  Disposable RegisterIcon(std::string_view, const ide::ImageCollection&, std::string_view) override {
    return EmptyDisposable();
  }
  using ImageServiceBase::RegisterIcon;
};

}  // namespace

std::shared_ptr<IThemingService> CreateThemingService() {
  auto service = std::make_shared<TThemingService>();
  service->attach();
  return service;
}

const ide::TStyleServices& GetControlStyleServices() {
  ide::IOTAIDEThemingServices* t = ideTheming();
  // Stricter than the service's GetStyleServices: the IDE's style is used only while its theming
  // is switched on.
  return t && t->IDEThemingEnabled() ? t->StyleServices() : VclStyleServices();
}

std::shared_ptr<IImageService> CreateImageService(const ide::BuildProfile& profile) {
  if (profile.version >= TDelphiVersion::Delphi11) return std::make_shared<TImageService>();
  return std::make_shared<TSharedImageService>();
}

}  // namespace ambrel
