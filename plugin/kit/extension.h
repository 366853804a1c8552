#pragma once
// An IDE plug-in written as one TExtension: the loader is the wizard the IDE
// sees; when it runs, it creates the extension, hands it a context and
// activates it. Every registration with the IDE returns an IDisposable that
// the extension attaches to the context; releasing the wizard disposes the
// context (in reverse order of attachment, failures ignored) and then frees
// the extension.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ide/ide.h"
#include "kit/disposing.h"
#include "kit/key_binding.h"

namespace ambrel {

class IExtensionContext : public IDisposable {
public:
  // Raises EAssertionFailed for a null disposable.
  virtual void Attach(const Disposable& disposable) = 0;
  virtual void Attach(const std::vector<Disposable>& disposables) = 0;
};
using ExtensionContext = std::shared_ptr<IExtensionContext>;

class TExtensionContext final : public IExtensionContext {
public:
  ~TExtensionContext() override { Dispose(); }
  void Attach(const Disposable& disposable) override;
  void Attach(const std::vector<Disposable>& disposables) override;
  void Dispose() override;

private:
  std::mutex mutex_;
  std::vector<Disposable> attached_;
};

ExtensionContext CreateExtensionContext();

class TExtension {
public:
  virtual ~TExtension() = default;
  virtual void Activate(const ExtensionContext& context) = 0;
};

// What the loader needs of an extension class: its id, its name and how to
// make one. A class T provides static ExtensionId() and ExtensionName() and
// a default constructor.
struct TExtensionClass {
  std::string (*ExtensionId)();
  std::string (*ExtensionName)();
  std::unique_ptr<TExtension> (*Create)();
};

template <class T>
TExtensionClass ExtensionClassOf() {
  return {&T::ExtensionId, &T::ExtensionName, [] { return std::unique_ptr<TExtension>(std::make_unique<T>()); }};
}

class TExtensionLoader final : public ide::IOTAWizard {
public:
  explicit TExtensionLoader(TExtensionClass cls) : class_(cls) {}
  ~TExtensionLoader() override;
  std::string GetIDString() override { return class_.ExtensionId(); }
  std::string GetName() override { return class_.ExtensionName(); }
  uint8_t GetState() override { return static_cast<uint8_t>(ide::TWizardState::wsEnabled); }
  // Creates and activates the extension once; exceptions reach the caller.
  void Execute() override;

  TExtension* extension() const { return extension_.get(); }

private:
  TExtensionClass class_;
  std::unique_ptr<TExtension> extension_;
  ExtensionContext context_;
};

template <class T>
std::shared_ptr<ide::IOTAWizard> CreateLoader() {
  return std::make_shared<TExtensionLoader>(ExtensionClassOf<T>());
}

// What the splash screen and the About box show.
struct TPluginInfo {
  std::string Title;
  std::string Description;
  ide::GraphicArray Icons;
};

class IAboutBoxUpdater : public IDisposable {
public:
  virtual void UpdateAboutBox(const TPluginInfo& info) = 0;
};

// Options frames that load, save and validate themselves.
class IOptionsPage {
public:
  virtual ~IOptionsPage() = default;
  virtual void Load() = 0;
  virtual void Save() = 0;
  virtual bool Validate() = 0;
};

// The registration routines; they run on the IDE main thread and reach the
// IDE through ide::Services().
void RegisterSplashScreen(const TPluginInfo& info);
std::shared_ptr<IAboutBoxUpdater> RegisterAboutBox(const TPluginInfo& info);
// Inserts the items before the top-level item named "ToolsMenu" (any case),
// or at the end.
Disposable RegisterMainMenu(std::string_view name, std::string_view caption,
                            const std::shared_ptr<ide::MenuItem>& menu_items);
// The shared empty disposable where the IDE has no editor context menu.
Disposable RegisterEditorMenu(const std::shared_ptr<ide::ActionList>& actions, std::string_view caption);
Disposable RegisterIdeActions(const std::shared_ptr<ide::ActionList>& actions, std::string_view category);
Disposable RegisterKeyboardBinding(std::string_view name, std::string_view display_name,
                                   std::shared_ptr<IKeyBindingProvider> key_binding);
Disposable RegisterAddInOptions(std::string_view caption, ide::FrameClass frame_class);

// The keyboard binding the IDE calls to bind the provider's shortcuts.
class THostKeyboardBinding final : public ide::IOTAKeyboardBinding {
public:
  THostKeyboardBinding(std::string name, std::string display_name, std::shared_ptr<IKeyBindingProvider> provider)
      : name_(std::move(name)), display_name_(std::move(display_name)), provider_(std::move(provider)) {}
  ide::TBindingType GetBindingType() const override { return ide::TBindingType::btPartial; }
  std::string GetDisplayName() const override { return display_name_; }
  std::string GetName() const override { return name_; }
  void BindKeyboard(ide::IOTAKeyBindingServices& services) override;

private:
  std::string name_;
  std::string display_name_;
  std::shared_ptr<IKeyBindingProvider> provider_;
};

// An options page of the IDE's options dialog over a frame class.
class THostAddinOptions final : public ide::INTAAddInOptions {
public:
  THostAddinOptions(std::string caption, ide::FrameClass frame_class)
      : caption_(std::move(caption)), frame_class_(std::move(frame_class)) {}
  std::string GetArea() override { return {}; }
  std::string GetCaption() override { return caption_; }
  ide::FrameClass GetFrameClass() override { return frame_class_; }
  void FrameCreated(std::shared_ptr<ide::Frame> frame) override;
  bool ValidateContents() override;
  // Raises EAssertionFailed before the frame is created.
  int GetHelpContext() override;
  void DialogClosed(bool accepted) override;
  bool IncludeInIDEInsight() override { return true; }

private:
  IOptionsPage* page() const { return dynamic_cast<IOptionsPage*>(frame_.get()); }
  std::string caption_;
  ide::FrameClass frame_class_;
  std::shared_ptr<ide::Frame> frame_;
};

}  // namespace ambrel
