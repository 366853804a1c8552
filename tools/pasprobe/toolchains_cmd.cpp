// pasprobe toolchains: the toolchain scan of the current registry as JSON,
// one record per usable compiler, paths as the registry writes them.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "env/toolchains.h"
#include "probe.h"

namespace {

constexpr std::string_view kToolchainsUsage = "toolchains";

int run_toolchains(std::span<const std::string_view> args) {
  if (!args.empty()) return pasprobe::usage_error(kToolchainsUsage);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const env::Toolchain& t : env::handle_toolchain_scan()) {
    nlohmann::ordered_json j;
    j["id"] = t.id;
    j["label"] = t.label;
    j["kind"] = "delphi";
    j["version"] = options::DelphiVersion::name(t.version);
    j["arch"] = env::toolchain_arch_name(t.arch);
    if (t.reg_key) j["regKey"] = *t.reg_key;
    j["app"] = t.app;
    if (t.root_dir) j["rootDir"] = *t.root_dir;
    if (t.rsvars) j["rsvars"] = *t.rsvars;
    out.push_back(std::move(j));
  }
  fmt::print("{}\n", out.dump(2));
  return 0;
}

const pasprobe::ProbeCommand kToolchainsCmd{"toolchains", kToolchainsUsage, &run_toolchains};

}  // namespace
