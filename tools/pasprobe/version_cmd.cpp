// pasprobe version NAME: one line of JSON describing the IDE version of that
// short name ("12", "XE8", ...).
#include <cstdio>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "options/version.h"
#include "probe.h"

namespace {

constexpr std::string_view kVersionUsage = "version NAME";

// A wrong argument count goes to usage_error, while an unknown name is reported on stderr with
// status 1. ordered_json keeps the keys in the order they are assigned here, so moving an
// assignment changes the output.
int run_version(std::span<const std::string_view> args) {
  using options::DelphiVersion;
  if (args.size() != 1) return pasprobe::usage_error(kVersionUsage);
  std::optional<DelphiVersion> v = DelphiVersion::from_name(args[0]);
  if (!v) {
    fmt::print(stderr, "pasprobe version: unknown version name \"{}\"\n", args[0]);
    return 1;
  }
  nlohmann::ordered_json out;
  out["index"] = v->index();
  out["name"] = DelphiVersion::name(*v);
  out["label"] = DelphiVersion::label(*v);
  out["identifier"] = DelphiVersion::identifier(*v);
  out["compiler_version"] = DelphiVersion::compiler_version(*v);
  // The key is written in both cases, as null when the version has no such value, so readers can
  // rely on it being there.
  if (auto bds = DelphiVersion::bds_version(*v)) {
    out["bds_version"] = *bds;
  } else {
    out["bds_version"] = nullptr;
  }
  // dump() without an indent keeps the object on one line.
  fmt::print("{}\n", out.dump());
  return 0;
}

const pasprobe::ProbeCommand kVersionCmd{"version", kVersionUsage, &run_version};

}  // namespace
