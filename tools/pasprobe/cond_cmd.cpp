// pasprobe cond 'EXPR' [K=V]...: whether an MSBuild condition holds with the
// given properties, relative to the current folder. Warnings go to stderr.
#include <cstdio>
#include <filesystem>
#include <string>

#include "msbuild/condition.h"
#include "msbuild/file_systems.h"
#include "probe.h"
#include "utils/log.h"

namespace pasprobe {

// Log events of the msbuild commands, one line each on stderr.
class StderrLog final : public utils::log::Sink {
 public:
  bool enabled(utils::log::Level, std::string_view) const override { return true; }
  void write(const utils::log::Event& e) override {
    std::string line = fmt::format("{} {}: {}", utils::log::level_name(e.level), e.target, e.message);
    for (const auto& f : e.fields) line += fmt::format(" {}={}", f.name, f.value);
    line += '\n';
    std::fputs(line.c_str(), stderr);
  }
};

void install_stderr_log() {
  static StderrLog sink;
  utils::log::set_sink(&sink, utils::log::Level::Warn);
}

// "K=V" into the map; false when the text has no "=" or an empty name.
bool add_property(std::string_view arg, msbuild::PropertyMap& map) {
  size_t eq = arg.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  map.set(arg.substr(0, eq), std::string(arg.substr(eq + 1)));
  return true;
}

namespace {

constexpr std::string_view kCondUsage = "cond 'EXPR' [K=V]...";

int run_cond(std::span<const std::string_view> args) {
  if (args.empty()) return usage_error(kCondUsage);
  msbuild::PropertyMap properties;
  for (std::string_view arg : args.subspan(1)) {
    if (!add_property(arg, properties)) return usage_error(kCondUsage);
  }
  install_stderr_log();
  msbuild::DiskFileSystem files;
  std::string here = (std::filesystem::current_path() / "pasprobe.proj").string();
  msbuild::EvalContext context{here, properties, files};
  std::puts(msbuild::condition_holds(args[0], context) ? "true" : "false");
  return 0;
}

ProbeCommand kCondCmd{"cond", kCondUsage, &run_cond};

}  // namespace
}  // namespace pasprobe
