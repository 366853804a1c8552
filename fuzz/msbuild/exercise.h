// One input through every entry of the project-file reader: both readers,
// the evaluation (with the input also importable under the names the project
// uses, so imports and cycles are reached) and the condition language.
// Shared by the fuzz target and the mutation test of src/msbuild.
#pragma once

#include <string>
#include <string_view>

#include "msbuild/condition.h"
#include "msbuild/evaluate.h"
#include "msbuild/file_systems.h"
#include "msbuild/project_file.h"
#include "msbuild/project_xml.h"

namespace msbuild::fuzzing {

// The number of properties the evaluation ended with (0 when the text is not XML).
inline size_t exercise(std::string_view text) {
  (void)read_dproj(text);
  (void)read_groupproj(text);

  MemoryFileSystem files;
  std::string owned(text);
  files.add("/w/App/App.dproj", owned);
  files.add("/w/App/Local.props", owned);
  files.add("/w/studio/Bin/CodeGear.Delphi.Targets", owned);
  PropertyMap globals, environment;
  globals.set("Config", "Debug");
  globals.set("Platform", "Win32");
  environment.set("BDS", "/w/studio");
  size_t properties = 0;
  pugi::xml_document doc;
  if (!parse_project_xml(text, doc)) {
    properties =
        evaluate_project_properties({"/w/App/App.dproj", files, globals, environment}, doc).size();
  }
  EvalContext context{"/w/App/App.dproj", globals, files};
  (void)condition_holds(text, context);
  return properties;
}

}  // namespace msbuild::fuzzing
