// Reading .groupproj and .dproj files into plain records, as the values stand
// in the file: no condition is evaluated and no property expanded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.h"

namespace msbuild {

struct GroupProjectEntry {
  std::string path;                       // "Include", '\' turned into '/'
  std::vector<std::string> dependencies;  // likewise

  friend bool operator==(const GroupProjectEntry&, const GroupProjectEntry&) = default;
};

struct ProjectFileInfo {
  std::string project_guid;
  std::string name;  // the stem of main_source
  std::string application_type;
  std::string main_source;  // '\' turned into '/'
  std::vector<std::string> platforms;
  std::vector<std::string> configurations;  // without "Base"
  std::string current_platform;             // "Win32" when not given
  std::string current_config;
  std::optional<std::string> framework_type;

  friend bool operator==(const ProjectFileInfo&, const ProjectFileInfo&) = default;
};

// The error is the XML reader's, or the root is not a Project element.
utils::Result<std::vector<GroupProjectEntry>> read_groupproj(std::string_view text);
// Fails also with "No PropertyGroup found".
utils::Result<ProjectFileInfo> read_dproj(std::string_view text);

}  // namespace msbuild
