// Reading .groupproj and .dproj files into plain records, as the values stand
// in the file: no condition is evaluated and no property expanded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace msbuild {

struct ProjectFileError {
  std::string message;
  friend bool operator==(const ProjectFileError&, const ProjectFileError&) = default;
};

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

std::variant<std::vector<GroupProjectEntry>, ProjectFileError> read_groupproj(std::string_view text);
std::variant<ProjectFileInfo, ProjectFileError> read_dproj(std::string_view text);

}  // namespace msbuild
