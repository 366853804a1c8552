#include "server/protocol_toolchain.h"

#include <fmt/format.h>

#include "server/uri_path.h"

namespace server {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string lower_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Quoted the way the log shows texts: "a\"b".
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out + "\"";
}

template <class T, class F>
std::string optional_text(const std::optional<T>& v, F&& show) {
  return v ? "Some(" + show(*v) + ")" : std::string("None");
}

// The x86 candidates of installations before "2007" are not offered.
bool before_2007(std::string_view version) {
  return version == "7" || version == "2005" || version == "2006";
}

// Joins a relative part to a Windows folder path.
std::string join_windows(std::string_view root, std::string_view rest) {
  std::string out(root);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  out += rest;
  return out;
}

}  // namespace

size_t AsciiCaselessHash::operator()(std::string_view s) const {
  size_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ uint8_t(ascii_lower(c))) * 1099511628211ull;
  return h;
}

bool AsciiCaselessEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string_view diagnostic_name(ToolchainKind kind) {
  return kind == ToolchainKind::Fpc ? "Fpc" : "Delphi";
}

std::string_view diagnostic_name(ToolchainArch arch) {
  switch (arch) {
    case ToolchainArch::X86: return "X86";
    case ToolchainArch::X64: return "X64";
    case ToolchainArch::Arm64: return "Arm64";
  }
  return "X86";
}

std::string format_diagnostic(const ToolchainOptions& o) {
  return fmt::format("ToolchainOptions {{ kind: {}, version: {}, arch: {}, reg_key: {} }}",
                     diagnostic_name(o.kind), debug_quoted(o.version),
                     optional_text(o.arch, [](ToolchainArch a) { return std::string(diagnostic_name(a)); }),
                     optional_text(o.reg_key, [](const std::string& s) { return debug_quoted(s); }));
}

std::string format_diagnostic(const InitializationOptions& o) {
  auto env = [](const EnvVars& vars) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : vars) {
      out += first ? "" : ", ";
      out += debug_quoted(k) + ": " + debug_quoted(v);
      first = false;
    }
    return out + "}";
  };
  return fmt::format("InitializationOptions {{ toolchain: {}, env_vars: {} }}",
                     optional_text(o.toolchain, [](const ToolchainOptions& t) { return format_diagnostic(t); }),
                     optional_text(o.env_vars, env));
}

Toolchain toolchain_record(std::string_view version, ToolchainArch arch,
                           const std::optional<std::string>& reg_key, const ToolchainPaths& paths) {
  Toolchain t;
  std::string_view arch_text = json::wire_text(arch);
  t.id = fmt::format("delphi-{}-{}", lower_text(version), arch_text);
  std::string label = fmt::format("Delphi {}", version);
  if (arch == ToolchainArch::X64) label += " (x64)";
  if (reg_key) {
    t.id += "-" + lower_text(*reg_key);
    label += " - " + *reg_key;
  }
  t.label = std::move(label);
  t.kind = ToolchainKind::Delphi;
  t.version = std::string(version);
  t.arch = arch;
  t.reg_key = reg_key;
  // Registry values are Windows paths whatever the server runs on.
  t.app = file_uri_from_windows_path(paths.app);
  if (paths.root_dir) {
    t.root_dir = file_uri_from_windows_path(*paths.root_dir);
    t.rsvars = file_uri_from_windows_path(join_windows(
        *paths.root_dir, arch == ToolchainArch::X64 ? "bin64\\rsvars64.bat" : "bin\\rsvars.bat"));
  }
  return t;
}

std::vector<Toolchain> compose_toolchain_scan(std::span<const ToolchainInstall> installs,
                                              const ToolchainLookup& lookup) {
  std::vector<Toolchain> out;
  auto add = [&](const ToolchainInstall& install, ToolchainArch arch) {
    if (auto paths = lookup(install.version, arch, install.reg_key))
      out.push_back(toolchain_record(install.version, arch, install.reg_key, *paths));
  };
  for (const ToolchainInstall& install : installs) {
    if (before_2007(install.version)) continue;
    add(install, ToolchainArch::X86);
    if (install.version == "12" || install.version == "13") add(install, ToolchainArch::X64);
  }
  return out;
}

}  // namespace server
