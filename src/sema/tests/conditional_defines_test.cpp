/*
 * Checks the list of conditional symbols a Delphi compiler defines by itself for a version and
 * platform. A few targets are compared with their complete lists, and the whole grid is then
 * checked for general rules: a list is empty exactly for unsupported pairs, starts with DCC and
 * has no duplicates. The remaining tests look at single symbols on both sides of a version change.
 * They all call one function that keeps no state between calls as far as the tests rely on it, so
 * their order does not matter.
 */
#include "sema/conditional_defines.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sema::conditional_defines {
namespace {

using options::DelphiVersion;
using options::Platform;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Not;
using V = DelphiVersion;

struct ExactCase {
  V::Value version;
  Platform platform;
  std::vector<std::string_view> symbols;
};

// The comparison covers order and length as well as content, so a symbol that is added, dropped or
// moved fails here. Delphi 2007 is the row with two version symbols, VER180 and VER185.
TEST(PredefinedConditionals, ExactLists) {
  const ExactCase cases[] = {
      {V::Delphi13, Platform::Win32,
       {"DCC", "VER370", "CONDITIONALEXPRESSIONS", "NATIVECODE", "UNICODE", "MSWINDOWS", "WIN32",
        "CPU386", "CPUX86", "CPU32BITS", "ASSEMBLER", "UNDERSCOREIMPORTNAME", "WEAKREF",
        "WEAKINTFREF"}},
      {V::Delphi7, Platform::Win32,
       {"DCC", "VER150", "CONDITIONALEXPRESSIONS", "MSWINDOWS", "WIN32", "CPU386", "ASSEMBLER"}},
      {V::Delphi2007, Platform::Win32,
       {"DCC", "VER180", "VER185", "CONDITIONALEXPRESSIONS", "NATIVECODE", "MSWINDOWS", "WIN32",
        "CPU386", "ASSEMBLER"}},
      {V::DelphiXE2, Platform::OSX32,
       {"DCC", "VER230", "CONDITIONALEXPRESSIONS", "NATIVECODE", "UNICODE", "_MACOS", "MACOS",
        "MACOS32", "POSIX", "POSIX32", "CPU386", "CPUX86", "ASSEMBLER", "ALIGN_STACK",
        "PC_MAPPED_EXCEPTIONS", "PIC"}},
      {V::Delphi103, Platform::Android64,
       {"DCC", "VER330", "CONDITIONALEXPRESSIONS", "NATIVECODE", "UNICODE", "POSIX", "POSIX64",
        "ANDROID", "ANDROID64", "CPUARM", "CPUARM64", "CPU64BITS", "PIC", "EXTERNALLINKER",
        "AUTOREFCOUNT", "NEXTGEN", "WEAKINSTREF", "WEAKREF", "WEAKINTFREF"}},
      {V::Delphi12, Platform::iOSSimulatorArm64,
       {"DCC", "VER360", "CONDITIONALEXPRESSIONS", "NATIVECODE", "UNICODE", "POSIX", "POSIX64",
        "IOS", "IOS64", "MACOS", "MACOS64", "CPUARM", "CPUARM64", "CPU64BITS", "EXTERNALLINKER",
        "iOSSimulator", "PIC", "WEAKREF", "WEAKINTFREF"}},
  };
  for (const ExactCase& c : cases) {
    EXPECT_THAT(predefined_conditionals(c.version, c.platform), ElementsAreArray(c.symbols))
        << DelphiVersion::identifier(c.version) << " " << options::platform_name(c.platform);
  }
}

TEST(PredefinedConditionals, EmptyExactlyWhenThePlatformIsNotSupported) {
  EXPECT_TRUE(predefined_conditionals(V::Delphi7, Platform::Win64).empty());
  EXPECT_TRUE(predefined_conditionals(V::Delphi104, Platform::OSX32).empty());
  EXPECT_TRUE(predefined_conditionals(V::Delphi11, Platform::Win64x).empty());
  for (int v = 0; v < DelphiVersion::kCount; ++v) {
    for (int p = 0; p < options::kPlatformCount; ++p) {
      auto version = *DelphiVersion::from_index(v);
      auto platform = *options::platform_from_index(p);
      auto symbols = predefined_conditionals(version, platform);
      // Checks both directions at once: a supported pair must give symbols, and an unsupported one
      // must give none. Callers can thus read an empty list as an unsupported target.
      EXPECT_EQ(symbols.empty(), !DelphiVersion::supports_platform(version, platform)) << v << " " << p;
      if (symbols.empty()) continue;
      EXPECT_EQ(symbols.front(), "DCC");
      // A set drops repeated entries, so it is smaller than the list as soon as one symbol occurs
      // twice.
      std::set<std::string_view> distinct(symbols.begin(), symbols.end());
      EXPECT_EQ(distinct.size(), symbols.size()) << "duplicate symbol in " << v << " " << p;
    }
  }
}

TEST(PredefinedConditionals, BytesOutsideTheTablesGiveNothing) {
  // A cast can produce a value that is no enumerator. Such a value must give the same empty list
  // as an unsupported pair, not an access outside the tables.
  EXPECT_TRUE(predefined_conditionals(V::Delphi12, static_cast<Platform>(200)).empty());
  EXPECT_TRUE(predefined_conditionals(static_cast<V::Value>(99), Platform::Win32).empty());
}

TEST(PredefinedConditionals, ReferenceCountingSymbolsFollowTheCompiler) {
  struct Case {
    V::Value version;
    Platform platform;
    bool arc;
  };
  // The change does not come with one version for all platforms: Android64 still has the symbols
  // in Delphi 10.3 and loses them in 10.4, while Linux64 has them in 10.2 and no longer in 10.3.
  const Case cases[] = {
      {V::Delphi103, Platform::Android64, true}, {V::Delphi104, Platform::Android64, false},
      {V::Delphi102, Platform::Linux64, true},   {V::Delphi103, Platform::Linux64, false},
      {V::DelphiXE3, Platform::iOSDevice32, true}, {V::DelphiXE8, Platform::iOSDevice64, true},
      {V::DelphiXE5, Platform::Android32, true}, {V::Delphi103, Platform::OSX64, false},
      {V::Delphi103, Platform::Win32, false},
  };
  for (const Case& c : cases) {
    auto symbols = predefined_conditionals(c.version, c.platform);
    // The three symbols come and go together, so each of them is checked in both the positive and
    // the negative rows.
    for (std::string_view s : {"AUTOREFCOUNT", "NEXTGEN", "WEAKINSTREF"}) {
      if (c.arc) {
        EXPECT_THAT(symbols, Contains(s)) << int(c.version) << " " << int(c.platform);
      } else {
        EXPECT_THAT(symbols, Not(Contains(s))) << int(c.version) << " " << int(c.platform);
      }
    }
  }
}

// Most pairs sit right at the change: WEAKREF is missing in XE3 and there in XE4, CPU64BITS is
// missing in XE7 and there in XE8.
TEST(PredefinedConditionals, VersionGatedSymbols) {
  auto xe3 = predefined_conditionals(V::DelphiXE3, Platform::Win32);
  EXPECT_THAT(xe3, Contains("CPUX86"));
  EXPECT_THAT(xe3, Not(Contains("UNDERSCOREIMPORTNAME")));
  EXPECT_THAT(xe3, Not(Contains("WEAKREF")));
  auto xe4 = predefined_conditionals(V::DelphiXE4, Platform::Win32);
  EXPECT_THAT(xe4, Contains("UNDERSCOREIMPORTNAME"));
  EXPECT_THAT(xe4, Contains("WEAKREF"));
  EXPECT_THAT(xe4, Not(Contains("CPU32BITS")));
  EXPECT_THAT(predefined_conditionals(V::DelphiXE8, Platform::Win32), Contains("CPU32BITS"));
  EXPECT_THAT(predefined_conditionals(V::DelphiXE7, Platform::Win64), Not(Contains("CPU64BITS")));
  EXPECT_THAT(predefined_conditionals(V::DelphiXE8, Platform::Win64), Contains("CPU64BITS"));
  // The full OSX32 list for XE2 above does not have this symbol, so it depends on the version too.
  EXPECT_THAT(predefined_conditionals(V::DelphiXE8, Platform::OSX32), Contains("OSX32"));
}

TEST(PredefinedConditionals, Win64xDefinesWhatWin64Does) {
  for (V::Value v : {V::Delphi12, V::Delphi13}) {
    EXPECT_EQ(predefined_conditionals(v, Platform::Win64x), predefined_conditionals(v, Platform::Win64));
    // Two empty lists would also be equal, as for an unsupported target, so the comparison alone
    // would prove nothing.
    EXPECT_FALSE(predefined_conditionals(v, Platform::Win64x).empty());
  }
}

}  // namespace
}  // namespace sema::conditional_defines
