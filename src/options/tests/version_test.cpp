/*
 * Checks the release and platform tables against fixed rows: names, numbers and lookups of each
 * Delphi version, the platforms it supports, and the word size of each platform. Position carries
 * meaning throughout, as row indexes and character columns are compared with enum values. The
 * release and platform tables also check their row count, so a new version or platform needs a row
 * here. Lookups answer unknown input with an empty optional, which the remaining checks cover.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "options/version.h"

namespace options {
namespace {

TEST(DelphiVersion, ReleaseTable) {
  // `bds` is empty for Delphi 7 and cannot be computed from `index`: it jumps from 12 to 14
  // between XE5 and XE6, and from 23 to 37 at the end.
  struct Row {
    int index;
    std::string_view identifier, name, label;
    double compiler_version;
    std::optional<int> bds;
  };
  const Row rows[] = {
      {0, "Delphi7", "7", "Delphi 7", 15.0, std::nullopt},
      {1, "Delphi2005", "2005", "Delphi 2005", 17.0, 3},
      {2, "Delphi2006", "2006", "Delphi 2006", 18.0, 4},
      {3, "Delphi2007", "2007", "Delphi 2007", 18.5, 5},
      {4, "Delphi2009", "2009", "Delphi 2009", 20.0, 6},
      {5, "Delphi2010", "2010", "Delphi 2010", 21.0, 7},
      {6, "DelphiXE", "XE", "Delphi XE", 22.0, 8},
      {7, "DelphiXE2", "XE2", "Delphi XE2", 23.0, 9},
      {8, "DelphiXE3", "XE3", "Delphi XE3", 24.0, 10},
      {9, "DelphiXE4", "XE4", "Delphi XE4", 25.0, 11},
      {10, "DelphiXE5", "XE5", "Delphi XE5", 26.0, 12},
      {11, "DelphiXE6", "XE6", "Delphi XE6", 27.0, 14},
      {12, "DelphiXE7", "XE7", "Delphi XE7", 28.0, 15},
      {13, "DelphiXE8", "XE8", "Delphi XE8", 29.0, 16},
      {14, "Delphi10", "10", "Delphi 10", 30.0, 17},
      {15, "Delphi101", "10.1", "Delphi 10.1", 31.0, 18},
      {16, "Delphi102", "10.2", "Delphi 10.2", 32.0, 19},
      {17, "Delphi103", "10.3", "Delphi 10.3", 33.0, 20},
      {18, "Delphi104", "10.4", "Delphi 10.4", 34.0, 21},
      {19, "Delphi11", "11", "Delphi 11", 35.0, 22},
      {20, "Delphi12", "12", "Delphi 12", 36.0, 23},
      {21, "Delphi13", "13", "Delphi 13", 37.0, 37},
  };
  // The loop walks the rows and not the enum, so without this check a version lacking a row would
  // go unnoticed.
  ASSERT_EQ(std::size(rows), static_cast<std::size_t>(DelphiVersion::kCount));
  for (const Row& r : rows) {
    std::optional<DelphiVersion> v = DelphiVersion::from_name(r.name);
    // Must be an ASSERT, because the lines below dereference `v`.
    ASSERT_TRUE(v.has_value()) << r.name;
    EXPECT_EQ(v->index(), r.index);
    EXPECT_EQ(DelphiVersion::from_index(r.index), v);
    EXPECT_EQ(DelphiVersion::identifier(*v), r.identifier);
    EXPECT_EQ(DelphiVersion::name(*v), r.name);
    EXPECT_EQ(DelphiVersion::label(*v), r.label);
    EXPECT_EQ(fmt::format("{}", *v), r.label);
    // Exact comparison of doubles works here because whole numbers and 18.5 have an exact binary
    // form.
    EXPECT_EQ(DelphiVersion::compiler_version(*v), r.compiler_version) << r.name;
    EXPECT_EQ(DelphiVersion::bds_version(*v), r.bds) << r.name;
    // Index 4 is Delphi 2009, the first version expected to be Unicode.
    EXPECT_EQ(DelphiVersion::is_unicode(*v), r.index >= 4) << r.name;
  }
  // The last valid index is 21, so 22 and -1 lie just outside either end.
  EXPECT_EQ(DelphiVersion::from_index(22), std::nullopt);
  EXPECT_EQ(DelphiVersion::from_index(-1), std::nullopt);
  EXPECT_EQ(DelphiVersion::default_version(), DelphiVersion::Delphi12);
  EXPECT_EQ(DelphiVersion{}, DelphiVersion::Delphi12);
}

TEST(DelphiVersion, FromNameIsExact) {
  // Only the short name is accepted, here `12`. The label `Delphi 12`, the identifier `Delphi12`,
  // the numbers 23 and 36.0 from the same row, another letter case and added spaces are all
  // refused.
  for (std::string_view text : {"Delphi 12", "xe8", "", " 12", "12 ", "Delphi12", "23", "36.0"}) {
    EXPECT_EQ(DelphiVersion::from_name(text), std::nullopt) << '"' << text << '"';
  }
  EXPECT_EQ(DelphiVersion::from_name("10.4"), DelphiVersion::Delphi104);
}

// One row per version: for each platform in enum order, whether the version
// supports it and whether that compiler uses automatic reference counting.
TEST(DelphiVersion, PlatformMatrix) {
  // Both strings need one character per platform, since they are read by platform index. For XE2,
  // `11.1` at the start sets indexes 0, 1 and 3: Win32, Win64 and OSX32.
  struct Row {
    std::string_view version, supports, arc;
  };
  const Row rows[] = {
      {"7", "1............", "............."},
      {"2005", "1............", "............."},
      {"2006", "1............", "............."},
      {"2007", "1............", "............."},
      {"2009", "1............", "............."},
      {"2010", "1............", "............."},
      {"XE", "1............", "............."},
      {"XE2", "11.1.........", "............."},
      {"XE3", "11.1..1.1....", "......1.1...."},
      {"XE4", "11.1..1.1....", "......1.1...."},
      {"XE5", "11.1..1.1.1..", "......1.1.1.."},
      {"XE6", "11.1..1.1.1..", "......1.1.1.."},
      {"XE7", "11.1..1.1.1..", "......1.1.1.."},
      {"XE8", "11.1..111.1..", "......111.1.."},
      {"10", "11.1..111.1..", "......111.1.."},
      {"10.1", "11.1..111.1..", "......111.1.."},
      {"10.2", "11.1..111.1.1", "......111.1.1"},
      {"10.3", "11.11.111.111", "......111.11."},
      {"10.4", "11..1..1..111", "............."},
      {"11", "11..11.1.1111", "............."},
      {"12", "111.11.1.1111", "............."},
      {"13", "111.11.1.1111", "............."},
  };
  for (const Row& r : rows) {
    // Dereferenced unchecked, so each row must use a name that from_name accepts.
    DelphiVersion v = *DelphiVersion::from_name(r.version);
    for (int p = 0; p < kPlatformCount; ++p) {
      Platform platform = *platform_from_index(p);
      EXPECT_EQ(DelphiVersion::supports_platform(v, platform), r.supports[p] == '1')
          << r.version << " " << platform_name(platform);
      // Support and reference counting are separate answers. Linux64, the last column, has both in
      // 10.2, but in 10.3 it is supported without reference counting.
      EXPECT_EQ(DelphiVersion::platform_conditional(v, platform), r.arc[p] == '1')
          << r.version << " " << platform_name(platform);
    }
  }
}

TEST(Platform, Table) {
  // The second flag is narrower than the first: Win64 and Win64x are 64-bit but not POSIX.
  struct Row {
    Platform platform;
    std::string_view name;
    bool is_64bit, is_64bit_posix;
  };
  const Row rows[] = {
      {Platform::Win32, "Win32", false, false},
      {Platform::Win64, "Win64", true, false},
      {Platform::Win64x, "Win64x", true, false},
      {Platform::OSX32, "OSX32", false, false},
      {Platform::OSX64, "OSX64", true, true},
      {Platform::OSXArm64, "OSXArm64", true, true},
      {Platform::iOSDevice32, "iOSDevice32", false, false},
      {Platform::iOSDevice64, "iOSDevice64", true, true},
      {Platform::iOSSimulator32, "iOSSimulator32", false, false},
      {Platform::iOSSimulatorArm64, "iOSSimulatorArm64", true, true},
      {Platform::Android32, "Android32", false, false},
      {Platform::Android64, "Android64", true, true},
      {Platform::Linux64, "Linux64", true, true},
  };
  ASSERT_EQ(std::size(rows), static_cast<std::size_t>(kPlatformCount));
  for (int i = 0; i < kPlatformCount; ++i) {
    const Row& r = rows[i];
    // Ties the row order to the enum values, which platform_from_index and the columns of the
    // version matrix rely on.
    EXPECT_EQ(static_cast<int>(r.platform), i);
    EXPECT_EQ(platform_name(r.platform), r.name);
    EXPECT_EQ(fmt::format("{}", r.platform), r.name);
    EXPECT_EQ(platform_is_64bit(r.platform), r.is_64bit) << r.name;
    EXPECT_EQ(platform_is_64bit_posix(r.platform), r.is_64bit_posix) << r.name;
    EXPECT_EQ(parse_platform(r.name), r.platform);
    std::string upper(r.name), lower(r.name);
    // The inner cast is needed because char may be signed, and std::toupper is undefined for
    // negative values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(parse_platform(upper), r.platform) << upper;
    EXPECT_EQ(parse_platform(lower), r.platform) << lower;
  }
  // Linux64 has index 12, so 13 is the first one out of range.
  EXPECT_EQ(platform_from_index(13), std::nullopt);
}

TEST(Platform, ParseRejects) {
  // Neither a prefix such as `Win` nor a longer text is enough. The last entry has a dotless i,
  // whose Unicode capital is a plain `I`; it would match Win32 if parsing folded more than ASCII
  // letters.
  for (std::string_view text : {"iOSSimARM64", "Win64 ", " Win64", "", "Win", "Win16", "Linux",
                                "iOSSimulatorArm64x", "W\xC4\xB1n32"}) {
    EXPECT_EQ(parse_platform(text), std::nullopt) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace options
