// Evaluation of a project file's properties for one configuration and
// platform: property groups, Choose branches and imports applied in document
// order under their conditions.
#pragma once

#include <string>

#include <pugixml.hpp>

#include "msbuild/property_map.h"

namespace msbuild {

struct ProjectEvaluationInput {
  std::string project_file;  // the project's path as the caller knows it
  ProjectFileSystem& files;
  const PropertyMap& global_properties;  // the server passes Config and Platform
  const PropertyMap& environment;
};

// The final properties: the environment, then the global properties, then the
// reserved MSBuildProject* properties, then what the document sets. Never
// fails: bad conditions are false and bad imports are skipped.
PropertyMap evaluate_project_properties(const ProjectEvaluationInput& input,
                                        const pugi::xml_document& document);

// The reserved properties of a project path, in their order of insertion.
void set_reserved_properties(std::string_view project_file, PropertyMap& properties);

}  // namespace msbuild
