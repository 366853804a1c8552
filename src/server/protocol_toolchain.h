// Toolchain choice and the initialize answer: the initialization options,
// the toolchain records of the scan and of "didChangeToolchain", and the
// extended initialize result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "env/toolchains.h"
#include "server/json_record.h"
#include "server/url.h"

namespace server {

enum class ToolchainKind : uint8_t { Delphi = 0, Fpc = 1 };
enum class ToolchainArch : uint8_t { X86 = 0, X64 = 1, Arm64 = 2 };

// Environment-variable names compare and hash without regard to ASCII case.
struct AsciiCaselessHash {
  size_t operator()(std::string_view s) const;
};
struct AsciiCaselessEqual {
  bool operator()(std::string_view a, std::string_view b) const;
};
using EnvVars = std::unordered_map<std::string, std::string, AsciiCaselessHash, AsciiCaselessEqual>;

struct ToolchainOptions {
  ToolchainKind kind = ToolchainKind::Delphi;
  std::string version;
  std::optional<ToolchainArch> arch;
  std::optional<std::string> reg_key;
};

struct InitializationOptions {
  std::optional<ToolchainOptions> toolchain;
  std::optional<EnvVars> env_vars;
};

struct Toolchain {
  std::string id;
  std::optional<std::string> label;
  ToolchainKind kind = ToolchainKind::Delphi;
  std::string version;
  std::optional<ToolchainArch> arch;
  std::optional<std::string> reg_key;
  std::optional<Url> app;
  std::optional<Url> root_dir;
  std::optional<Url> rsvars;
};

struct DidChangeToolchainParams {
  Toolchain toolchain;
};

struct ServerInfo {
  std::string name;
  std::optional<std::string> version;
};

// The standard capabilities, already as their JSON object, with the one
// extension member written first beside them.
struct ServerCapabilitiesEx {
  std::optional<bool> type_hierarchy_provider;
  Json capabilities = Json::object();
};

struct InitializeResultEx {
  ServerCapabilitiesEx capabilities;
  std::optional<ServerInfo> server_info;
};

// "Delphi", "Fpc" / "X86", "X64", "Arm64".
std::string_view diagnostic_name(ToolchainKind kind);
std::string_view diagnostic_name(ToolchainArch arch);
// The log form: record name, members under their snake_case names, absent
// members as None.
std::string format_diagnostic(const ToolchainOptions& options);
std::string format_diagnostic(const InitializationOptions& options);

// ---- the toolchain scan ----

// The wire record of one scanned toolchain: its registry paths become file
// URIs, and a path that has none leaves its member out.
Toolchain protocol_toolchain(const env::Toolchain& found);

// The answer of "halvik/toolchain/scan": every toolchain of the registry,
// read afresh, in scan order.
std::vector<Toolchain> scan_toolchains();

// ---- JSON mapping ----

constexpr auto json_enum(const ToolchainKind*) {
  return json::EnumDesc<ToolchainKind, 2>{{{{ToolchainKind::Delphi, "delphi"}, {ToolchainKind::Fpc, "fpc"}}}};
}
constexpr auto json_enum(const ToolchainArch*) {
  return json::EnumDesc<ToolchainArch, 3>{
      {{{ToolchainArch::X86, "x86"}, {ToolchainArch::X64, "x64"}, {ToolchainArch::Arm64, "arm64"}}}};
}
constexpr auto json_record(const ToolchainOptions*) {
  using R = ToolchainOptions;
  return json::record("struct ToolchainOptions", json::field("kind", &R::kind), json::field("version", &R::version),
                      json::field("arch", &R::arch), json::field("regKey", &R::reg_key));
}
constexpr auto json_record(const InitializationOptions*) {
  using R = InitializationOptions;
  return json::record("struct InitializationOptions", json::field("toolchain", &R::toolchain),
                      json::field("envVars", &R::env_vars));
}
constexpr auto json_record(const Toolchain*) {
  using R = Toolchain;
  return json::record("struct Toolchain", json::field("id", &R::id), json::field("label", &R::label),
                      json::field("kind", &R::kind), json::field("version", &R::version),
                      json::field("arch", &R::arch), json::field("regKey", &R::reg_key),
                      json::field("app", &R::app), json::field("rootDir", &R::root_dir),
                      json::field("rsvars", &R::rsvars));
}
constexpr auto json_record(const DidChangeToolchainParams*) {
  return json::record("struct DidChangeToolchainParams",
                      json::field("toolchain", &DidChangeToolchainParams::toolchain));
}
constexpr auto json_record(const ServerInfo*) {
  return json::record("struct ServerInfo", json::field("name", &ServerInfo::name),
                      json::field("version", &ServerInfo::version));
}
constexpr auto json_record(const InitializeResultEx*) {
  return json::record("struct InitializeResultEx", json::field("capabilities", &InitializeResultEx::capabilities),
                      json::field("serverInfo", &InitializeResultEx::server_info));
}

}  // namespace server

namespace server::json {

template <>
struct Codec<EnvVars> : TextMapCodec<EnvVars> {};

// Written only: "typeHierarchyProvider" first, then the standard members.
template <>
struct Codec<ServerCapabilitiesEx> {
  static std::string_view expecting() { return "struct ServerCapabilitiesEx"; }
  static bool write(const ServerCapabilitiesEx& v, Json& out, std::string&) {
    out = Json::object();
    if (v.type_hierarchy_provider) out["typeHierarchyProvider"] = *v.type_hierarchy_provider;
    if (v.capabilities.is_object())
      for (auto it = v.capabilities.begin(); it != v.capabilities.end(); ++it) out[it.key()] = it.value();
    return true;
  }
};

}  // namespace server::json
