// The IDE releases (`DelphiVersion`) and compiler targets (`Platform`) that a
// project is compiled with and for. Both are one-byte values whose numbers are
// fixed: predicates compare them against thresholds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>

namespace options {

enum class Platform : std::uint8_t {
#define CORVANE_PLATFORM(name, from, to) name,
#include "options/platforms.def"
};
inline constexpr int kPlatformCount = 13;

// An IDE release. `DelphiVersion::Delphi12` names a value; the static functions
// read the release table.
class DelphiVersion {
 public:
  enum Value : std::uint8_t {
#define CORVANE_DELPHI_VERSION(id, name, compiler, bds) id,
#include "options/delphi_versions.def"
  };
  static constexpr int kCount = 22;

  constexpr DelphiVersion() noexcept : value_(Delphi12) {}  // the default version
  constexpr DelphiVersion(Value v) noexcept : value_(v) {}
  // The version of table row `index` (0..21), or none.
  static std::optional<DelphiVersion> from_index(int index) noexcept;

  constexpr Value value() const noexcept { return value_; }
  constexpr int index() const noexcept { return value_; }
  constexpr operator Value() const noexcept { return value_; }

  // The short name ("12"), as clients and the registry use it.
  static std::string_view name(DelphiVersion v) noexcept;
  // "Delphi " and the name: the text form for people, log messages included.
  static std::string_view label(DelphiVersion v) noexcept;
  // The identifier ("Delphi12"): the diagnostic text form.
  static std::string_view identifier(DelphiVersion v) noexcept;
  // The version whose short name equals `text` byte for byte, or none.
  static std::optional<DelphiVersion> from_name(std::string_view text) noexcept;
  static constexpr DelphiVersion default_version() noexcept { return Delphi12; }
  // The CompilerVersion constant of that release's compiler.
  static double compiler_version(DelphiVersion v) noexcept;
  // The BDS product number (the registry key "N.0"); none for Delphi 7.
  static std::optional<int> bds_version(DelphiVersion v) noexcept;
  static constexpr bool is_unicode(DelphiVersion v) noexcept { return v.value_ >= Delphi2009; }
  static bool supports_platform(DelphiVersion v, Platform p) noexcept;
  // Whether that compiler manages object lifetimes by automatic reference
  // counting (the analyser then predefines AUTOREFCOUNT, NEXTGEN, WEAKINSTREF).
  static bool platform_conditional(DelphiVersion v, Platform p) noexcept;

 private:
  Value value_;
};

// The platform's name, which is also its identifier and its wire text.
std::string_view platform_name(Platform p) noexcept;
// The platform whose name equals `text` under ASCII case folding, or none.
std::optional<Platform> parse_platform(std::string_view text) noexcept;
constexpr bool platform_is_64bit(Platform p) noexcept {
  return (6838u >> static_cast<unsigned>(p)) & 1u;
}
constexpr bool platform_is_64bit_posix(Platform p) noexcept {
  return (6832u >> static_cast<unsigned>(p)) & 1u;
}
// The platform of table row `index` (0..12), or none.
std::optional<Platform> platform_from_index(int index) noexcept;

}  // namespace options

// A version formats as its label, a platform as its name.
template <>
struct fmt::formatter<options::DelphiVersion> : fmt::formatter<std::string_view> {
  auto format(options::DelphiVersion v, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(options::DelphiVersion::label(v), ctx);
  }
};
template <>
struct fmt::formatter<options::Platform> : fmt::formatter<std::string_view> {
  auto format(options::Platform p, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(options::platform_name(p), ctx);
  }
};
