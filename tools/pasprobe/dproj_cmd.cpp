// pasprobe dproj FILE: the project record of a .dproj file as JSON.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "msbuild/file_systems.h"
#include "msbuild/project_file.h"
#include "probe.h"

namespace pasprobe {
namespace {

// Reads one project file from disk, parses it into a record and prints the record's fields as
// indented JSON. A read or parse failure goes to stderr with status 1, leaving stdout empty.
constexpr std::string_view kDprojUsage = "dproj FILE";

int run_dproj(std::span<const std::string_view> args) {
  if (args.size() != 1) return usage_error(kDprojUsage);
  msbuild::DiskFileSystem files;
  std::optional<std::string> text = files.read_text(std::string(args[0]));
  if (!text) {
    // A string_view need not end in a null, so the length is passed along with the pointer.
    std::fprintf(stderr, "pasprobe dproj: cannot read %.*s\n", int(args[0].size()), args[0].data());
    return 1;
  }
  auto info = msbuild::read_dproj(*text);
  if (!info) {
    std::fprintf(stderr, "pasprobe dproj: %s\n", info.error().message.c_str());
    return 1;
  }
  // ordered_json keeps insertion order, so the assignments below fix the order of the keys in the
  // output.
  nlohmann::ordered_json out;
  out["project_guid"] = info->project_guid;
  out["name"] = info->name;
  out["application_type"] = info->application_type;
  out["main_source"] = info->main_source;
  out["platforms"] = info->platforms;
  out["configurations"] = info->configurations;
  out["current_platform"] = info->current_platform;
  out["current_config"] = info->current_config;
  // The key is present even without a value, as null. Both branches are wrapped so that the
  // conditional has a single type.
  out["framework_type"] = info->framework_type ? nlohmann::ordered_json(*info->framework_type)
                                               : nlohmann::ordered_json(nullptr);
  std::puts(out.dump(2).c_str());
  return 0;
}

ProbeCommand kDprojCmd{"dproj", kDprojUsage, &run_dproj};

}  // namespace
}  // namespace pasprobe
