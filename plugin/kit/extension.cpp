/*
 * Runs a plug-in's extension and ties what it registers with the IDE to disposables. Execute
 * creates the extension and its context, the extension attaches the handles it gets from the
 * registration routines, and the loader's destructor undoes them. The handles carry what removal
 * needs: an index, a caption, the options object or the menu item itself. The keyboard binding and
 * the options page are the objects through which the IDE calls back into the plug-in.
 */
#include "kit/extension.h"

namespace ambrel {

void TExtensionContext::Attach(const Disposable& disposable) {
  Assert(disposable != nullptr);
  std::lock_guard lock(mutex_);
  attached_.push_back(disposable);
}

// Entries go in one by one, so those ahead of a null entry are already attached when the assertion
// raises.
void TExtensionContext::Attach(const std::vector<Disposable>& disposables) {
  for (const Disposable& d : disposables) Attach(d);
}

void TExtensionContext::Dispose() {
  std::vector<Disposable> attached;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the list under the lock and the disposing runs outside it, so a disposable
    // may call Attach without deadlock on the non-recursive mutex, and a second Dispose finds
    // nothing to repeat.
    attached.swap(attached_);
  }
  for (size_t i = attached.size(); i-- > 0;) {
    try {
      attached[i]->Dispose();
    } catch (...) {
      // One failing registration must not keep the others in the IDE.
    }
  }
}

ExtensionContext CreateExtensionContext() { return std::make_shared<TExtensionContext>(); }

TExtensionLoader::~TExtensionLoader() {
  // Registrations go while the extension still exists, since their callbacks may reach into it.
  if (context_) context_->Dispose();
  context_.reset();
  extension_.reset();
}

void TExtensionLoader::Execute() {
  // The extension is stored before Activate runs. If Activate throws, a later Execute returns
  // here, and whatever was attached by then waits for the destructor.
  if (extension_) return;
  extension_ = class_.Create();
  context_ = CreateExtensionContext();
  extension_->Activate(context_);
}

namespace {

const ide::Graphic* bitmap_of(const std::shared_ptr<ide::Graphic>& g) { return g && g->is_bitmap ? g.get() : nullptr; }

Disposable add_about_entry(const TPluginInfo& info) {
  ide::Ide& services = ide::Services();
  int index;
  if (services.Profile().takes_image_arrays())
    index = services.AboutAddPluginImages(info.Title, info.Description, info.Icons);
  else
    index = services.AboutAddPluginBitmap(info.Title, info.Description,
                                          info.Icons.empty() ? nullptr : bitmap_of(info.Icons.back()));
  // The IDE is looked up again at removal, because its services can be gone by then.
  return std::make_shared<TNotifierDisposer>(index, [](TNotifierIndex i) {
    ide::Ide* ide = ide::BorlandIDEServices();
    if (ide && ide->SupportsAboutBox()) ide->AboutRemovePluginInfo(i);
  });
}

class TAboutBoxUpdater final : public IAboutBoxUpdater {
public:
  explicit TAboutBoxUpdater(Disposable entry) : entry_(std::move(entry)) {}
  ~TAboutBoxUpdater() override { Dispose(); }
  void UpdateAboutBox(const TPluginInfo& info) override {
    // The old entry leaves before the new one is added; if adding throws, entry_ is empty and a
    // later Dispose does nothing.
    Dispose();
    entry_ = add_about_entry(info);
  }
  void Dispose() override {
    // Moving the handle out leaves entry_ null, so an explicit Dispose followed by the destructor
    // removes the entry once.
    if (auto entry = std::move(entry_)) entry->Dispose();
  }

private:
  Disposable entry_;
};

class TMenuItemDisposer final : public IDisposable {
public:
  explicit TMenuItemDisposer(std::shared_ptr<ide::MenuItem> item) : item_(std::move(item)) {}
  void Dispose() override {
    if (!item_ || !item_->parent()) return;
    item_->parent()->Remove(item_.get());
    item_.reset();
  }

private:
  std::shared_ptr<ide::MenuItem> item_;
};

}  // namespace

void RegisterSplashScreen(const TPluginInfo& info) {
  ide::Ide& services = ide::Services();
  if (services.Profile().takes_image_arrays())
    services.SplashAddPluginImages(info.Title, info.Icons);
  else
    services.SplashAddPluginBitmap(info.Title, info.Icons.empty() ? nullptr : bitmap_of(info.Icons.front()));
}

std::shared_ptr<IAboutBoxUpdater> RegisterAboutBox(const TPluginInfo& info) {
  return std::make_shared<TAboutBoxUpdater>(add_about_entry(info));
}

Disposable RegisterMainMenu(std::string_view name, std::string_view caption,
                            const std::shared_ptr<ide::MenuItem>& menu_items) {
  menu_items->name = std::string(name);
  menu_items->caption = std::string(caption);
  ide::MenuItem* main_menu = ide::Services().MainMenu();
  Assert(main_menu != nullptr, "INTAServices.MainMenu should not be nil.");
  // The size is the append position if no item matches. With names FileMenu, ToolsMenu and
  // HelpMenu the loop sets 1, and the new item pushes ToolsMenu to 2.
  size_t at = main_menu->items().size();
  for (size_t i = 0; i < main_menu->items().size(); ++i)
    if (ide::SameText(main_menu->items()[i]->name, "ToolsMenu")) {
      at = i;
      break;
    }
  main_menu->Insert(at, menu_items);
  return std::make_shared<TMenuItemDisposer>(menu_items);
}

Disposable RegisterEditorMenu(const std::shared_ptr<ide::ActionList>& actions, std::string_view caption) {
  ide::Ide& services = ide::Services();
  if (!services.Profile().has_editor_context_menu()) return EmptyDisposable();
  std::shared_ptr<ide::IEditorContextMenu> menu = services.EditorContextMenu();
  if (!menu) return EmptyDisposable();
  menu->AddActionList(actions, caption, 0);
  // Removal goes by caption, so the closure owns a copy; the caller's view may not outlive this
  // call.
  return CreateDelegatedDisposable([caption = std::string(caption)] {
    ide::Ide* ide = ide::BorlandIDEServices();
    if (!ide) return;
    if (auto m = ide->EditorContextMenu()) m->RemoveActionList(caption);
  });
}

Disposable RegisterIdeActions(const std::shared_ptr<ide::ActionList>& actions, std::string_view category) {
  int index = ide::Services().AddActionList(actions, category, 0);
  return std::make_shared<TNotifierDisposer>(index, [](TNotifierIndex i) { ide::Services().RemoveActionList(i); });
}

Disposable RegisterKeyboardBinding(std::string_view name, std::string_view display_name,
                                   std::shared_ptr<IKeyBindingProvider> key_binding) {
  auto binding = std::make_shared<THostKeyboardBinding>(std::string(name), std::string(display_name),
                                                        std::move(key_binding));
  int index = ide::Services().AddKeyboardBinding(binding);
  return std::make_shared<TNotifierDisposer>(index,
                                             [](TNotifierIndex i) { ide::Services().RemoveKeyboardBinding(i); });
}

Disposable RegisterAddInOptions(std::string_view caption, ide::FrameClass frame_class) {
  auto options = std::make_shared<THostAddinOptions>(std::string(caption), std::move(frame_class));
  ide::Services().RegisterAddInOptions(options);
  return CreateDelegatedDisposable([options] { ide::Services().UnregisterAddInOptions(options); });
}

void THostKeyboardBinding::BindKeyboard(ide::IOTAKeyBindingServices& services) {
  // Implicit Shift, implicit modifier and implicit keypad.
  constexpr uint32_t kFlags = 7;
  std::weak_ptr<IKeyBindingProvider> provider = provider_;
  for (TShortCut key : provider_->GetShortCuts()) {
    try {
      // The callback holds the provider weakly, so one that outlives it answers krUnhandled. The
      // same answer covers a key the provider declines, for instance because the binding's context
      // does not hold.
      services.AddKeyBinding({key}, [provider](TShortCut k, ide::TKeyBindingResult& result) {
        auto p = provider.lock();
        result = p && p->IsShortCut(k) ? ide::TKeyBindingResult::krHandled : ide::TKeyBindingResult::krUnhandled;
      }, kFlags, "", "");
    } catch (...) {
      // A key the IDE refuses does not keep the others unbound.
    }
  }
}

void THostAddinOptions::FrameCreated(std::shared_ptr<ide::Frame> frame) {
  frame_ = std::move(frame);
  if (IOptionsPage* p = page()) p->Load();
}

bool THostAddinOptions::ValidateContents() {
  // False as well before the frame exists or when it is no IOptionsPage.
  IOptionsPage* p = page();
  return p && p->Validate();
}

int THostAddinOptions::GetHelpContext() {
  Assert(frame_ != nullptr, "fFrame must not be nil.");
  return frame_->HelpContext;
}

void THostAddinOptions::DialogClosed(bool accepted) {
  if (accepted)
    if (IOptionsPage* p = page()) p->Save();
}

}  // namespace ambrel
