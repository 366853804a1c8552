// pasprobe eval FILE [--config C] [--platform P] [--env K=V]...: the final
// property map of a project for one configuration and platform, as JSON.
// Without --config or --platform the project's own defaults apply.
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "msbuild/evaluate.h"
#include "msbuild/file_systems.h"
#include "msbuild/project_xml.h"
#include "probe.h"
#include "utils/fs.h"

namespace pasprobe {

void install_stderr_log();  // cond_cmd.cpp
bool add_property(std::string_view arg, msbuild::PropertyMap& map);

namespace {

constexpr std::string_view kEvalUsage = "eval FILE [--config C] [--platform P] [--env K=V]...";

int run_eval(std::span<const std::string_view> args) {
  std::optional<std::string_view> file;
  msbuild::PropertyMap globals, environment;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    bool has_value = i + 1 < args.size();
    if (arg == "--config" && has_value) {
      globals.set("Config", std::string(args[++i]));
    } else if (arg == "--platform" && has_value) {
      globals.set("Platform", std::string(args[++i]));
    } else if (arg == "--env" && has_value) {
      if (!add_property(args[++i], environment)) return usage_error(kEvalUsage);
    } else if (!arg.starts_with("--") && !file) {
      file = arg;
    } else {
      return usage_error(kEvalUsage);
    }
  }
  if (!file) return usage_error(kEvalUsage);
  install_stderr_log();
  // The project as the server knows it: an absolute, normalised path.
  std::string path = utils::fs::normalize_path_lexically(std::filesystem::absolute(*file)).string();
  msbuild::DiskFileSystem files;
  std::optional<std::string> text = files.read_text(path);
  if (!text) {
    std::fprintf(stderr, "pasprobe eval: cannot read %s\n", path.c_str());
    return 1;
  }
  pugi::xml_document doc;
  if (auto error = msbuild::parse_project_xml(*text, doc)) {
    std::fprintf(stderr, "pasprobe eval: %s\n", error->c_str());
    return 1;
  }
  msbuild::PropertyMap map =
      msbuild::evaluate_project_properties({path, files, globals, environment}, doc);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const msbuild::Property& p : map) out[p.name.text.str()] = p.value;
  std::puts(out.dump(2).c_str());
  return 0;
}

ProbeCommand kEvalCmd{"eval", kEvalUsage, &run_eval};

}  // namespace
}  // namespace pasprobe
