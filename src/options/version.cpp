/*
 * Answers questions about IDE releases and compiler targets from two constant tables. The rows
 * come from the same .def lists that make the enumerators in the header, so a value's number is
 * also its row index and a lookup by value is a plain array read. Indexes and texts from outside
 * are checked first and give none when nothing matches; after that the typed value is used without
 * further checks.
 */
#include "options/version.h"

#include "runestr/rune_str.h"

namespace options {
namespace {

struct VersionRow {
  std::string_view identifier;
  std::string_view name;
  std::string_view label;
  double compiler_version;
  int bds;  // 0: none
};

// `#id` turns the identifier into text, and the label is made by joining adjacent literals, so
// `name` in the list must be a string literal: "12" gives "Delphi 12".
constexpr VersionRow kVersions[] = {
#define CORVANE_DELPHI_VERSION(id, name, compiler, bds) {#id, name, "Delphi " name, compiler, bds},
#include "options/delphi_versions.def"
};
static_assert(std::size(kVersions) == DelphiVersion::kCount);

struct PlatformRow {
  std::string_view name;
  int supported_from;
  int supported_to;  // -1: no upper bound
};

constexpr PlatformRow kPlatforms[] = {
#define CORVANE_PLATFORM(name, from, to) {#name, from, to},
#include "options/platforms.def"
};
// The count is written by hand in the header and bounds the loops and index checks below, so it
// has to change together with the list.
static_assert(std::size(kPlatforms) == kPlatformCount);

const VersionRow& row(DelphiVersion v) noexcept { return kVersions[v.index()]; }

}  // namespace

std::optional<DelphiVersion> DelphiVersion::from_index(int index) noexcept {
  if (index < 0 || index >= kCount) return std::nullopt;
  return DelphiVersion(static_cast<Value>(index));
}

std::string_view DelphiVersion::name(DelphiVersion v) noexcept { return row(v).name; }
std::string_view DelphiVersion::label(DelphiVersion v) noexcept { return row(v).label; }
std::string_view DelphiVersion::identifier(DelphiVersion v) noexcept { return row(v).identifier; }
double DelphiVersion::compiler_version(DelphiVersion v) noexcept { return row(v).compiler_version; }

std::optional<int> DelphiVersion::bds_version(DelphiVersion v) noexcept {
  // The table's 0 becomes an empty optional, so callers never take it for a product number.
  if (row(v).bds == 0) return std::nullopt;
  return row(v).bds;
}

std::optional<DelphiVersion> DelphiVersion::from_name(std::string_view text) noexcept {
  for (int i = 0; i < kCount; ++i) {
    if (kVersions[i].name == text) return DelphiVersion(static_cast<Value>(i));
  }
  return std::nullopt;
}

bool DelphiVersion::supports_platform(DelphiVersion v, Platform p) noexcept {
  const PlatformRow& r = kPlatforms[static_cast<int>(p)];
  // Both bounds are row indexes and inclusive: with 3 and 5, index 5 is supported and 6 is not;
  // with 3 and -1, everything from 3 up is.
  return v.index() >= r.supported_from && (r.supported_to < 0 || v.index() <= r.supported_to);
}

bool DelphiVersion::platform_conditional(DelphiVersion v, Platform p) noexcept {
  // This gives the ">=" cases below their upper end: iOSDevice64 holds from DelphiXE8 through
  // Delphi103. It relies on the enumerators standing in release order.
  if (v.value_ > Delphi103) return false;
  switch (p) {
    case Platform::iOSDevice32:
    case Platform::iOSSimulator32: return v.value_ >= DelphiXE3;
    case Platform::iOSDevice64: return v.value_ >= DelphiXE8;
    case Platform::Android32: return v.value_ >= DelphiXE5;
    case Platform::Android64: return v.value_ == Delphi103;
    case Platform::Linux64: return v.value_ == Delphi102;
    default: return false;
  }
}

std::string_view platform_name(Platform p) noexcept {
  return kPlatforms[static_cast<int>(p)].name;
}

std::optional<Platform> platform_from_index(int index) noexcept {
  if (index < 0 || index >= kPlatformCount) return std::nullopt;
  return static_cast<Platform>(index);
}

std::optional<Platform> parse_platform(std::string_view text) noexcept {
  // Names are 5 to 17 bytes long; the length check rejects most texts at once.
  if (text.size() < 5 || text.size() > 17) return std::nullopt;
  for (int i = 0; i < kPlatformCount; ++i) {
    if (runestr::eq_ignore_ascii_case(kPlatforms[i].name, text)) return static_cast<Platform>(i);
  }
  return std::nullopt;
}

}  // namespace options
