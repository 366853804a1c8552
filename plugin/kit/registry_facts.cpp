/*
 * Works out where an IDE version keeps its settings and reads them from the registry.
 * TIdeRegistryFacts turns a version and platform into key names without touching the registry,
 * while TIdeEnvironmentOptions joins them to its base key and reads the values. The free functions
 * at the end supply those options, macro expansion and product details for the running IDE, with
 * fallbacks for when there is none.
 */
#include "kit/registry_facts.h"

#include <array>

#include "host/registry.h"
#include "ide/ide.h"
#include "kit/workspace_host.h"

namespace ambrel {

namespace {

using V = TDelphiVersion;

// This and steps rely on the enumerators standing in release order; steps also needs them to be
// consecutive within each range it counts over.
bool at_least(V version, V from) { return static_cast<int>(version) >= static_cast<int>(from); }
int steps(V version, V from) { return static_cast<int>(version) - static_cast<int>(from); }

// The base key with a delimiter, then the subkey, opened read-only under
// HKEY_CURRENT_USER or else HKEY_LOCAL_MACHINE.
bool open(host::TRegistry& registry, const std::string& base, std::string_view subkey) {
  // An empty subkey leaves the base key with a trailing backslash, which is how read_base_value
  // opens the base itself.
  std::string path = base;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += subkey;
  // The registry stays on the first root that opens, and later reads go there alone. The two roots
  // are not merged: a value absent under the user's key is not looked up under the machine's.
  registry.RootKey = host::RegistryRoot::HKEY_CURRENT_USER;
  if (registry.OpenKeyReadOnly(path)) return true;
  registry.RootKey = host::RegistryRoot::HKEY_LOCAL_MACHINE;
  return registry.OpenKeyReadOnly(path);
}

std::string read_base_value(const std::string& base, std::string_view name) {
  host::TRegistry registry;
  return open(registry, base, "") ? registry.ReadString(name) : std::string();
}

}  // namespace

// Each range pairs its first version with a number and counts on from there: Delphi2009 gives
// "\Software\CodeGear\BDS\6.0" and DelphiXE6 gives "\Software\Embarcadero\BDS\14.0".
std::string TIdeRegistryFacts::GetDefaultBaseRegistryKey(TDelphiVersion version) {
  auto bds = [](std::string_view vendor, int major) {
    return "\\Software\\" + std::string(vendor) + "\\BDS\\" + std::to_string(major) + ".0";
  };
  // Delphi7 has a key of another form, so it must be dealt with before the BDS arithmetic.
  if (version == V::Delphi7) return "\\Software\\Borland\\Delphi\\7.0";
  if (!at_least(version, V::Delphi2009)) return bds("Borland", 3 + steps(version, V::Delphi2005));
  if (!at_least(version, V::DelphiXE)) return bds("CodeGear", 6 + steps(version, V::Delphi2009));
  if (!at_least(version, V::DelphiXE6)) return bds("Embarcadero", 8 + steps(version, V::DelphiXE));
  // This number is fixed, not counted on from DelphiXE6, and so has to be tested before the last
  // return.
  if (version == V::Delphi13) return bds("Embarcadero", 37);
  return bds("Embarcadero", 14 + steps(version, V::DelphiXE6));
}

std::string TIdeRegistryFacts::GetLibrarySubKeyName(TDelphiVersion version, TPlatformType platformType) {
  // Both tables are indexed by the value of TPlatformType, so their order must follow that enum,
  // and a new platform needs an entry in each.
  static constexpr std::array<const char*, 8> kModern = {
      "Library\\Win32",       "Library\\Win64",        "Library\\OSX32",     "Library\\iOSDevice32",
      "Library\\iOSSimulator", "Library\\Android32", "Library\\iOSDevice64", "Library\\Linux64"};
  static constexpr std::array<const char*, 8> kXE = {
      "Library\\Win32", "Library\\Win64", "Library\\OSX32", "Library\\iOSDevice", "Library\\iOSSimulator",
      "Library\\Android32", "", ""};
  auto p = static_cast<size_t>(platformType);
  // The same platform can have different names: ptIOSDevice32 is "Library\iOSDevice32" from
  // DelphiXE8 on and "Library\iOSDevice" from DelphiXE up to that. Before DelphiXE the platform is
  // ignored and the one "Library" key serves.
  if (at_least(version, V::DelphiXE8)) return kModern[p];
  if (at_least(version, V::DelphiXE)) return kXE[p];
  return "Library";
}

TIdeEnvironmentOptions::TIdeEnvironmentOptions(TDelphiVersion version, std::string baseRegistryKey)
    : version_(version),
      base_key_(baseRegistryKey.empty() ? TIdeRegistryFacts::GetDefaultBaseRegistryKey(version)
                                        : std::move(baseRegistryKey)) {}

std::string TIdeEnvironmentOptions::GetRootDir() const { return read_base_value(base_key_, "RootDir"); }

std::string TIdeEnvironmentOptions::GetProductVersion() const { return read_base_value(base_key_, "ProductVersion"); }

std::vector<std::pair<std::string, std::string>> TIdeEnvironmentOptions::GetEnvironmentVariables() const {
  std::vector<std::pair<std::string, std::string>> vars;
  host::TRegistry registry;
  if (!open(registry, base_key_, "Environment Variables")) return vars;
  for (std::string& name : registry.GetValueNames()) {
    // The data must be read before the name is moved into the result, since the lookup needs the
    // name.
    std::string data = registry.ReadString(name);
    vars.emplace_back(std::move(name), std::move(data));
  }
  return vars;
}

std::string TIdeEnvironmentOptions::GetLibrarySubKey(TPlatformType platformType) const {
  return TIdeRegistryFacts::GetLibrarySubKeyName(version_, platformType);
}

TLibraryPaths TIdeEnvironmentOptions::GetLibraryPaths(TPlatformType platformType) const {
  TLibraryPaths paths;
  std::string subkey = GetLibrarySubKey(platformType);
  host::TRegistry registry;
  // A platform the version does not have names no subkey: nothing to read.
  if (subkey.empty() || !open(registry, base_key_, subkey)) return paths;
  // The pointers lead into the local result, so the loop below fills its fields in place. A new
  // path needs a field in TLibraryPaths and a row here.
  std::pair<std::string*, const char*> fields[] = {
      {&paths.BrowsingPath, "Browsing Path"},
      {&paths.DebugDcuPath, "Debug DCU Path"},
      {&paths.HppOutputDirectory, "HPP Output Directory"},
      {&paths.LanguageLibraryPath, "Language Library Path"},
      {&paths.NamespaceSearchPath, "Namespace Search Path"},
      {&paths.PackageDcpOutput, "Package DCP Output"},
      {&paths.PackageDplOutput, "Package DPL Output"},
      {&paths.PackageSearchPath, "Package Search Path"},
      {&paths.SearchPath, "Search Path"},
      {&paths.TranslatedDebugLibraryPath, "Translated Debug Library Path"},
      {&paths.TranslatedLibraryPath, "Translated Library Path"},
      {&paths.TranslatedResourcePath, "Translated Resource Path"},
  };
  for (auto& [field, name] : fields) *field = registry.ReadString(name);
  return paths;
}

TIdeEnvironmentOptions RunningIdeEnvironment() {
  ide::Ide* services = ide::BorlandIDEServices();
  // With no IDE to ask, the empty key makes the constructor fall back to the default key of the
  // default build's version.
  if (!services) return TIdeEnvironmentOptions(ide::BuildProfile{}.version, {});
  return TIdeEnvironmentOptions(services->Profile().version, services->BaseRegistryKey());
}

std::string ExpandRootMacros(std::string_view text) {
  ide::Ide* services = ide::BorlandIDEServices();
  return services ? services->ExpandVars(text) : std::string(text);
}

TIdeProductInfo GetIdeProductInfo() {
  TIdeEnvironmentOptions environment = RunningIdeEnvironment();
  TIdeProductInfo info;
  info.Version = DelphiDisplayName(environment.Version());
  host::TRegistry registry;
  // The base key is opened directly, without the fallback to HKEY_LOCAL_MACHINE that the other
  // reads have, so Language and App stay empty if the user's key is absent.
  registry.RootKey = host::RegistryRoot::HKEY_CURRENT_USER;
  if (registry.OpenKeyReadOnly(environment.BaseRegistryKey())) {
    info.Language = registry.ReadString("InstallLanguage");
    info.App = registry.ReadString("App");
  }
  return info;
}

}  // namespace ambrel
