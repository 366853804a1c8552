/*
 * Looks up two display strings under HKEY_LOCAL_MACHINE, opening the keys for reading only.
 */
#include "features/system_info.h"

#include "host/application.h"
#include "host/registry.h"

namespace halvik {

std::string GetKeyboardLayoutName() {
  host::Application* app = host::Application::current();
  // No application object counts the same as a host that reports no layout.
  const std::optional<std::string> id = app ? app->keyboard().layout_name() : std::nullopt;
  if (!id) return {};
  host::TRegistry registry;
  registry.RootKey = host::RegistryRoot::HKEY_LOCAL_MACHINE;
  if (!registry.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\" + *id)) return *id;
  return registry.ReadString("Layout Text") + " (" + *id + ")";
}

std::string GetInternetExplorerVersion() {
  host::TRegistry registry;
  registry.RootKey = host::RegistryRoot::HKEY_LOCAL_MACHINE;
  if (!registry.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Internet Explorer")) return {};
  // From Internet Explorer 10 on, "Version" stays at 9.x and "svcVersion" has the real number, so
  // it is asked first.
  std::string version = registry.ReadString("svcVersion");
  return version.empty() ? registry.ReadString("Version") : version;
}

}  // namespace halvik
