// Records the code database keeps of its own: packages, unit modules, the
// inputs the server writes (projects, the project group, open files, the
// environment options, the disk stamp) and the code-insight cursor field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/kibitz.h"
#include "env/library_paths.h"
#include "msbuild/property_map.h"
#include "options/version.h"
#include "runestr/rune_str.h"
#include "types/ids.h"

namespace db {

struct MainSource {
  types::SourceFile file;
  bool program = false;  // the file is a program or library (".dpr")
  friend bool operator==(const MainSource&, const MainSource&) = default;
};

struct PackageData {
  std::optional<MainSource> main_source;
  runestr::RuneStr name;
  friend bool operator==(const PackageData&, const PackageData&) = default;
};

// The implementation-part analysis of a unit.
struct UnitModuleData {
  types::Unit unit;  // the implementation's unit record
  types::Unit intf;  // the interface part's record
  friend bool operator==(const UnitModuleData&, const UnitModuleData&) = default;
};

// A file name as written, asked for by a package.
struct NameEntryData {
  runestr::RuneStr name;
  types::Package package;
  friend bool operator==(const NameEntryData&, const NameEntryData&) = default;
};

// One evaluated build configuration of a project: its name, the property
// map of that configuration and platform, and the platform.
struct BuildConfiguration {
  runestr::RuneStr name;
  msbuild::PropertyMap properties;
  options::Platform platform{};
  // Names equal ignoring ASCII case, the same properties in the same order.
  friend bool operator==(const BuildConfiguration& a, const BuildConfiguration& b);
};

// A project's application framework, as its project file names it.
enum class FrameworkType : uint8_t { None = 0, VCL = 1, FMX = 2, FMI = 3, DotNet = 4 };

struct ProjectData {
  types::SourceFile main_source;
  runestr::RuneStr name;
  std::vector<BuildConfiguration> configurations;  // the order the server stored them
  types::SourceFile project_file;                  // the .dproj; 0 when the project has none
  FrameworkType framework_type = FrameworkType::None;
  friend bool operator==(const ProjectData&, const ProjectData&) = default;
};

struct ProjectGroupData {
  std::vector<types::Project> projects;  // the group's own order
  friend bool operator==(const ProjectGroupData&, const ProjectGroupData&) = default;
};

struct OpenFilesData {
  std::vector<types::SourceFile> files;
  friend bool operator==(const OpenFilesData&, const OpenFilesData&) = default;
};

struct EnvOptionsData {
  options::DelphiVersion version{};
  options::Platform platform{};
  std::vector<std::pair<std::string, std::string>> env_vars;  // for $(NAME) expansion
  ::env::LibraryPaths library_paths;                           // the IDE's library settings
  friend bool operator==(const EnvOptionsData&, const EnvOptionsData&) = default;
};

// Bumped by each disk refresh; read by the queries that read the disk.
struct DiskStampData {
  uint64_t generation = 0;
  friend bool operator==(const DiskStampData&, const DiskStampData&) = default;
};

}  // namespace db
