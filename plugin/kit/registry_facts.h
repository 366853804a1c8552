#pragma once
// Where an installed IDE keeps its settings in the registry, and the few of
// them the plug-in reads: installation folder, product version, environment
// overrides and one platform's library paths. Missing keys and values read
// as empty.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ide/versions.h"

namespace ambrel {

using ide::TDelphiVersion;

enum class TPlatformType : uint8_t {
  ptWin32, ptWin64, ptOSX32, ptIOSDevice32, ptIOSSimulator, ptAndroid32, ptiOSDevice64, ptLinux64,
};

// Each value as stored: lists and macros unexpanded.
struct TLibraryPaths {
  std::string BrowsingPath;
  std::string DebugDcuPath;
  std::string HppOutputDirectory;
  std::string LanguageLibraryPath;
  std::string NamespaceSearchPath;
  std::string PackageDcpOutput;
  std::string PackageDplOutput;
  std::string PackageSearchPath;
  std::string SearchPath;
  std::string TranslatedDebugLibraryPath;
  std::string TranslatedLibraryPath;
  std::string TranslatedResourcePath;
};

class TIdeRegistryFacts {
public:
  static std::string GetDefaultBaseRegistryKey(TDelphiVersion version);
  // Empty where the version has no such platform.
  static std::string GetLibrarySubKeyName(TDelphiVersion version, TPlatformType platformType);
};

class TIdeEnvironmentOptions {
public:
  // An empty key stands for the version's default key.
  TIdeEnvironmentOptions(TDelphiVersion version, std::string baseRegistryKey);

  TDelphiVersion Version() const { return version_; }
  const std::string& BaseRegistryKey() const { return base_key_; }
  std::string GetRootDir() const;
  std::string GetProductVersion() const;
  // The values of "Environment Variables" in the order the registry lists them.
  std::vector<std::pair<std::string, std::string>> GetEnvironmentVariables() const;
  std::string GetLibrarySubKey(TPlatformType platformType) const;
  TLibraryPaths GetLibraryPaths(TPlatformType platformType) const;

private:
  TDelphiVersion version_;
  std::string base_key_;
};

// The running IDE's options: its build's version and the base key it
// reports. Without an IDE, the default build's.
TIdeEnvironmentOptions RunningIdeEnvironment();
// The running IDE's root macros expanded in the text; the text as it is
// without an IDE.
std::string ExpandRootMacros(std::string_view text);

// What the About box and the issue report say of the IDE: the display name
// of the build's version, and the values "InstallLanguage" and "App" of the
// base key under HKEY_CURRENT_USER (empty when it cannot be opened).
struct TIdeProductInfo {
  std::string Version;
  std::string Language;
  std::string App;
};
TIdeProductInfo GetIdeProductInfo();

}  // namespace ambrel
