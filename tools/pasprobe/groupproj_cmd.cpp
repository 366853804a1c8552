// pasprobe groupproj FILE: the member projects of a .groupproj file with
// their dependencies, as JSON.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "msbuild/file_systems.h"
#include "msbuild/project_file.h"
#include "probe.h"

namespace pasprobe {
namespace {

// Lists the entries of a project group as a JSON array, one object with a path and its
// dependencies per entry. Read and parse failures end with status 1 and a message on stderr.
constexpr std::string_view kGroupprojUsage = "groupproj FILE";

int run_groupproj(std::span<const std::string_view> args) {
  if (args.size() != 1) return usage_error(kGroupprojUsage);
  msbuild::DiskFileSystem files;
  std::optional<std::string> text = files.read_text(std::string(args[0]));
  if (!text) {
    std::fprintf(stderr, "pasprobe groupproj: cannot read %.*s\n", int(args[0].size()),
                 args[0].data());
    return 1;
  }
  auto entries = msbuild::read_groupproj(*text);
  if (!entries) {
    std::fprintf(stderr, "pasprobe groupproj: %s\n", entries.error().message.c_str());
    return 1;
  }
  // Starting from an explicit array makes a group without entries print as [], where a
  // default-constructed value would print as null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const msbuild::GroupProjectEntry& e : *entries) {
    // The braces hold pairs that each begin with a string, which the JSON library turns into an
    // object.
    out.push_back({{"path", e.path}, {"dependencies", e.dependencies}});
  }
  std::puts(out.dump(2).c_str());
  return 0;
}

ProbeCommand kGroupprojCmd{"groupproj", kGroupprojUsage, &run_groupproj};

}  // namespace
}  // namespace pasprobe
