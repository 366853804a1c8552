/*
 * Turns toolchains found by the environment scan into protocol records and renders the toolchain
 * options as log text. A scan passes each found entry through protocol_toolchain and keeps the
 * order. The formatters nest: the one for the initialization options calls the one for the
 * toolchain options, with optional_text adding the Some(...) or None around optional members. The
 * hash and equality of EnvVars are also defined here and have to agree with each other.
 */
#include "server/protocol_toolchain.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "server/uri_path.h"
#include "utils/ascii.h"

namespace server {

namespace {

// `show` runs only on a present value, so it needs no empty case: X64 gives Some(X64), nullopt
// gives None.
template <class T, class F>
std::string optional_text(const std::optional<T>& v, F&& show) {
  return v ? "Some(" + show(*v) + ")" : std::string("None");
}

}  // namespace

// Names that AsciiCaselessEqual calls equal must hash alike, or a lookup of "PATH" could miss an
// entry stored as "Path".
size_t AsciiCaselessHash::operator()(std::string_view s) const { return utils::ascii::hash_ignore_case(s); }

bool AsciiCaselessEqual::operator()(std::string_view a, std::string_view b) const {
  return utils::ascii::eq_ignore_case(a, b);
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
  // Reached only by a value outside the enumerators.
  return "X86";
}

std::string format_diagnostic(const ToolchainOptions& o) {
  // Doubled braces are fmt's escape for a single one. The lambda for arch builds a std::string
  // because optional_text joins its result with + to other strings.
  return fmt::format("ToolchainOptions {{ kind: {}, version: {}, arch: {}, reg_key: {} }}",
                     diagnostic_name(o.kind), json::quoted_text(o.version),
                     optional_text(o.arch, [](ToolchainArch a) { return std::string(diagnostic_name(a)); }),
                     optional_text(o.reg_key, [](const std::string& s) { return json::quoted_text(s); }));
}

std::string format_diagnostic(const InitializationOptions& o) {
  // Names only: the values of a user's environment may be secrets.
  auto env = [](const EnvVars& vars) {
    // The views point into the map's keys, which stay put while the text is built.
    std::vector<std::string_view> names;
    names.reserve(vars.size());
    for (const auto& [name, value] : vars) names.push_back(name);
    // An unordered_map has no fixed order; sorting makes equal sets of names log alike. The
    // comparison is bytewise, so "TEMP" comes before "lib".
    std::sort(names.begin(), names.end());
    std::string out = "[";
    // A size of 1 means that only the bracket is there, so the first name gets no comma: ["A",
    // "B"].
    for (std::string_view name : names) out += (out.size() > 1 ? ", " : "") + json::quoted_text(name);
    return out + "]";
  };
  return fmt::format("InitializationOptions {{ toolchain: {}, env_vars: {} }}",
                     optional_text(o.toolchain, [](const ToolchainOptions& t) { return format_diagnostic(t); }),
                     optional_text(o.env_vars, env));
}

Toolchain protocol_toolchain(const env::Toolchain& found) {
  Toolchain t;
  t.id = found.id;
  t.label = found.label;
  // The kind is fixed because the found version is one of DelphiVersion, whose name fills the next
  // member.
  t.kind = ToolchainKind::Delphi;
  t.version = std::string(options::DelphiVersion::name(found.version));
  // Mapped by name rather than cast, so the two enums may be numbered differently.
  switch (found.arch) {
    case env::ToolchainArch::X86: t.arch = ToolchainArch::X86; break;
    case env::ToolchainArch::X64: t.arch = ToolchainArch::X64; break;
    case env::ToolchainArch::Arm64: t.arch = ToolchainArch::Arm64; break;
  }
  t.reg_key = found.reg_key;
  // Registry values are Windows paths whatever the server runs on.
  t.app = file_uri_from_windows_path(found.app);
  if (found.root_dir) t.root_dir = file_uri_from_windows_path(*found.root_dir);
  if (found.rsvars) t.rsvars = file_uri_from_windows_path(*found.rsvars);
  return t;
}

std::vector<Toolchain> scan_toolchains() {
  std::vector<Toolchain> out;
  for (const env::Toolchain& found : env::handle_toolchain_scan()) out.push_back(protocol_toolchain(found));
  return out;
}

}  // namespace server
