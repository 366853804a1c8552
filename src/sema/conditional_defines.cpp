/*
 * Builds the list of conditional symbols that hold before any project define, for one compiler
 * version and target platform. Two constant tables supply most of it, one indexed by version and
 * one by platform, and a few symbols are added by version tests in between and after. An
 * unsupported pair gives an empty list. The views point at string literals, so they stay valid
 * after the call.
 */
#include "sema/conditional_defines.h"

#include <array>
#include <span>

namespace sema::conditional_defines {
namespace {

using options::DelphiVersion;
using options::Platform;
using V = DelphiVersion;

// One version's own symbols; Delphi 2007 has two.
constexpr std::array<std::array<std::string_view, 2>, DelphiVersion::kCount> kVersionSymbols = {{
    {"VER150"}, {"VER170"}, {"VER180"}, {"VER180", "VER185"}, {"VER200"}, {"VER210"},
    {"VER220"}, {"VER230"}, {"VER240"}, {"VER250"}, {"VER260"}, {"VER270"}, {"VER280"},
    {"VER290"}, {"VER300"}, {"VER310"}, {"VER320"}, {"VER330"}, {"VER340"}, {"VER350"},
    {"VER360"}, {"VER370"},
}};

// A platform symbol, defined from version `from` on.
struct Symbol {
  // Spelled as it will be defined, since it is copied to the result unchanged.
  std::string_view text;
  V::Value from = V::Delphi7;
};

// A version gate drops single symbols: Delphi XE2 gets CPUX86 here, but neither
// UNDERSCOREIMPORTNAME (XE4) nor CPU32BITS (XE8).
constexpr Symbol kWin32[] = {{"MSWINDOWS"}, {"WIN32"}, {"CPU386"}, {"CPUX86", V::DelphiXE2},
                             {"CPU32BITS", V::DelphiXE8}, {"ASSEMBLER"},
                             {"UNDERSCOREIMPORTNAME", V::DelphiXE4}};
constexpr Symbol kWin64[] = {{"MSWINDOWS"}, {"WIN64"}, {"CPUX64"}, {"CPU64BITS", V::DelphiXE8},
                             {"ASSEMBLER"}};
// OSX and OSX32 appear only from XE8, so with earlier versions MACOS is what identifies this
// target, and the iOS tables define MACOS too.
constexpr Symbol kOSX32[] = {{"_MACOS"}, {"MACOS"}, {"MACOS32"}, {"OSX", V::DelphiXE8},
                             {"OSX32", V::DelphiXE8}, {"POSIX"}, {"POSIX32"}, {"CPU386"},
                             {"CPUX86"}, {"CPU32BITS", V::DelphiXE8}, {"ASSEMBLER"},
                             {"ALIGN_STACK"}, {"PC_MAPPED_EXCEPTIONS"}, {"PIC"},
                             {"UNDERSCOREIMPORTNAME", V::DelphiXE4}};
// Entries without a gate apply to any version that supports_platform accepts for the target.
constexpr Symbol kOSX64[] = {{"_MACOS"}, {"MACOS"}, {"MACOS64"}, {"OSX"}, {"OSX64"}, {"POSIX"},
                             {"POSIX64"}, {"CPUX64"}, {"CPU64BITS"}, {"PIC"},
                             {"EXTERNALLINKER"}};
// OSX64 and MACOS64 are shared with the Intel table above; only the CPU symbols, CPUARM64 against
// CPUX64, tell the two apart.
constexpr Symbol kOSXArm64[] = {{"_MACOS"}, {"MACOS"}, {"MACOS64"}, {"OSX"}, {"OSX64"},
                                {"POSIX"}, {"POSIX64"}, {"CPUARM"}, {"CPUARM64"},
                                {"CPU64BITS"}, {"PIC"}, {"EXTERNALLINKER"}};
constexpr Symbol kIOSDevice32[] = {{"MACOS"}, {"MACOS32"}, {"POSIX"}, {"POSIX32"}, {"IOS"},
                                   {"IOS32"}, {"CPUARM"}, {"CPUARM32"},
                                   {"CPU32BITS", V::DelphiXE8}, {"EXTERNALLINKER"}};
constexpr Symbol kIOSDevice64[] = {{"POSIX"}, {"POSIX64"}, {"IOS"}, {"IOS64"}, {"MACOS"},
                                   {"MACOS64"}, {"CPUARM"}, {"CPUARM64"}, {"CPU64BITS"},
                                   {"EXTERNALLINKER"}};
// Has the same IOS and IOS32 symbols as the 32-bit device, but x86 CPU symbols in place of the ARM
// ones.
constexpr Symbol kIOSSimulator32[] = {{"MACOS"}, {"MACOS32"}, {"POSIX"}, {"POSIX32"}, {"IOS"},
                                      {"IOS32"}, {"CPU386"}, {"CPUX86"},
                                      {"CPU32BITS", V::DelphiXE8}, {"ASSEMBLER"},
                                      {"ALIGN_STACK"}, {"PC_MAPPED_EXCEPTIONS"}, {"PIC"},
                                      {"UNDERSCOREIMPORTNAME", V::DelphiXE4}};
constexpr Symbol kIOSSimulatorArm64[] = {{"POSIX"}, {"POSIX64"}, {"IOS"}, {"IOS64"}, {"MACOS"},
                                         {"MACOS64"}, {"CPUARM"}, {"CPUARM64"}, {"CPU64BITS"},
                                         {"EXTERNALLINKER"}, {"iOSSimulator"}, {"PIC"}};
constexpr Symbol kAndroid32[] = {{"POSIX"}, {"POSIX32"}, {"ANDROID"}, {"ANDROID32"},
                                 {"CPUARM"}, {"CPUARM32"}, {"CPU32BITS", V::DelphiXE8},
                                 {"PIC"}, {"EXTERNALLINKER"}};
constexpr Symbol kAndroid64[] = {{"POSIX"}, {"POSIX64"}, {"ANDROID"}, {"ANDROID64"},
                                 {"CPUARM"}, {"CPUARM64"}, {"CPU64BITS"}, {"PIC"},
                                 {"EXTERNALLINKER"}};
// ELF is defined for this target alone; the Android tables define neither it nor LINUX.
constexpr Symbol kLinux64[] = {{"POSIX"}, {"POSIX64"}, {"LINUX"}, {"LINUX64"}, {"CPUX64"},
                               {"CPU64BITS"}, {"PIC"}, {"ELF"}, {"EXTERNALLINKER"}};

// By platform number; Win64x defines exactly what Win64 does.
constexpr std::array<std::span<const Symbol>, options::kPlatformCount> kPlatformSymbols = {
    kWin32,       kWin64,          kWin64,     kOSX32,     kOSX64,
    kOSXArm64,    kIOSDevice32,    kIOSDevice64, kIOSSimulator32, kIOSSimulatorArm64,
    kAndroid32,   kAndroid64,      kLinux64,
};

}  // namespace

// The order of the pushes is the order of the result. Delphi 2007 on Win32 gives DCC, VER180,
// VER185, CONDITIONALEXPRESSIONS, NATIVECODE, MSWINDOWS, WIN32, CPU386, ASSEMBLER.
std::vector<std::string_view> predefined_conditionals(DelphiVersion version, Platform platform) {
  std::vector<std::string_view> out;
  // Bytes outside both tables (a corrupt options record) define nothing.
  if (version.index() >= DelphiVersion::kCount ||
      static_cast<int>(platform) >= options::kPlatformCount ||
      !DelphiVersion::supports_platform(version, platform)) {
    // The range tests have to come before the lookups below, which index both tables unchecked.
    return out;
  }
  out.push_back("DCC");
  // Versions with a single symbol leave the second array element empty, and it is skipped here.
  for (std::string_view s : kVersionSymbols[version.index()])
    if (!s.empty()) out.push_back(s);
  out.push_back("CONDITIONALEXPRESSIONS");
  if (version >= V::Delphi2005) out.push_back("NATIVECODE");
  if (DelphiVersion::is_unicode(version)) out.push_back("UNICODE");
  for (const Symbol& s : kPlatformSymbols[static_cast<int>(platform)])
    if (version >= s.from) out.push_back(s.text);
  // Depends on the platform as well as the version, while the two weak reference symbols below
  // depend on the version alone.
  if (DelphiVersion::platform_conditional(version, platform)) {
    out.insert(out.end(), {"AUTOREFCOUNT", "NEXTGEN", "WEAKINSTREF"});
  }
  if (version >= V::DelphiXE4) out.insert(out.end(), {"WEAKREF", "WEAKINTFREF"});
  return out;
}

}  // namespace sema::conditional_defines
